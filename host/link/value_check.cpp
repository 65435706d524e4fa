#include "host/link/value_check.h"

#include <cmath>

#include "host/core/display_text.h"
#include "host/core/multitext.h"
#include "host/core/values.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

CheckedValue Refuse(std::string why) { return CheckedValue{std::nullopt, std::move(why)}; }

}  // namespace

std::string ShowValue(const Tagged& value) {
  switch (value.kind()) {
    case TagKind::Empty:
      return "(empty)";
    case TagKind::Text:
      return "\"" + value.text() + "\"";
    case TagKind::Bool:
      return value.boolean() ? "true" : "false";
    default:
      return ShortestNumber(value.as_double());
  }
}

bool SameValue(const Tagged& a, const Tagged& b) {
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  return a == b;
}

std::optional<Tagged> AnswerValue(const WireType& wire, std::string_view answer) {
  const bool text =
      wire.code == TypeCode::Ascii || wire.code == TypeCode::PackedAscii || wire.code == TypeCode::Date;
  if (text) {
    if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"')
      answer = answer.substr(1, answer.size() - 2);
    return Tagged::Text(answer);
  }
  try {
    Tagged v = ParseValueLiteral(answer);
    if (!v.is_number()) return std::nullopt;
    return v;
  } catch (const InputError&) {
    return std::nullopt;
  }
}

namespace {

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
  if (wanted.empty()) return std::nullopt;
  for (const auto& item : record.type()->state().enums) {
    const auto& entry = item.second;
    if (!entry || !entry->state().description) continue;
    const auto& description = *entry->state().description;
    bool found = false;
    multitext::ForEachSegment(description, [&](std::string_view lang, std::string_view) {
      if (!found && Folded(ReadableText(description, lang)) == wanted) found = true;
    });
    if (found) return Tagged::I32(item.first);
  }
  return std::nullopt;
}

std::optional<Tagged> ParseAnswer(const Variable& record, const WireType& wire, std::string_view answer) {
  if (auto v = AnswerValue(wire, answer)) return v;
  if (record.type()->state().code.value_or(-1) != TypeCode::Enumerated) return std::nullopt;
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"')
    answer = answer.substr(1, answer.size() - 2);
  return EnumEntryByText(record, answer);
}

std::string Expectation(const Variable& record, const WireType& wire, std::string_view lang) {
  const auto& type = record.type()->state();
  const std::int32_t code = type.code.value_or(-1);
  if (code == TypeCode::Enumerated) {
    std::string out = "one of";
    for (const auto& [value, entry] : type.enums) {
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

CheckedValue CheckValue(const Variable& record, const WireType& wire, const Tagged& value) {
  const auto& type = record.type()->state();
  const std::int32_t code = type.code.value_or(-1);
  if (value.empty()) return Refuse("the empty value cannot be written");
  const bool numeric = code == TypeCode::Float || code == TypeCode::Integer || code == TypeCode::Unsigned ||
                       code == TypeCode::Enumerated || code == TypeCode::BitEnumerated ||
                       code == TypeCode::Index;
  if (numeric && !value.is_number()) return Refuse(ShowValue(value) + " is not a number");
  if (code == TypeCode::Date) {
    try {
      (void)EncodeValue(wire, value);
    } catch (const WireError& e) {
      return Refuse(e.what());
    }
    return CheckedValue{HostValue(wire, value), {}};
  }
  if (!numeric && value.kind() != TagKind::Text) return Refuse(ShowValue(value) + " is not a text");
  const double v = value.as_double();
  if (numeric && !std::isfinite(v)) return Refuse(ShowValue(value) + " is not a finite number");
  if (numeric && code != TypeCode::Float && v != std::floor(v))
    return Refuse(ShowValue(value) + " is not a whole number");

  if (code == TypeCode::Enumerated) {
    std::vector<std::string> entries;
    for (const auto& [entry, record_entry] : type.enums) {
      if (entry == v) return CheckedValue{HostValue(wire, value), {}};
      entries.push_back(std::to_string(entry));
    }
    return Refuse(ShowValue(value) + " is not one of the entries (" + Join(entries) + ")");
  }
  if (code == TypeCode::BitEnumerated) {
    std::int64_t known = 0;
    for (const auto& [mask, entry] : type.bit_enums) known |= mask;
    if (v < 0 || (static_cast<std::int64_t>(v) & ~known) != 0)
      return Refuse(ShowValue(value) + " has bits that no entry names (known bits " + std::to_string(known) +
                    ")");
  }
  if (numeric) {
    if (auto max = type.max.find(0); max != type.max.end() && v > max->second.as_double())
      return Refuse(ShowValue(value) + " is above the maximum " + ShowValue(max->second));
    if (auto min = type.min.find(0); min != type.min.end() && v < min->second.as_double())
      return Refuse(ShowValue(value) + " is below the minimum " + ShowValue(min->second));
  }
  if (wire.width == 0) return CheckedValue{value, {}};
  try {
    (void)EncodeValue(wire, value);
  } catch (const WireError& e) {
    return Refuse(e.what());
  }
  if (code == TypeCode::PackedAscii) {
    // Packed texts hold upper case only; the host keeps what the device will.
    std::string text = value.text();
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return CheckedValue{Tagged::Text(text), {}};
  }
  return CheckedValue{HostValue(wire, value), {}};
}

}  // namespace kvx::host
