/*
 * Converts parameter values for each type code through one table row. Each row gives the wire
 * form, parsing of text, checking before a write, encoding to bytes, decoding from bytes, the form
 * the host keeps, and the display text. CodecOf finds the row for a code, and every public
 * function here only picks a row and calls into it. Text becomes a Tagged through ParseLiteral or
 * ParseAnswer. CheckValue tests it against the type and a trial EncodeValue and returns it in the
 * form HostValue keeps. EncodeValue and DecodeValue then carry it over the wire, and ValueText
 * shows it. A wire width of 0 means the type has no wire form.
 */
#include "host/core/codec.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "hart/bytes.h"
#include "hart/frame.h"
#include "host/core/display_text.h"
#include "host/core/multitext.h"
#include "host/core/values.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

// ---- Common pieces of the rows ----------------------------------------

std::string_view Unquoted(std::string_view text) {
  // Only a pair of quotes at both ends is removed; a lone '"' stays.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// The whole number a value holds (truth values are none).
std::optional<std::int64_t> IntegralOf(const Tagged& value) {
  if (!value.is_number()) return std::nullopt;
  const double v = value.as_double();
  // 9e15 lies below 2^53 (about 9.007e15), up to which every whole number a double holds is exact,
  // so the cast loses nothing.
  if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

WireError WireRefusal(const Tagged& value, const std::string& why) {
  return WireError("value " + TaggedText(value, TaggedForm::Wire) + " " + why);
}

CheckedValue Refuse(std::string why) { return CheckedValue{std::nullopt, std::move(why)}; }

// What the wire carries, when the type gives a width: the value as the
// host keeps it, or the wire's refusal.
CheckedValue Fits(const WireType& wire, const Tagged& value) {
  // A type with no wire form accepts the value as it is, without HostValue.
  if (wire.width == 0) return CheckedValue{value, {}};
  // The trial encoding only supplies the refusal; an accepted value is then turned into the form
  // the host keeps.
  try {
    (void)EncodeValue(wire, value);
  } catch (const WireError& e) {
    return Refuse(e.what());
  }
  return CheckedValue{HostValue(wire, value), {}};
}

// ---- wire ---------------------------------------------------------------

WireType FloatWire(std::int32_t code, std::size_t) { return WireType{code, 4, 0}; }
// EncodeWhole handles at most 4 bytes, so a size of 8 gets width 0, which means no wire form.
WireType NumberWire(std::int32_t code, std::size_t size) { return WireType{code, size <= 4 ? size : 0, 0}; }
WireType TextWire(std::int32_t code, std::size_t size) { return WireType{code, size, 0}; }
WireType PackedWire(std::int32_t code, std::size_t size) {
  // size counts characters, four of which take three bytes: a size of 8 gives width 6 with 8
  // characters, and a size of 6 gives no wire form.
  return size % 4 == 0 ? WireType{code, size / 4 * 3, size} : WireType{code, 0, 0};
}
// Always three bytes, as EncodeDate writes them: day, month, year.
WireType DateWire(std::int32_t code, std::size_t) { return WireType{code, 3, 0}; }
WireType NoWire(std::int32_t code, std::size_t) { return WireType{code, 0, 0}; }

// ---- parse --------------------------------------------------------------

// A number literal; an answer that is no number is none.
std::optional<Tagged> ParseNumber(const Variable&, std::string_view text, TextForm form) {
  // A literal may be of any kind, and ParseValueLiteral's InputError passes through; an answer
  // that is not a number gives none instead.
  if (form == TextForm::Literal) return ParseValueLiteral(text);
  try {
    Tagged v = ParseValueLiteral(text);
    if (!v.is_number()) return std::nullopt;
    return v;
  } catch (const InputError&) {
    return std::nullopt;
  }
}

// A number literal, or the text of an entry in any language, quoted or not.
std::optional<Tagged> ParseEnumerated(const Variable& record, std::string_view text, TextForm form) {
  // For an answer a number comes first, then an entry's text; a text that names no entry gives
  // none.
  if (form == TextForm::Answer) {
    if (auto v = ParseNumber(record, text, form)) return v;
    return EnumEntryByText(record, Unquoted(text));
  }
  Tagged literal;
  try {
    literal = ParseValueLiteral(text);
  } catch (const InputError&) {
    // A bare entry text that is no literal still counts; the parse error is rethrown only when no
    // entry has that text.
    auto by_text = EnumEntryByText(record, Unquoted(text));
    if (!by_text) throw;
    return by_text;
  }
  // A quoted text that names an entry becomes that entry's number; any other text stays a text and
  // is refused later by CheckEnumerated.
  if (literal.kind() == TagKind::Text) {
    if (auto by_text = EnumEntryByText(record, Unquoted(text))) return by_text;
  }
  return literal;
}

// A text literal; an answer is the text itself, quotes optional.
std::optional<Tagged> ParseText(const Variable&, std::string_view text, TextForm form) {
  if (form == TextForm::Literal) return ParseValueLiteral(text);
  // The answer is kept as text, with one pair of quotes removed.
  return Tagged::Text(Unquoted(text));
}

// ---- check --------------------------------------------------------------

// A number of a numeric type: finite, whole unless a float.
std::optional<std::string> NumberRefusal(const Tagged& value, bool whole) {
  if (!value.is_number()) return ShowValue(value) + " is not a number";
  const double v = value.as_double();
  if (!std::isfinite(v)) return ShowValue(value) + " is not a finite number";
  if (whole && v != std::floor(v)) return ShowValue(value) + " is not a whole number";
  return std::nullopt;
}

// Inside the type's range (range index 0) and what the wire carries.
CheckedValue InRange(const TypeInfo::State& type, const WireType& wire, const Tagged& value) {
  const double v = value.as_double();
  // Only range index 0 is compared, and both bounds are compared as doubles.
  if (auto max = type.max.find(0); max != type.max.end() && v > max->second.as_double())
    return Refuse(ShowValue(value) + " is above the maximum " + ShowValue(max->second));
  if (auto min = type.min.find(0); min != type.min.end() && v < min->second.as_double())
    return Refuse(ShowValue(value) + " is below the minimum " + ShowValue(min->second));
  return Fits(wire, value);
}

CheckedValue CheckFloat(const TypeInfo::State& type, const WireType& wire, const Tagged& value) {
  if (auto why = NumberRefusal(value, false)) return Refuse(*why);
  return InRange(type, wire, value);
}

CheckedValue CheckWhole(const TypeInfo::State& type, const WireType& wire, const Tagged& value) {
  if (auto why = NumberRefusal(value, true)) return Refuse(*why);
  return InRange(type, wire, value);
}

// One of the entries (neither range nor wire asked).
CheckedValue CheckEnumerated(const TypeInfo::State& type, const WireType& wire, const Tagged& value) {
  if (auto why = NumberRefusal(value, true)) return Refuse(*why);
  const double v = value.as_double();
  std::string entries;
  for (const auto& [entry, record_entry] : type.enums) {
    // A matching entry is accepted without range or wire checks.
    if (entry == v) return CheckedValue{HostValue(wire, value), {}};
    entries += (entries.empty() ? "" : ", ") + std::to_string(entry);
  }
  return Refuse(ShowValue(value) + " is not one of the entries (" + entries + ")");
}

// Made of the entries' bits.
CheckedValue CheckBits(const TypeInfo::State& type, const WireType& wire, const Tagged& value) {
  if (auto why = NumberRefusal(value, true)) return Refuse(*why);
  const double v = value.as_double();
  std::int64_t known = 0;
  // known is the OR of all entry masks: with masks 1, 2 and 8 it is 11, so 9 passes and 4 is
  // refused.
  for (const auto& [mask, entry] : type.bit_enums) known |= mask;
  // A negative value is refused before the cast and the mask test.
  if (v < 0 || (static_cast<std::int64_t>(v) & ~known) != 0)
    return Refuse(ShowValue(value) + " has bits that no entry names (known bits " + std::to_string(known) +
                  ")");
  return InRange(type, wire, value);
}

CheckedValue CheckText(const TypeInfo::State&, const WireType& wire, const Tagged& value) {
  if (value.kind() != TagKind::Text) return Refuse(ShowValue(value) + " is not a text");
  return Fits(wire, value);
}

// Packed texts hold upper case only; the host keeps what the device will.
CheckedValue CheckPacked(const TypeInfo::State& type, const WireType& wire, const Tagged& value) {
  CheckedValue checked = CheckText(type, wire, value);
  // A refused value, or one with no wire form, comes back unchanged; otherwise "ft-101" is kept as
  // "FT-101".
  if (!checked.value || wire.width == 0) return checked;
  std::string text = value.text();
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return CheckedValue{Tagged::Text(text), {}};
}

// A calendar day, as a text or its number.
CheckedValue CheckDate(const TypeInfo::State&, const WireType& wire, const Tagged& value) {
  // The wire encoding is the whole check: a "YYYY-MM-DD" text or a whole day number. KeepDate then
  // turns a text into its number.
  try {
    (void)EncodeValue(wire, value);
  } catch (const WireError& e) {
    return Refuse(e.what());
  }
  return CheckedValue{HostValue(wire, value), {}};
}

// ---- encode -------------------------------------------------------------

std::vector<std::uint8_t> EncodeFloat(const WireType&, const Tagged& value) {
  // NumberOf also yields a number for an empty value or a truth value.
  const auto number = NumberOf(value);
  if (!number) throw WireRefusal(value, "is not a number");
  // A value beyond the float range is refused rather than becoming infinity; the loss of precision
  // below it is accepted.
  if (!std::isfinite(*number) || std::fabs(*number) > std::numeric_limits<float>::max())
    throw WireRefusal(value, "does not fit a single-precision float");
  std::vector<std::uint8_t> out;
  hart::PutFloat(static_cast<float>(*number), out);
  return out;
}

// Integers in two's complement, the other whole numbers unsigned.
std::vector<std::uint8_t> EncodeWhole(const WireType& type, const Tagged& value) {
  if (type.width == 0 || type.width > 4)
    throw WireError("type code " + std::to_string(type.code) + " has no wire form");
  const auto number = NumberOf(value);
  if (!number) throw WireRefusal(value, "is not a number");
  if (*number != std::floor(*number)) throw WireRefusal(value, "is not a whole number");
  // top is 2^(8·width): width 2 gives 65536, so an Integer spans -32768 to 32767 and the other
  // types 0 to 65535.
  const double top = std::ldexp(1.0, static_cast<int>(8 * type.width));
  const double bottom = type.code == TypeCode::Integer ? -top / 2 : 0;
  if (*number < bottom || *number >= top)
    throw WireRefusal(value,
                      "does not fit " + std::to_string(type.width) + (type.width == 1 ? " byte" : " bytes"));
  std::vector<std::uint8_t> out;
  // The cast through int64 gives a negative number its two's complement bit pattern, which
  // PutUnsigned writes in width bytes.
  hart::PutUnsigned(static_cast<std::uint64_t>(static_cast<std::int64_t>(*number)), type.width, out);
  return out;
}

std::string TextOf(const Tagged& value) {
  // An empty value encodes as the empty text, which is all blanks for ASCII.
  if (value.kind() != TagKind::Text && !value.empty()) throw WireRefusal(value, "is not a text");
  return value.empty() ? std::string() : value.text();
}

// Printable ASCII, padded with blanks.
std::vector<std::uint8_t> EncodeAscii(const WireType& type, const Tagged& value) {
  const std::string text = TextOf(value);
  // Length is counted in bytes, and any byte outside 0x20 to 0x7E is refused whatever the
  // signedness of char, so UTF-8 letters never pass.
  if (text.size() > type.width)
    throw WireRefusal(value, "is longer than " + std::to_string(type.width) + " characters");
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) throw WireRefusal(value, "has a character outside printable ASCII");
  }
  std::vector<std::uint8_t> out(text.begin(), text.end());
  // "AB" in width 4 becomes "AB" followed by two blanks.
  out.resize(type.width, ' ');
  return out;
}

std::vector<std::uint8_t> EncodePacked(const WireType& type, const Tagged& value) {
  const std::string text = TextOf(value);
  auto packed = hart::PackAscii(text, type.chars);
  if (!packed) {
    // PackAscii gives no reason, so one is inferred: too many characters if the text is longer,
    // else a character it cannot pack.
    throw WireRefusal(value,
                      text.size() > type.chars
                          ? "is longer than " + std::to_string(type.chars) + " characters"
                          : "has a character outside packed ASCII (blank to underscore, letters, digits)");
  }
  return *packed;
}

// Day, month, year since 1900.
std::vector<std::uint8_t> EncodeDate(const WireType&, const Tagged& value) {
  const auto number = NumberOf(value);
  std::optional<hart::Date> date;
  // A text is read as "YYYY-MM-DD" and a whole number as a day number; anything else, a fraction
  // included, is refused.
  if (value.kind() == TagKind::Text) {
    date = hart::ParseDate(value.text());
  } else if (number && *number == std::floor(*number)) {
    date = hart::DateOfNumber(WholePart(*number));
  }
  if (!date) throw WireRefusal(value, "is not a calendar day (YYYY-MM-DD, 1900 to 2155)");
  return {date->day, date->month, date->year_since_1900};
}

std::vector<std::uint8_t> EncodeNone(const WireType& type, const Tagged&) {
  throw WireError("type code " + std::to_string(type.code) + " has no wire form");
}

// ---- decode -------------------------------------------------------------

Tagged DecodeFloat(const WireType&, std::span<const std::uint8_t> bytes) {
  return Tagged::F64(hart::FloatAsDouble(hart::GetFloat(bytes.first<4>())));
}

// Integers wider than a byte are two's complement; one-byte integers
// travel as unsigned bytes (the block table uses 255).
Tagged DecodeWhole(const WireType& type, std::span<const std::uint8_t> bytes) {
  // Example: the two bytes FF FE of an Integer read as 65534, and 65534 − 65536 gives −2.
  double v = static_cast<double>(hart::GetUnsigned(bytes));
  if (type.code == TypeCode::Integer && bytes.size() > 1 && (bytes[0] & 0x80) != 0)
    v -= std::ldexp(1.0, static_cast<int>(8 * bytes.size()));
  // HostValue then keeps a one-byte value as a Byte and a wider one as an I32.
  return HostValue(type, Tagged::F64(v));
}

// Latin-1 bytes as UTF-8, trailing blanks and NULs removed.
Tagged DecodeAscii(const WireType&, std::span<const std::uint8_t> bytes) {
  std::size_t n = bytes.size();
  while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0)) --n;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    // Each byte from 0x80 up is taken as a Latin-1 character and becomes two UTF-8 bytes: 0xE9
    // gives C3 A9.
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return Tagged::Text(out);
}

Tagged DecodePacked(const WireType&, std::span<const std::uint8_t> bytes) {
  return Tagged::Text(hart::UnpackAscii(bytes));
}

Tagged DecodeDate(const WireType&, std::span<const std::uint8_t> bytes) {
  // DateText reads this number back with the year in the low byte, the month in the next and the
  // day in the top byte.
  return Tagged::I32(static_cast<std::int32_t>(hart::GetUnsigned(bytes)));
}

// ---- keep ---------------------------------------------------------------

Tagged KeepFloat(const WireType&, const Tagged& value) {
  const auto number = NumberOf(value);
  // An empty or non-numeric value is kept; a number or truth value becomes an F64.
  if (!number || value.empty()) return value;
  return Tagged::F64(*number);
}

// A one-byte number as a byte, a wider one as a 32-bit integer, a fraction
// or what 32 bits do not hold as a 64-bit float.
Tagged KeepWhole(const WireType& type, const Tagged& value) {
  const auto number = NumberOf(value);
  if (!number || value.empty()) return value;
  if (*number != std::floor(*number)) return Tagged::F64(*number);
  if (type.width <= 1 && *number >= 0 && *number <= 255)
    return Tagged::Byte(static_cast<std::uint8_t>(*number));
  if (*number >= std::numeric_limits<std::int32_t>::min() &&
      *number <= std::numeric_limits<std::int32_t>::max())
    return Tagged::I32(static_cast<std::int32_t>(*number));
  return Tagged::F64(*number);
}

// A date text becomes its number.
Tagged KeepDate(const WireType& type, const Tagged& value) {
  if (value.kind() == TagKind::Text) {
    // A valid date text becomes its day number; any other text is kept, since CheckDate refuses
    // it.
    if (auto date = hart::ParseDate(value.text()))
      return Tagged::I32(static_cast<std::int32_t>(hart::DateNumber(*date)));
    return value;
  }
  // Width 3 means a whole number in the 32-bit range becomes an I32, never a Byte.
  return KeepWhole(type, value);
}

Tagged KeepAsIs(const WireType&, const Tagged& value) { return value; }

// ---- display ------------------------------------------------------------

std::string AsItIs(const TypeInfo::State&, const Tagged& value, std::string_view) {
  return TaggedText(value, TaggedForm::AsItIs);
}

// Numbers scaled and in the display format.
std::string ScaledText(const TypeInfo::State& t, const Tagged& value, bool integer_type) {
  if (!value.is_number()) return TaggedText(value, TaggedForm::AsItIs);
  double v = value.as_double();
  // A factor other than 1 scales the value and drops integer formatting: a raw 250 with factor 0.1
  // is shown as 25 in the display format.
  if (t.scaling_factor && t.scaling_factor->is_number()) {
    const double factor = t.scaling_factor->as_double();
    if (factor != 1.0) {
      v *= factor;
      integer_type = false;
    }
  }
  // "%G" is used when the type gives no display format.
  return FormatNumber(v, t.display_format.value_or("%G"), integer_type);
}
std::string FloatText(const TypeInfo::State& t, const Tagged& value, std::string_view) {
  return ScaledText(t, value, false);
}
std::string WholeText(const TypeInfo::State& t, const Tagged& value, std::string_view) {
  return ScaledText(t, value, true);
}

// The text of the entry; a number without one as it is.
std::string EnumeratedText(const TypeInfo::State& t, const Tagged& value, std::string_view lang) {
  auto v = IntegralOf(value);
  if (!v) return TaggedText(value, TaggedForm::AsItIs);
  for (const auto& [code, entry] : t.enums) {
    // An entry whose code matches but has no description is skipped; if none has one, the number
    // is shown.
    if (code == *v && entry->state().description) return ReadableText(*entry->state().description, lang);
  }
  return std::to_string(*v);
}

// The texts of the set bits, in the order of the type's entries; set bits
// without an entry as a hex mask; no bit set as 0x00.
std::string BitsText(const TypeInfo::State& t, const Tagged& value, std::string_view lang) {
  auto v = IntegralOf(value);
  if (!v) return TaggedText(value, TaggedForm::AsItIs);
  auto mask_text = [](std::int64_t mask) {
    return hart::HexNumber(static_cast<std::uint64_t>(mask), 2, hart::HexCase::Upper);
  };
  std::int64_t rest = *v;
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  for (const auto& [mask, entry] : t.bit_enums) {
    // An entry is named only when all its bits are set and some are still unclaimed, so bits named
    // once are not named again. With v = 0x0D and entries 0x01 and 0x04, both are named and the
    // leftover 0x08 is shown as a hex mask.
    if (mask == 0 || (*v & mask) != mask || (rest & mask) == 0) continue;
    rest &= ~static_cast<std::int64_t>(mask);
    add(entry->state().description ? ReadableText(*entry->state().description, lang) : mask_text(mask));
  }
  if (rest != 0) add(mask_text(rest));
  return out.empty() ? mask_text(0) : out;
}

// Day, month and year since 1900, one byte each, as a 24-bit number.
std::string DateText(const TypeInfo::State&, const Tagged& value, std::string_view) {
  auto v = IntegralOf(value);
  // Outside 0 to 0xFFFFFF the value is shown as it is.
  if (!v || *v < 0 || *v > 0xFFFFFF) return TaggedText(value, TaggedForm::AsItIs);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1900 + static_cast<int>(*v & 0xFF),
                static_cast<int>((*v >> 8) & 0xFF), static_cast<int>((*v >> 16) & 0xFF));
  return buf;
}

// ---- the rows -----------------------------------------------------------

// clang-format off
constexpr TypeCodec kCodecs[] = {
//   code                     wire        parse            check            encode        decode        keep       display
    {TypeCode::Float,         FloatWire,  ParseNumber,     CheckFloat,      EncodeFloat,  DecodeFloat,  KeepFloat, FloatText},
    {TypeCode::Integer,       NumberWire, ParseNumber,     CheckWhole,      EncodeWhole,  DecodeWhole,  KeepWhole, WholeText},
    {TypeCode::Unsigned,      NumberWire, ParseNumber,     CheckWhole,      EncodeWhole,  DecodeWhole,  KeepWhole, WholeText},
    {TypeCode::Enumerated,    NumberWire, ParseEnumerated, CheckEnumerated, EncodeWhole,  DecodeWhole,  KeepWhole, EnumeratedText},
    {TypeCode::BitEnumerated, NumberWire, ParseNumber,     CheckBits,       EncodeWhole,  DecodeWhole,  KeepWhole, BitsText},
    {TypeCode::Index,         NumberWire, ParseNumber,     CheckWhole,      EncodeWhole,  DecodeWhole,  KeepWhole, WholeText},
    {TypeCode::Ascii,         TextWire,   ParseText,       CheckText,       EncodeAscii,  DecodeAscii,  KeepAsIs,  AsItIs},
    {TypeCode::PackedAscii,   PackedWire, ParseText,       CheckPacked,     EncodePacked, DecodePacked, KeepAsIs,  AsItIs},
    {TypeCode::Date,          DateWire,   ParseText,       CheckDate,       EncodeDate,   DecodeDate,   KeepDate,  DateText},
    // Any other code: no wire form; the bytes read as an unsigned number.
    {-1,                      NoWire,     ParseNumber,     CheckText,       EncodeNone,   DecodeWhole,  KeepAsIs,  AsItIs},
};
// clang-format on

}  // namespace

// A missing code (-1) and any unknown code both land on the last row, whose encode refuses and
// whose check accepts only text.
const TypeCodec& CodecOf(std::int32_t code) {
  for (const TypeCodec& row : kCodecs) {
    if (row.code == code) return row;
  }
  return kCodecs[std::size(kCodecs) - 1];
}

std::span<const TypeCodec> Codecs() { return kCodecs; }

WireType WireTypeOf(const TypeInfo& type) {
  const auto& s = type.state();
  const std::int32_t code = s.code.value_or(-1);
  // A missing or non-positive size becomes 0; FloatWire and DateWire ignore it, and the others
  // then give width 0.
  const std::size_t size = s.size && *s.size > 0 ? static_cast<std::size_t>(*s.size) : 0;
  return CodecOf(code).wire(code, size);
}

Tagged ParseLiteral(const Variable& record, std::string_view text) {
  // Every parse in the literal form returns a value or throws, so the dereference never meets
  // none.
  return *CodecOf(record.type()->state().code.value_or(-1)).parse(record, text, TextForm::Literal);
}

std::optional<Tagged> ParseAnswer(const Variable& record, const WireType& wire, std::string_view answer) {
  // The row is chosen by the wire type's code here, while ParseLiteral and CheckValue use the
  // record type's code.
  return CodecOf(wire.code).parse(record, answer, TextForm::Answer);
}

CheckedValue CheckValue(const Variable& record, const WireType& wire, const Tagged& value) {
  // The empty value is refused before any row is consulted.
  if (value.empty()) return Refuse("the empty value cannot be written");
  const auto& type = record.type()->state();
  return CodecOf(type.code.value_or(-1)).check(type, wire, value);
}

std::vector<std::uint8_t> EncodeValue(const WireType& type, const Tagged& value) {
  return CodecOf(type.code).encode(type, value);
}

Tagged DecodeValue(const WireType& type, std::span<const std::uint8_t> bytes) {
  return CodecOf(type.code).decode(type, bytes);
}

Tagged HostValue(const WireType& type, const Tagged& value) { return CodecOf(type.code).keep(type, value); }

std::string ValueText(const Variable& record, const Tagged& value, std::string_view lang) {
  // The empty value is shown as kEmptyValueText before any row is consulted.
  if (value.empty()) return std::string(kEmptyValueText);
  const auto& t = record.type()->state();
  return CodecOf(t.code.value_or(-1)).display(t, value, lang);
}

namespace {

// Trims blanks and tabs at both ends and lowers ASCII letters only, so "  Low " matches "low".
std::string Folded(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<Tagged> EnumEntryByText(const Variable& record, std::string_view text) {
  const std::string wanted = Folded(text);
  // A text that is blank after folding never matches an entry.
  if (wanted.empty()) return std::nullopt;
  for (const auto& item : record.type()->state().enums) {
    const auto& entry = item.second;
    if (!entry || !entry->state().description) continue;
    const auto& description = *entry->state().description;
    bool found = false;
    // Each language segment of the description is compared in folded form; the first entry in type
    // order with any matching language wins, giving its code as I32.
    multitext::ForEachSegment(description, [&](std::string_view lang, std::string_view) {
      if (!found && Folded(ReadableText(description, lang)) == wanted) found = true;
    });
    if (found) return Tagged::I32(item.first);
  }
  return std::nullopt;
}

std::optional<double> NumberOf(const Tagged& v) {
  // Empty and truth values count as numbers through as_double; a text gives none.
  if (v.is_number() || v.empty() || v.kind() == TagKind::Bool) return v.as_double();
  return std::nullopt;
}

// Casting a double outside int64's range is undefined, so such values, and NaN, give 0.
std::int64_t WholePart(double v) { return v > -9.2e18 && v < 9.2e18 ? static_cast<std::int64_t>(v) : 0; }

}  // namespace kvx::host
