#include "host/link/hart_items.h"

#include <bit>
#include <cmath>
#include <limits>

#include "hart/frame.h"
#include "host/core/display_text.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

std::string Shown(const Tagged& v) {
  switch (v.kind()) {
    case TagKind::Empty:
      return "the empty value";
    case TagKind::Text:
      return "'" + v.text() + "'";
    case TagKind::Bool:
      return v.boolean() ? "true" : "false";
    case TagKind::F64: {
      if (!std::isfinite(v.f64())) return SpecialNumber(v.f64());
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.9g", v.f64());
      return buf;
    }
    default:
      return std::to_string(static_cast<std::int64_t>(v.as_double()));
  }
}

bool IsNumberType(std::int32_t code) {
  return code == TypeCode::Integer || code == TypeCode::Unsigned || code == TypeCode::Enumerated ||
         code == TypeCode::BitEnumerated || code == TypeCode::Index;
}

// The number of a numeric value (the empty value counts as 0); nothing for
// texts.
std::optional<double> NumberOf(const Tagged& v) {
  if (v.is_number() || v.empty() || v.kind() == TagKind::Bool) return v.as_double();
  return std::nullopt;
}

// Latin-1 bytes as UTF-8, trailing blanks and NULs removed.
std::string Latin1Text(std::span<const std::uint8_t> bytes) {
  std::size_t n = bytes.size();
  while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0)) --n;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

int Shift(std::uint8_t mask) { return std::countr_zero(static_cast<unsigned>(mask)); }

// Walks the items and the bytes they take: calls fn(item, offset, width)
// where a masked item that shares the byte of the one before it gets that
// byte's offset.
template <class Fn>
std::size_t Walk(const WireItems& items, Fn&& fn) {
  std::size_t offset = 0;
  std::uint8_t shared = 0;  // mask bits used in the current shared byte
  bool sharing = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WireItem& item = items[i];
    if (item.mask != 0) {
      if (!sharing || (shared & item.mask) != 0) {
        if (sharing) ++offset;
        sharing = true;
        shared = 0;
      }
      shared |= item.mask;
      fn(i, offset, std::size_t{1});
      continue;
    }
    if (sharing) ++offset, sharing = false;
    const std::size_t width = item.constant ? 1 : item.type.width;
    fn(i, offset, width);
    offset += width;
  }
  if (sharing) ++offset;
  return offset;
}

}  // namespace

WireType WireTypeOf(const TypeInfo& type) {
  const auto& s = type.state();
  WireType t;
  t.code = s.code.value_or(-1);
  const std::size_t size = s.size && *s.size > 0 ? static_cast<std::size_t>(*s.size) : 0;
  switch (t.code) {
    case TypeCode::Float:
      t.width = 4;
      break;
    case TypeCode::Integer:
    case TypeCode::Unsigned:
    case TypeCode::Enumerated:
    case TypeCode::BitEnumerated:
    case TypeCode::Index:
      t.width = size <= 4 ? size : 0;
      break;
    case TypeCode::Ascii:
      t.width = size;
      break;
    case TypeCode::PackedAscii:
      if (size % 4 == 0) t.width = size / 4 * 3, t.chars = size;
      break;
    case TypeCode::Date:
      t.width = 3;
      break;
    default:
      break;
  }
  return t;
}

std::int64_t WholePart(double v) { return v > -9.2e18 && v < 9.2e18 ? static_cast<std::int64_t>(v) : 0; }

WireItem ConstantItem(const std::optional<Tagged>& constant) {
  WireItem item;
  item.constant = constant ? WholePart(constant->as_double()) : 0;
  item.type = WireType{TypeCode::Unsigned, 1, 0};
  return item;
}

WireItems ItemsOf(const DataItemList& list, const TypeLookup& type_of) {
  WireItems items;
  items.reserve(list.entries().size());
  for (const auto& record : list.entries()) {
    const auto& s = record->state();
    const bool constant = s.kind.value_or(DataItemKind::Reference) == DataItemKind::Constant;
    WireItem item = constant ? ConstantItem(s.constant) : WireItem{};
    item.mask = static_cast<std::uint8_t>(s.mask);
    item.is_index = s.is_index;
    item.is_info = s.is_info;
    if (!constant) {
      if (!s.ref || !*s.ref) {
        throw WireError("data item " + std::to_string(items.size() + 1) + " refers to no variable");
      }
      item.name = (*s.ref)->name();
      item.type = type_of(item.name);
      if (item.type.width == 0) throw WireError("the type of " + item.name + " gives no width on the wire");
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::uint8_t> EncodeValue(const WireType& type, const Tagged& value) {
  std::vector<std::uint8_t> out;
  out.reserve(type.width);
  const auto number = NumberOf(value);
  auto refuse = [&](const std::string& why) -> WireError {
    return WireError("value " + Shown(value) + " " + why);
  };
  switch (type.code) {
    case TypeCode::Float: {
      if (!number) throw refuse("is not a number");
      if (!std::isfinite(*number) || std::fabs(*number) > std::numeric_limits<float>::max())
        throw refuse("does not fit a single-precision float");
      hart::PutFloat(static_cast<float>(*number), out);
      return out;
    }
    case TypeCode::Ascii: {
      if (value.kind() != TagKind::Text && !value.empty()) throw refuse("is not a text");
      const std::string text = value.empty() ? std::string() : value.text();
      if (text.size() > type.width)
        throw refuse("is longer than " + std::to_string(type.width) + " characters");
      for (char c : text) {
        if (c < 0x20 || c > 0x7E) throw refuse("has a character outside printable ASCII");
      }
      out.assign(text.begin(), text.end());
      out.resize(type.width, ' ');
      return out;
    }
    case TypeCode::PackedAscii: {
      if (value.kind() != TagKind::Text && !value.empty()) throw refuse("is not a text");
      const std::string text = value.empty() ? std::string() : value.text();
      auto packed = hart::PackAscii(text, type.chars);
      if (!packed) {
        throw refuse(text.size() > type.chars
                         ? "is longer than " + std::to_string(type.chars) + " characters"
                         : "has a character outside packed ASCII (blank to underscore, letters, digits)");
      }
      return *packed;
    }
    case TypeCode::Date: {
      std::optional<hart::Date> date;
      if (value.kind() == TagKind::Text) {
        date = hart::ParseDate(value.text());
      } else if (number && *number == std::floor(*number)) {
        date = hart::DateOfNumber(WholePart(*number));
      }
      if (!date) throw refuse("is not a calendar day (YYYY-MM-DD, 1900 to 2155)");
      out = {date->day, date->month, date->year_since_1900};
      return out;
    }
    default:
      break;
  }
  if (!IsNumberType(type.code) || type.width == 0 || type.width > 4)
    throw WireError("type code " + std::to_string(type.code) + " has no wire form");
  if (!number) throw refuse("is not a number");
  if (*number != std::floor(*number)) throw refuse("is not a whole number");
  const double top = std::ldexp(1.0, static_cast<int>(8 * type.width));
  const double bottom = type.code == TypeCode::Integer ? -top / 2 : 0;
  if (*number < bottom || *number >= top) {
    throw refuse("does not fit " + std::to_string(type.width) + (type.width == 1 ? " byte" : " bytes"));
  }
  const auto bits = static_cast<std::int64_t>(*number);
  hart::PutUnsigned(static_cast<std::uint64_t>(bits), type.width, out);
  return out;
}

Tagged HostValue(const WireType& type, const Tagged& value) {
  if (type.code == TypeCode::Date && value.kind() == TagKind::Text) {
    if (auto date = hart::ParseDate(value.text()))
      return Tagged::I32(static_cast<std::int32_t>(hart::DateNumber(*date)));
    return value;
  }
  const auto number = NumberOf(value);
  if (!number || value.empty()) return value;
  if (type.code == TypeCode::Float) return Tagged::F64(*number);
  if (!IsNumberType(type.code) && type.code != TypeCode::Date) return value;
  if (*number != std::floor(*number)) return Tagged::F64(*number);
  if (type.width <= 1 && *number >= 0 && *number <= 255)
    return Tagged::Byte(static_cast<std::uint8_t>(*number));
  if (*number >= std::numeric_limits<std::int32_t>::min() &&
      *number <= std::numeric_limits<std::int32_t>::max())
    return Tagged::I32(static_cast<std::int32_t>(*number));
  return Tagged::F64(*number);
}

Tagged DecodeValue(const WireType& type, std::span<const std::uint8_t> bytes) {
  switch (type.code) {
    case TypeCode::Float:
      return Tagged::F64(hart::FloatAsDouble(hart::GetFloat(bytes.first<4>())));
    case TypeCode::Ascii:
      return Tagged::Text(Latin1Text(bytes));
    case TypeCode::PackedAscii:
      return Tagged::Text(hart::UnpackAscii(bytes));
    case TypeCode::Date:
      return Tagged::I32(static_cast<std::int32_t>(hart::GetUnsigned(bytes)));
    default:
      break;
  }
  std::uint64_t raw = hart::GetUnsigned(bytes);
  double v = static_cast<double>(raw);
  // Integers wider than a byte are two's complement; one-byte integers
  // travel as unsigned bytes (the block table uses 255).
  if (type.code == TypeCode::Integer && bytes.size() > 1 && (bytes[0] & 0x80) != 0)
    v -= std::ldexp(1.0, static_cast<int>(8 * bytes.size()));
  return HostValue(type, Tagged::F64(v));
}

std::vector<std::uint8_t> EncodeItems(const WireItems& items, const ValueLookup& value_of) {
  std::vector<std::uint8_t> out;
  Walk(items, [&](std::size_t i, std::size_t offset, std::size_t) {
    const WireItem& item = items[i];
    const Tagged value =
        item.constant ? Tagged::I32(static_cast<std::int32_t>(*item.constant)) : value_of(item.name);
    const std::string what = item.constant ? "constant item " + std::to_string(i + 1) : item.name;
    if (item.mask != 0) {
      const auto number = NumberOf(value);
      const int shift = Shift(item.mask);
      const double limit = static_cast<double>(item.mask >> shift);
      if (!number || *number < 0 || *number > limit || *number != std::floor(*number)) {
        throw WireError(what + ": value " + Shown(value) + " does not fit the bits of mask " +
                        std::to_string(item.mask));
      }
      if (out.size() <= offset) out.resize(offset + 1, 0);
      out[offset] |= static_cast<std::uint8_t>(static_cast<unsigned>(*number) << shift);
      return;
    }
    try {
      auto bytes = EncodeValue(item.type, value);
      out.insert(out.end(), bytes.begin(), bytes.end());
    } catch (const WireError& e) {
      throw WireError(what + ": " + e.what());
    }
  });
  return out;
}

namespace {

std::vector<ItemValue> Decode(const WireItems& items, std::span<const std::uint8_t> bytes, std::size_t* used,
                              std::vector<std::size_t>* missing) {
  std::vector<ItemValue> values;
  values.reserve(items.size());
  const std::size_t total = Walk(items, [](std::size_t, std::size_t, std::size_t) {});
  if (bytes.size() < total && !missing) {
    throw WireError(std::to_string(bytes.size()) + " data bytes where the items need " +
                    std::to_string(total));
  }
  Walk(items, [&](std::size_t i, std::size_t offset, std::size_t width) {
    const WireItem& item = items[i];
    if (offset + width > bytes.size()) {
      missing->push_back(i);
      return;
    }
    auto field = bytes.subspan(offset, width);
    Tagged value;
    if (item.mask != 0) {
      value = HostValue(item.type, Tagged::F64((field[0] & item.mask) >> Shift(item.mask)));
    } else {
      value = DecodeValue(item.type, field);
    }
    if (item.constant && value.as_double() != static_cast<double>(*item.constant)) {
      throw WireError("constant item " + std::to_string(i + 1) + " holds " + Shown(value) + ", not " +
                      std::to_string(*item.constant));
    }
    values.push_back(ItemValue{i, std::move(value)});
  });
  if (used) *used = total;
  return values;
}

}  // namespace

std::vector<ItemValue> DecodeItems(const WireItems& items, std::span<const std::uint8_t> bytes,
                                   std::size_t* used) {
  return Decode(items, bytes, used, nullptr);
}

std::vector<ItemValue> DecodeSent(const WireItems& items, std::span<const std::uint8_t> bytes,
                                  std::vector<std::size_t>& missing) {
  return Decode(items, bytes, nullptr, &missing);
}

}  // namespace kvx::host
