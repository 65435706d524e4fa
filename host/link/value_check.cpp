/*
 * Builds the text a prompt shows about which answers a variable takes, chosen by the code of its
 * type, and compares two tagged values by number when both are numbers.
 */
#include "host/link/value_check.h"

#include "host/core/display_text.h"
#include "model/codes.h"

namespace kvx::host {

bool SameValue(const Tagged& a, const Tagged& b) {
  // Numbers compare by their double value, so an integer 3 and a float 3.0 are the same value. Any
  // other pair is compared as whole tagged values.
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  return a == b;
}

std::string Expectation(const Variable& record, const WireType& wire, std::string_view lang) {
  const auto& type = record.type()->state();
  const std::int32_t code = type.code.value_or(-1);
  if (code == TypeCode::Enumerated) {
    std::string out = "one of";
    for (const auto& [value, entry] : type.enums) {
      // The text "one of" is six characters long, so the first entry follows a space and each
      // later one a comma, e.g. "one of 1, 2".
      out += (out.size() == 6 ? " " : ", ") + std::to_string(value);
      if (entry && entry->state().description)
        out += " \"" + ReadableText(*entry->state().description, lang) + "\"";
    }
    return out + " (number or text)";
  }
  if (code == TypeCode::Ascii || code == TypeCode::PackedAscii)
    return "a text of up to " + std::to_string(code == TypeCode::PackedAscii ? wire.chars : wire.width) +
           " characters";
  if (code == TypeCode::Date) return "a date";
  std::string out = code == TypeCode::Float ? "a number" : "a whole number";
  // Only the bounds stored under key 0 appear in the text. Each bound is shown only when it is
  // present.
  auto min = type.min.find(0);
  auto max = type.max.find(0);
  if (min != type.min.end() && max != type.max.end()) {
    out += " from " + ShowValue(min->second) + " to " + ShowValue(max->second);
  } else if (min != type.min.end()) {
    out += " from " + ShowValue(min->second);
  } else if (max != type.max.end()) {
    out += " up to " + ShowValue(max->second);
  }
  if (record.state().constant_unit) {
    const std::string unit = ReadableText(*record.state().constant_unit, lang);
    if (!unit.empty()) out += " " + unit;
  }
  return out;
}

}  // namespace kvx::host
