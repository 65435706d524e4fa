/*
 * Builds the JSON the page shows for variables and methods. VariableLine combines the variable
 * record's state with the session's value. EditShape adds the input kind chosen by the type code,
 * plus enum entries, text length or numeric bounds. VariableView joins the two. MethodsJson lists
 * the methods whose computed outcome is valid, and RequireKind throws NotFound for a name that is
 * empty or not registered with the kind.
 */
#include "ddhost/web_views.h"

#include "host/core/display_text.h"
#include "host/core/records.h"
#include "host/core/values.h"
#include "host/link/value_check.h"
#include "model/codes.h"

namespace kvx::ddhost {

using host::Json;

namespace {

// A numeric Tagged becomes a JSON double; anything else becomes null.
host::Json Number(const Tagged& v) { return v.is_number() ? host::Json(v.as_double()) : host::Json(nullptr); }

}  // namespace

// A variable's line as the page shows it.
host::Json VariableLine(host::Descriptions& d, host::Session& session, const std::string& name,
                        const std::string& lang) {
  session.kernel().Want(name);
  auto record = d.VariableRecord(name);
  const auto& st = record->state();
  host::Json j = Json::object();
  j["name"] = name;
  j["label"] = st.label ? host::ReadableText(*st.label, lang) : name;
  j["valid"] = st.valid;
  // Read-only only when a handling is given and lacks Write; with no handling the line counts as
  // writable.
  j["readOnly"] = st.handling && !(*st.handling)[Handling::Write];
  const auto unreadable =
      session.kernel().source() ? session.kernel().source()->Unreadable(name) : std::nullopt;
  auto it = session.values().find(name);
  // The value is blank when the session holds none or the source reports the variable unreadable;
  // in that case "value" is null and "unreadable" carries the reason.
  const Tagged value = it == session.values().end() || unreadable ? Tagged() : it->second;
  j["raw"] = host::TaggedJson(value);
  j["value"] = unreadable ? Json(nullptr) : Json(host::ValueText(*record, value, lang));
  j["unreadable"] = unreadable ? Json(*unreadable) : Json(nullptr);
  j["unit"] = st.constant_unit ? Json(host::ReadableText(*st.constant_unit, lang)) : Json(nullptr);
  return j;
}

// What an edit of the variable may be: the kind of input, the entries, the
// range, the length.
void EditShape(host::Descriptions& d, const std::string& name, const std::string& lang, host::Json& j) {
  auto record = d.VariableRecord(name);
  const auto& type = record->type()->state();
  const host::WireType wire = d.TypeOf(name);
  // A missing type code becomes -1 and falls to the default branch, so it is offered as an
  // "integer" input.
  const std::int32_t code = type.code.value_or(-1);
  j["expects"] = host::Expectation(*record, wire, lang);
  host::Json entries = Json::array();
  auto entry = [&](std::int32_t value, const auto& e) {
    // The entry text is empty when the entry or its description is missing.
    const std::string text =
        e && e->state().description ? host::ReadableText(*e->state().description, lang) : "";
    entries.push_back({{"value", value}, {"text", text}});
  };
  switch (code) {
    case TypeCode::Enumerated:
      j["input"] = "enum";
      for (const auto& [value, e] : type.enums) entry(value, e);
      break;
    case TypeCode::BitEnumerated:
      j["input"] = "bits";
      for (const auto& [value, e] : type.bit_enums) entry(value, e);
      break;
    case TypeCode::Ascii:
    case TypeCode::PackedAscii:
      j["input"] = "text";
      // Packed ASCII is limited by wire.chars, plain ASCII by the byte width.
      j["maxLength"] = code == TypeCode::PackedAscii ? wire.chars : wire.width;
      break;
    case TypeCode::Date:
      j["input"] = "date";
      break;
    default:
      j["input"] = code == TypeCode::Float ? "number" : "integer";
      // Only the bounds stored under key 0 are sent; a bound that is not a number is sent as null.
      if (auto min = type.min.find(0); min != type.min.end()) j["min"] = Number(min->second);
      if (auto max = type.max.find(0); max != type.max.end()) j["max"] = Number(max->second);
      break;
  }
  j["entries"] = std::move(entries);
}

host::Json VariableView(host::Descriptions& d, host::Session& session, const std::string& name,
                        const std::string& lang) {
  host::Json j = VariableLine(d, session, name, lang);
  EditShape(d, name, lang, j);
  return j;
}

host::Json MethodsJson(host::Session& session, const std::string& lang) {
  host::Json list = host::Json::array();
  for (const auto& item : session.items()) {
    if (item->ref()->kind() != ItemKind::Method) continue;
    host::Outcome o = session.Compute(item);
    // A method is left out when its computation errors or its validity is false; no validity at
    // all counts as valid.
    if (o.error || !o.validity.value_or(true)) continue;
    const auto& label = dynamic_cast<const host::Method&>(*item).state().label;
    list.push_back(
        {{"name", item->name()}, {"label", label ? host::ReadableText(*label, lang) : item->name()}});
  }
  return list;
}

void RequireKind(host::Session& session, const std::string& name, std::int32_t kind, std::string_view what) {
  // An empty name is refused before any lookup; the error quotes the name as it was given.
  if (name.empty() || !session.component_model().items()->Find(name, kind))
    throw host::Error(host::ErrorCategory::NotFound,
                      "unknown " + std::string(what) + " " + host::QuoteInput(name));
}

}  // namespace kvx::ddhost
