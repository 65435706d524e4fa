// One codec per HART data type: how a value of each type code is read from
// a person's text, checked against the variable's type record, put on the
// wire and read back from it, kept by the host and shown to a person. Each
// type code has one row of these steps (codec.cpp); every front end, the
// editor, the link and the configurations go through the row, so a value
// meets each step once on its way.
//
// Widths follow from the type: a float takes 4 bytes (IEEE 754 single
// precision, most significant byte first); integer, unsigned, enumerated,
// bit-enumerated and index types their size (at most 4); ASCII its size in
// characters; packed ASCII three bytes for every four characters; a date 3
// bytes (day, month, year - 1900).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/records.h"
#include "model/tagged.h"

namespace kvx::host {

// A problem with the items or values of an exchange, in one line.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a variable travels: its type code and its width in bytes (0 where
// the type gives none).
struct WireType {
  std::int32_t code = -1;
  std::size_t width = 0;
  // Packed ASCII: the number of characters.
  std::size_t chars = 0;
};

struct CheckedValue {
  std::optional<Tagged> value;  // the value as the host keeps it, when taken
  std::string refusal;          // why not, in one line, otherwise
};

// Where a person's text comes from: a value literal (an edit, `set NAME=
// VALUE`), which may also name an enumeration entry by its text; or an
// operator's answer to a prompt, where texts and dates need no quotes.
enum class TextForm : std::uint8_t { Literal, Answer };

// The steps of one type code.
struct TypeCodec {
  std::int32_t code;  // the type code; -1 on the row of the codes the host does not know
  // The wire form of a type of this code with `size` in its record (0: none).
  WireType (*wire)(std::int32_t code, std::size_t size);
  // The value a person's text gives. A literal that is no value throws
  // InputError; an answer that is none gives nothing.
  std::optional<Tagged> (*parse)(const Variable& record, std::string_view text, TextForm form);
  // The value as the host takes it, or why not (the empty value is refused
  // before the row is asked).
  CheckedValue (*check)(const TypeInfo::State& type, const WireType& wire, const Tagged& value);
  // The bytes of the value; WireError with a line that says why it does not fit.
  std::vector<std::uint8_t> (*encode)(const WireType& wire, const Tagged& value);
  // The value that the bytes carry.
  Tagged (*decode)(const WireType& wire, std::span<const std::uint8_t> bytes);
  // The value as the host keeps it (the kinds decode gives).
  Tagged (*keep)(const WireType& wire, const Tagged& value);
  // The value for a person (never the empty value).
  std::string (*display)(const TypeInfo::State& type, const Tagged& value, std::string_view lang);
};

// The row of a type code (the row of unknown codes for any other).
const TypeCodec& CodecOf(std::int32_t code);
// Every row, the row of unknown codes last.
std::span<const TypeCodec> Codecs();

// The wire form of a variable's type record; a type without a width
// (a type code the wire does not know, a missing size) has width 0.
WireType WireTypeOf(const TypeInfo& type);

// The value a person's text gives for a variable: a value literal
// (ParseValueLiteral), or for an enumerated variable also the text of one
// of its entries in any language, quoted or not. Throws InputError.
Tagged ParseLiteral(const Variable& record, std::string_view text);
// The value an operator's answer gives for a variable of this type: a
// number literal for numeric types (for an enumerated one also the text of
// an entry), the answer itself (quotes optional) for texts and dates.
// Nothing when the answer is no value of the type.
std::optional<Tagged> ParseAnswer(const Variable& record, const WireType& wire, std::string_view answer);

// The type check: enumerated values must be one of the entries,
// bit-enumerated values made of the entries' bits, numbers whole where the
// type is, inside the range where the type has one and inside what the
// wire carries; texts and dates must travel in the type.
CheckedValue CheckValue(const Variable& record, const WireType& wire, const Tagged& value);

// The bytes of one value of a type (mask 0). Throws WireError with a line
// that says why the value does not fit.
std::vector<std::uint8_t> EncodeValue(const WireType& type, const Tagged& value);
// The value that the bytes of a type carry: floats as 64-bit floats,
// texts as texts, dates as the 24-bit number of their three bytes, one-byte
// numbers as bytes, wider ones as 32-bit integers.
Tagged DecodeValue(const WireType& type, std::span<const std::uint8_t> bytes);
// A value as the host keeps it for a variable of this type (the kinds
// DecodeValue gives; a date text "YYYY-MM-DD" becomes its number); other
// texts and the empty value stay as they are.
Tagged HostValue(const WireType& type, const Tagged& value);

// The value as a person reads it, by the variable's computed record: the
// enumeration text of an enumerated variable, the texts of the set bits of a
// bit-enumerated one, numbers scaled and in the display format, texts
// without trailing blanks, dates as YYYY-MM-DD; the empty value as
// kEmptyValueText. Values the type does not expect are shown as they are.
std::string ValueText(const Variable& record, const Tagged& value, std::string_view lang);

// The value of the entry of an enumerated variable whose description, in
// any of its languages, is `text` (letter case and blanks around it do not
// matter); nothing when no entry has it.
std::optional<Tagged> EnumEntryByText(const Variable& record, std::string_view text);

// The number of a numeric value as the wire reads it (the empty value and
// a truth value count as numbers); nothing for texts.
std::optional<double> NumberOf(const Tagged& v);

// The whole part of a value as a 64-bit integer; 0 for NaN and for values
// beyond 64 bits (converting those is undefined).
std::int64_t WholePart(double v);

}  // namespace kvx::host
