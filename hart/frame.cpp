/*
 * Builds and checks HART frames and converts single values on the wire. Encode derives the
 * delimiter from the frame's kind, address form and expansion count and appends the XOR checksum.
 * Decode reads the same delimiter bits back and stops at the first inconsistency with one line of
 * text and no frame. WithPreambles and AfterPreambles add and strip the serial preambles; the rest
 * converts addresses, status bytes, floats, packed ASCII and dates.
 */
#include "hart/frame.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace kvx::hart {

namespace {

// XOR of every byte, so a whole frame ending in this sum XORs to 0.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (auto b : bytes) x ^= b;
  return x;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, as both date readers check first; February has 29 days in 2000 but 28
  // in 1900.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

Address LongAddress(std::uint32_t manufacturer, std::uint32_t device_type, std::uint32_t device_id) {
  // The burst bit stays clear, and only bits 16 to 23 of device_id reach byte 2, so device_id
  // 0x12345678 gives 34 56 78.
  return Address{static_cast<std::uint8_t>(kPrimaryMaster | (manufacturer & 0x3F)),
                 static_cast<std::uint8_t>(device_type & 0xFF), static_cast<std::uint8_t>(device_id >> 16),
                 static_cast<std::uint8_t>(device_id >> 8), static_cast<std::uint8_t>(device_id)};
}

bool SameDevice(const Address& a, const Address& b) {
  constexpr std::uint8_t kDeviceBits = 0x3F;
  // Only the low six bits of byte 0 count, so the master and burst bits never separate two
  // addresses.
  if ((a[0] & kDeviceBits) != (b[0] & kDeviceBits)) return false;
  for (std::size_t i = 1; i < kAddressSize; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool IsBroadcast(const Address& a) { return SameDevice(a, Address{}); }

Address ShortAddress(std::uint8_t polling_address) {
  // Masked to six bits: polling address 70 becomes 6, and byte 0 becomes 0x86.
  return Address{static_cast<std::uint8_t>(kPrimaryMaster | (polling_address & kMaxPollingAddress)), 0, 0, 0,
                 0};
}

std::vector<std::uint8_t> Encode(const Frame& frame) {
  if (frame.data.size() > kMaxData) throw std::length_error("HART frame data longer than 255 bytes");
  if (frame.kind == FrameKind::Reply && frame.data.size() < 2)
    throw std::length_error("a HART reply needs its two status bytes");
  if (frame.expansion.size() > kMaxExpansion) throw std::length_error("more than 3 HART expansion bytes");
  const bool is_long = frame.form == AddressForm::Long;
  std::vector<std::uint8_t> out;
  out.reserve(kFrameOverhead + frame.expansion.size() + frame.data.size());
  std::uint8_t delimiter = frame.kind == FrameKind::Request ? kRequestDelimiter : kReplyDelimiter;
  if (!is_long) delimiter &= static_cast<std::uint8_t>(~kLongAddressBit);
  // The expansion count, at most 3 after the check above, fills bits 6 and 5: a short reply with
  // one expansion byte has delimiter 0x26.
  delimiter |= static_cast<std::uint8_t>(frame.expansion.size() << kExpansionShift);
  out.push_back(delimiter);
  // The short form sends byte 0 alone, whatever bytes 1 to 4 hold.
  out.insert(out.end(), frame.address.begin(),
             frame.address.begin() + (is_long ? kAddressSize : kShortAddressSize));
  out.insert(out.end(), frame.expansion.begin(), frame.expansion.end());
  out.push_back(frame.command);
  out.push_back(static_cast<std::uint8_t>(frame.data.size()));
  out.insert(out.end(), frame.data.begin(), frame.data.end());
  out.push_back(Checksum(out));
  return out;
}

Decoded Decode(std::span<const std::uint8_t> bytes) {
  Decoded d;
  if (bytes.empty()) {
    d.error = "empty frame";
    return d;
  }
  Frame f;
  const std::uint8_t delimiter = bytes[0];
  // Only the low three bits pick the kind; burst type 1 and any other type are refused.
  switch (delimiter & kFrameTypeBits) {
    case kRequestDelimiter& kFrameTypeBits:
      f.kind = FrameKind::Request;
      break;
    case kReplyDelimiter& kFrameTypeBits:
      f.kind = FrameKind::Reply;
      break;
    default:
      d.error = "delimiter " + HexNumber(delimiter, 2) +
                " is neither a request (0x82, 0x02) nor a reply (0x86, 0x06)";
      return d;
  }
  // For example, 0x8A is refused here: its type is request, but bit 3 is set.
  if ((delimiter & kPhysicalLayerBits) != 0) {
    d.error = "delimiter " + HexNumber(delimiter, 2) + " names a physical layer other than asynchronous";
    return d;
  }
  const bool is_long = (delimiter & kLongAddressBit) != 0;
  f.form = is_long ? AddressForm::Long : AddressForm::Short;
  const std::size_t address_size = is_long ? kAddressSize : kShortAddressSize;
  // For example, 0xA2 is a long request with one expansion byte and an overhead of 10.
  const std::size_t expansion = (delimiter >> kExpansionShift) & kMaxExpansion;
  const std::size_t overhead = (is_long ? kFrameOverhead : kShortFrameOverhead) + expansion;
  if (bytes.size() < overhead) {
    d.error = "frame of " + std::to_string(bytes.size()) + " bytes is shorter than the " +
              std::to_string(overhead) + " bytes of a " + (is_long ? "long" : "short") +
              " frame without data";
    return d;
  }
  // Safe after the overhead check: the count sits at overhead - 2, which is byte 7 of a long frame
  // without expansion.
  const std::size_t count = bytes[1 + address_size + expansion + 1];
  const std::size_t expected = overhead + count;
  // The length must be exact: with count 4, a long frame without expansion needs 13 bytes, and
  // extra bytes refuse it just as missing ones do.
  if (bytes.size() != expected) {
    d.error = "byte count " + std::to_string(count) + " needs a frame of " + std::to_string(expected) +
              " bytes, not " + std::to_string(bytes.size());
    return d;
  }
  // Checked before the checksum, so a short reply is named for its missing status bytes.
  if (f.kind == FrameKind::Reply && count < 2) {
    d.error = "reply with byte count " + std::to_string(count) + " lacks its two status bytes";
    return d;
  }
  const std::uint8_t sum = Checksum(bytes.first(bytes.size() - 1));
  if (sum != bytes.back()) {
    d.error =
        "checksum " + HexNumber(bytes.back(), 2) + " does not match the frame (" + HexNumber(sum, 2) + ")";
    return d;
  }
  for (std::size_t i = 0; i < address_size; ++i) f.address[i] = bytes[1 + i];
  auto ext = bytes.subspan(1 + address_size, expansion);
  f.expansion.assign(ext.begin(), ext.end());
  f.command = bytes[1 + address_size + expansion];
  // Data starts at overhead - 1 because the overhead also counts the checksum after the data:
  // index 8 in a long frame without expansion.
  auto data = bytes.subspan(overhead - 1, count);
  f.data.assign(data.begin(), data.end());
  d.frame = std::move(f);
  return d;
}

std::string CommunicationStatusText(std::uint8_t status) {
  static constexpr struct {
    std::uint8_t bit;
    const char* words;
  } kBits[] = {
      {0x40, "a parity error"},   {0x20, "an overrun error"},  {0x10, "a framing error"},
      {0x08, "a checksum error"}, {0x02, "a buffer overflow"},
  };
  std::vector<std::string> named, reserved;
  // Bit 0x80 only marks the byte as a communication status, so neither list names it.
  for (const auto& b : kBits)
    if ((status & b.bit) != 0) named.emplace_back(b.words);
  for (std::uint8_t bit : {std::uint8_t{0x04}, std::uint8_t{0x01}})
    if ((status & bit) != 0) reserved.push_back("reserved bit " + HexNumber(bit, 2));
  // Three parts read "a, b and c", and one part reads "a".
  auto join = [](const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
      text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
  };
  std::string text = "the device reports " +
                     (named.empty() ? std::string("a communication error") : join(named)) +
                     " in our request (communication status " + HexNumber(status, 2);
  if (!reserved.empty()) text += ", " + join(reserved);
  return text + ")";
}

bool AsksAgain(std::uint8_t code) { return code >= kBusy && code <= kDelayedResponseDead; }

std::string AskAgainName(std::uint8_t code) {
  switch (code) {
    case kBusy:
      return "busy";
    case kDelayedResponseInitiated:
      return "delayed response initiated";
    case kDelayedResponseRunning:
      return "delayed response running";
    case kDelayedResponseDead:
      return "delayed response dead";
    default:
      return "response code " + std::to_string(code);
  }
}

std::vector<std::uint8_t> WithPreambles(std::span<const std::uint8_t> frame, std::size_t count) {
  std::vector<std::uint8_t> out(count, kPreamble);
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

std::span<const std::uint8_t> AfterPreambles(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLeastPreambles = 2;
  // run counts consecutive preambles and resets at any other byte seen before two: FF 00 FF FF 82
  // gives the span from 82, and input with no delimiter after two preambles gives an empty span.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kPreamble) {
      ++run;
    } else if (run >= kLeastPreambles) {
      return bytes.subspan(i);
    } else {
      run = 0;
    }
  }
  return {};
}

double FloatAsDouble(float value) {
  char buf[32];
  // to_chars without a precision writes the shortest text that reads back as the same float, and
  // parsing it as a double keeps that decimal; if a conversion fails, d stays the widened value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  double d = value;
  if (ec == std::errc()) std::from_chars(buf, end, d);
  return d;
}

namespace {

// The 6-bit code of a character of the packed set, or nothing.
std::optional<std::uint8_t> PackedCode(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto u = static_cast<unsigned char>(c);
  // Lower case was folded above; blank 0x20 to underscore 0x5F pass and are coded by their low six
  // bits, so 'A' is 0x01 and blank is 0x20.
  if (u < 0x20 || u > 0x5F) return std::nullopt;
  return static_cast<std::uint8_t>(u & 0x3F);
}

}  // namespace

bool Packable(std::string_view text) {
  for (char c : text) {
    if (!PackedCode(c)) return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> PackAscii(std::string_view text, std::size_t chars) {
  // Packable runs first, so every PackedCode below has a value, blank padding included.
  if (chars % 4 != 0 || text.size() > chars || !Packable(text)) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(chars / 4 * 3);
  // Four 6-bit codes fill 24 bits, written as 3 big-endian bytes: "AB" in 4 characters is codes 01
  // 02 20 20, which gives bytes 04 28 20.
  for (std::size_t i = 0; i < chars; i += 4) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = i + k < text.size() ? text[i + k] : ' ';
      group = (group << 6) | *PackedCode(c);
    }
    PutUnsigned(group, 3, out);
  }
  return out;
}

std::string UnpackAscii(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 3 * 4);
  // Whole groups only; one or two bytes left over are ignored.
  for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    const auto group = static_cast<std::uint32_t>(GetUnsigned(bytes.subspan(i, 3)));
    for (int k = 3; k >= 0; --k) {
      const std::uint8_t code = (group >> (6 * k)) & 0x3F;
      // Bit 6 of the character is the complement of bit 5 of the code.
      out.push_back(static_cast<char>(code < 0x20 ? code | 0x40 : code));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<Date> ParseDate(std::string_view text) {
  // Digits are checked one by one below, so signs and blanks are refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t pos, std::size_t len) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  // The upper bound of 2155 keeps year - 1900 in a byte; "1900-02-29" is refused and "2000-02-29"
  // taken.
  if (*year < 1900 || *year > 2155 || *month < 1 || *month > 12 || *day < 1 ||
      *day > DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  return Date{static_cast<std::uint8_t>(*day), static_cast<std::uint8_t>(*month),
              static_cast<std::uint8_t>(*year - 1900)};
}

std::optional<Date> DateOfNumber(std::int64_t number) {
  // The day is the high byte, the month the middle byte and the years since 1900 the low byte:
  // 0x1D0264 is 2000-02-29.
  if (number < 0 || number > 0xFFFFFF) return std::nullopt;
  const int day = static_cast<int>((number >> 16) & 0xFF), month = static_cast<int>((number >> 8) & 0xFF);
  const int year = 1900 + static_cast<int>(number & 0xFF);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return Date{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
              static_cast<std::uint8_t>(number & 0xFF)};
}

std::uint32_t DateNumber(const Date& date) {
  // The inverse of DateOfNumber.
  return (static_cast<std::uint32_t>(date.day) << 16) | (static_cast<std::uint32_t>(date.month) << 8) |
         date.year_since_1900;
}

std::string DateText(const Date& date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1900 + date.year_since_1900, date.month, date.day);
  return buf;
}

}  // namespace kvx::hart
