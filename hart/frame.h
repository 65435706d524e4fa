// HART frames and the encodings of single data values on the wire.
//
// A frame, as it travels without preambles (the form HART-IP carries):
//
//   delimiter | address (5 or 1) | expansion (0 to 3) | command | byte count |
//   data (byte count) | checksum
//
// The delimiter's low three bits give the frame type: 2 for a request
// (master to device), 6 for a reply (the device's acknowledge). Its high bit
// says the address form: a long address of 5 bytes (0x82, 0x86) or a short
// one of 1 byte (0x02, 0x06); bits 6 and 5 give the number of expansion
// bytes after the address. The long address is the master bit (0x80) and
// the burst bit (0x40) with the low six bits of the manufacturer
// identification code, then the device type and the three bytes of the
// device identification. The short address is the master and burst bits with
// the polling address (0 to 63); a master uses it for command 0 only, to
// learn the long address. A reply's data begins with the response code and
// the device status. The checksum is the XOR of every byte before it.
//
// On a serial link at least two preambles (0xFF) precede the delimiter.
//
// Decoding checks every byte of that: the delimiter, the byte count against
// the length actually received, a reply's two status bytes, the checksum. A
// malformed frame gives one line naming what is wrong and no frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hart/bytes.h"

namespace kvx::hart {

inline constexpr std::uint8_t kRequestDelimiter = 0x82;
inline constexpr std::uint8_t kReplyDelimiter = 0x86;
inline constexpr std::uint8_t kLongAddressBit = 0x80;
inline constexpr std::size_t kAddressSize = 5;
inline constexpr std::size_t kShortAddressSize = 1;
inline constexpr std::size_t kMaxExpansion = 3;
inline constexpr std::size_t kMaxData = 255;
// Delimiter, long address, command, byte count and checksum.
inline constexpr std::size_t kFrameOverhead = 1 + kAddressSize + 1 + 1 + 1;
// The same with a short address.
inline constexpr std::size_t kShortFrameOverhead = 1 + kShortAddressSize + 1 + 1 + 1;
inline constexpr std::uint8_t kPreamble = 0xFF;
inline constexpr std::uint8_t kMaxPollingAddress = 63;

using Address = std::array<std::uint8_t, kAddressSize>;

inline constexpr std::uint8_t kPrimaryMaster = 0x80;
inline constexpr std::uint8_t kBurstMode = 0x40;

// The delimiter's fields: frame type (2 request, 6 reply, 1 burst), the
// physical layer, the count of expansion bytes, and the address form.
inline constexpr std::uint8_t kFrameTypeBits = 0x07;
inline constexpr std::uint8_t kPhysicalLayerBits = 0x18;
inline constexpr int kExpansionShift = 5;
inline constexpr std::uint8_t kExpansionBits = 0x03;

// The first byte of the identity that commands 0, 11 and 21 answer.
inline constexpr std::uint8_t kExpansionCode = 254;

// Commands that hosts and devices treat on their own: the identity (by
// polling address, or by tag to every device), and the additional status
// that the device status's bit "more status available" points to.
inline constexpr std::uint8_t kReadUniqueIdentifier = 0;
inline constexpr std::uint8_t kReadUniqueIdentifierWithTag = 11;
inline constexpr std::uint8_t kReadTagDescriptorDate = 13;
inline constexpr std::uint8_t kReadAdditionalStatus = 48;
inline constexpr std::uint8_t kMoreStatusAvailable = 0x10;

// The first status byte of a reply: a response code, or, with its top bit
// set, the communication status: the device received our request garbled
// and did not execute it. Its other bits say how.
inline constexpr std::uint8_t kCommunicationError = 0x80;
// Response codes that ask the master to send the same request again: the
// device is busy, or runs the command in the background (delayed
// response initiated, running; dead: the result is lost, the request
// starts it anew).
inline constexpr std::uint8_t kBusy = 32;
inline constexpr std::uint8_t kDelayedResponseInitiated = 33;
inline constexpr std::uint8_t kDelayedResponseRunning = 34;
inline constexpr std::uint8_t kDelayedResponseDead = 35;
// Whether the first status byte is the communication status.
constexpr bool IsCommunicationStatus(std::uint8_t first) { return (first & kCommunicationError) != 0; }
// The communication status in words, each bit named: "the device reports
// a framing error in our request (communication status 0x90)".
std::string CommunicationStatusText(std::uint8_t status);
// Whether a response code asks for the request again, and its name
// ("busy", "delayed response running").
bool AsksAgain(std::uint8_t response_code);
std::string AskAgainName(std::uint8_t response_code);

// The long address of a device as a primary master addresses it.
Address LongAddress(std::uint32_t manufacturer, std::uint32_t device_type, std::uint32_t device_id);
// The same device: the addresses agree apart from the master and burst bits.
bool SameDevice(const Address& a, const Address& b);
// The broadcast address (every device bit 0), answered to command 11 only.
bool IsBroadcast(const Address& a);
// The short address of a polling address as a primary master sends it: the
// address in byte 0, the other bytes 0.
Address ShortAddress(std::uint8_t polling_address);

enum class FrameKind : std::uint8_t { Request, Reply };
enum class AddressForm : std::uint8_t { Long, Short };

struct Frame {
  FrameKind kind = FrameKind::Request;
  Address address{};  // a short address in byte 0, the others 0
  std::uint8_t command = 0;
  // The bytes after the byte count: in a reply the response code and the
  // device status come first.
  std::vector<std::uint8_t> data;
  AddressForm form = AddressForm::Long;
  std::vector<std::uint8_t> expansion{};  // at most 3 bytes

  friend bool operator==(const Frame&, const Frame&) = default;
};

// The frame's bytes. The data must fit the byte count (at most 255 bytes),
// the expansion at most 3 bytes, and a reply must carry its two status
// bytes; otherwise std::length_error.
std::vector<std::uint8_t> Encode(const Frame& frame);

struct Decoded {
  std::optional<Frame> frame;
  std::string error;  // set when there is no frame
};
Decoded Decode(std::span<const std::uint8_t> bytes);

// The frame with `count` preambles before it, as a serial link sends it.
std::vector<std::uint8_t> WithPreambles(std::span<const std::uint8_t> frame, std::size_t count);
// The frame after the preambles (and anything before them); empty when
// fewer than two preambles come before a delimiter.
std::span<const std::uint8_t> AfterPreambles(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------------------
// Single values

// The double a person reads for a single-precision value: the shortest
// decimal that gives the float back (4.02f reads 4.02, not 4.0199999809).
double FloatAsDouble(float value);

// Packed ASCII: four 6-bit characters in three bytes. A text of `chars`
// characters (a multiple of 4) takes chars * 3 / 4 bytes; it is padded with
// blanks, and lower-case letters travel as upper case. Nothing when the text
// is longer or has a character outside the packed set (blank to underscore,
// letters in either case).
std::optional<std::vector<std::uint8_t>> PackAscii(std::string_view text, std::size_t chars);
// The packed characters, trailing blanks removed. `bytes` is a multiple of 3.
std::string UnpackAscii(std::span<const std::uint8_t> bytes);
// Whether every character of `text` can be packed.
bool Packable(std::string_view text);

// A date: day, month, year - 1900, the three bytes on the wire. The host
// keeps it as the 24-bit number of those bytes (day in the high byte);
// people write it "YYYY-MM-DD".
struct Date {
  std::uint8_t day = 0, month = 0, year_since_1900 = 0;
};
// A date text "YYYY-MM-DD" of a real calendar day from 1900 to 2155.
std::optional<Date> ParseDate(std::string_view text);
// The date of a 24-bit number, when it is a real calendar day.
std::optional<Date> DateOfNumber(std::int64_t number);
std::uint32_t DateNumber(const Date& date);
std::string DateText(const Date& date);

}  // namespace kvx::hart
