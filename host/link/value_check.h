// Whether a value that a person gives may become a variable's value: the
// check a host makes before it takes an edited value or an answer to a
// prompt, against the variable's record as the component describes it at
// that moment (type, range, enumeration entries) and the wire form of its
// type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/records.h"
#include "host/link/hart_items.h"
#include "model/tagged.h"

namespace kvx::host {

struct CheckedValue {
  std::optional<Tagged> value;  // the value as the host keeps it, when taken
  std::string refusal;          // why not, in one line, otherwise
};

// The type check: enumerated values must be one of the entries,
// bit-enumerated values made of the entries' bits, numbers whole where the
// type is, inside the range where the type has one and inside what the
// wire carries; texts and dates must travel in the type.
CheckedValue CheckValue(const Variable& record, const WireType& wire, const Tagged& value);

// The value an operator's answer gives for a variable of this type: a
// number literal for numeric types, the answer itself (quotes optional) for
// texts and dates. Nothing when the answer is no value of the type.
std::optional<Tagged> AnswerValue(const WireType& wire, std::string_view answer);

// The value of the entry of an enumerated variable whose description, in
// any of its languages, is `text` (letter case and blanks around it do not
// matter); nothing when no entry has it.
std::optional<Tagged> EnumEntryByText(const Variable& record, std::string_view text);

// An operator's answer or an edited value for a variable: AnswerValue, or
// for an enumerated variable also the text of one of its entries.
std::optional<Tagged> ParseAnswer(const Variable& record, const WireType& wire, std::string_view answer);

// What an answer for the variable must be, for people, in `lang`: its
// entries (number and text), its range with its unit, or the text it takes.
std::string Expectation(const Variable& record, const WireType& wire, std::string_view lang);

// A value for people: numbers without trailing zeros, texts quoted.
std::string ShowValue(const Tagged& value);

// Both numbers of the same value, or both the same non-number.
bool SameValue(const Tagged& a, const Tagged& b);

}  // namespace kvx::host
