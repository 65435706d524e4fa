/*
 * Turns the host's records, their types, tagged values and the device identity into ordered JSON
 * for ddhost to print. OutcomeJson picks the builder by the record's dynamic type. Each record
 * builder starts with Head, so "kind" and "name" come first, then adds its own fields and ends
 * with "log". Json is ordered_json, so the order of the assignments is the printed key order.
 * Absence is kept visible: an unset optional or a null pointer becomes null rather than a dropped
 * key, except in TypeJson, which writes only the fields that are set.
 */
#include "host/presentation/json.h"

#include <cmath>

#include "host/core/display_text.h"

namespace kvx::host {

namespace {

// A set optional becomes its value; an unset one becomes null, so the key is still printed.
template <class T>
Json Opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Lists the positions of the true entries, e.g. {false, true, true} gives [1, 2]; no true entry
// gives [], never null.
Json Flags(const std::vector<bool>& flags) {
  Json out = Json::array();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) out.push_back(i);
  }
  return out;
}

// Lists the keys whose value is true, in ascending key order because std::map iterates sorted.
Json Flags(const std::map<std::int32_t, bool>& flags) {
  Json out = Json::array();
  for (const auto& [index, on] : flags) {
    if (on) out.push_back(index);
  }
  return out;
}

// Null means the set is missing or untouched, while [] means it was touched and no flag is on, so
// the two cases stay distinct.
Json FlagSetJson(const Ptr<FlagSet>& set) {
  return set && set->touched() ? Flags(set->flags()) : Json(nullptr);
}

// Builds the opening keys of every record object; builders must call it before adding fields to
// keep "kind" and "name" first.
Json Head(std::string_view kind, const ItemRecord& item) {
  Json j;
  j["kind"] = kind;
  j["name"] = item.name();
  return j;
}

// An unset optional and a null list both give null; a present but empty list gives [].
Json RefNames(const std::optional<Ptr<RefList>>& list) {
  if (!list || !*list) return nullptr;
  Json out = Json::array();
  for (const auto& ref : (*list)->entries()) out.push_back(ref->name());
  return out;
}

// Same absence rules as RefNames, but each entry becomes a full RefJson object.
Json Refs(const std::optional<Ptr<RefCollection>>& list) {
  if (!list || !*list) return nullptr;
  Json out = Json::array();
  for (const auto& ref : (*list)->entries()) out.push_back(RefJson(ref));
  return out;
}

// A set optional holding a null pointer still ends as null, through RefJson's own check.
Json OptRef(const std::optional<Ptr<ItemRef>>& ref) { return ref ? RefJson(*ref) : Json(nullptr); }

// The integer kinds print as bare numbers, so an index list reads [2, 1704]; any other kind keeps
// the tagged object form.
Json IndexValue(const Tagged& v) {
  switch (v.kind()) {
    case TagKind::Byte:
      return v.byte();
    case TagKind::I16:
      return v.i16();
    case TagKind::I32:
      return v.i32();
    default:
      return TaggedJson(v);
  }
}

// Returns null when the status class is absent. "outputClasses" is null when its list is absent,
// or an array of kind/manual/bad objects.
Json StatusClassJson(const std::optional<Ptr<StatusClass>>& status) {
  if (!status || !*status) return nullptr;
  const auto& s = (*status)->state();
  Json j;
  j["flags"] = Flags(s.flags);
  if (s.output_classes && *s.output_classes) {
    Json list = Json::array();
    for (const auto& oc : (*s.output_classes)->entries()) {
      Json o;
      o["kind"] = Opt(oc->state().kind);
      o["manual"] = oc->state().manual;
      o["bad"] = oc->state().bad;
      list.push_back(std::move(o));
    }
    j["outputClasses"] = std::move(list);
  } else {
    j["outputClasses"] = nullptr;
  }
  return j;
}

// Every item gets kind, mask, isIndex and isInfo. "ref" appears only on Reference items and
// "constant" only on Constant items. An unset kind compares unequal to both, so that item gets
// neither key.
Json DataItemsJson(const std::optional<Ptr<DataItemList>>& list) {
  if (!list || !*list) return nullptr;
  Json out = Json::array();
  for (const auto& item : (*list)->entries()) {
    const auto& s = item->state();
    Json d;
    d["kind"] = Opt(s.kind);
    if (s.kind == DataItemKind::Reference) d["ref"] = OptRef(s.ref);
    if (s.kind == DataItemKind::Constant)
      d["constant"] = s.constant ? TaggedJson(*s.constant) : Json(nullptr);
    d["mask"] = s.mask;
    d["isIndex"] = s.is_index;
    d["isInfo"] = s.is_info;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

// Wraps the value in a one-key object named after its kind, so a reader can tell i16 254 from i32
// 254. Empty gives null.
Json TaggedJson(const Tagged& value) {
  switch (value.kind()) {
    case TagKind::Empty:
      return nullptr;
    case TagKind::Byte:
      return Json{{"u8", value.byte()}};
    case TagKind::I16:
      return Json{{"i16", value.i16()}};
    case TagKind::I32:
      return Json{{"i32", value.i32()}};
    case TagKind::F64:
      // JSON has no NaN or infinity: they travel as their words.
      if (!std::isfinite(value.f64())) return Json{{"f64", SpecialNumber(value.f64())}};
      return Json{{"f64", value.f64()}};
    case TagKind::Text:
      return Json{{"text", value.text()}};
    case TagKind::Bool:
      return Json{{"bool", value.boolean()}};
  }
  // Reached only for a kind outside the listed cases; it prints like Empty.
  return nullptr;
}

// A null reference gives null, so callers need no check of their own.
Json RefJson(const Ptr<ItemRef>& ref) {
  if (!ref) return nullptr;
  Json j;
  j["name"] = ref->name();
  j["kind"] = ref->kind();
  return j;
}

// Writes only the fields that are set; the enum and bit-enum lists follow their maps' key order.
Json TypeJson(const TypeInfo& type) {
  const auto& s = type.state();
  // Starting from an object makes a type with nothing set print {} instead of null.
  Json j = Json::object();
  if (s.code) j["code"] = *s.code;
  if (s.size) j["size"] = *s.size;
  if (s.scaling_factor) j["scalingFactor"] = TaggedJson(*s.scaling_factor);
  if (s.display_format) j["displayFormat"] = *s.display_format;
  if (s.edit_format) j["editFormat"] = *s.edit_format;
  if (s.unnamed) j["unnamed"] = *s.unnamed;
  // Only the entry under key 0 of the min and max maps is printed; other keys are left out.
  if (auto it = s.min.find(0); it != s.min.end()) j["min"] = TaggedJson(it->second);
  if (auto it = s.max.find(0); it != s.max.end()) j["max"] = TaggedJson(it->second);
  if (s.max_enum_value) j["maxEnumValue"] = *s.max_enum_value;
  if (!s.enums.empty()) {
    Json list = Json::array();
    for (const auto& [value, entry] : s.enums) {
      Json e;
      e["value"] = value;
      e["description"] = Opt(entry->state().description);
      e["help"] = Opt(entry->state().help);
      list.push_back(std::move(e));
    }
    j["enum"] = std::move(list);
  }
  if (s.max_bit_mask) j["maxBitMask"] = *s.max_bit_mask;
  if (!s.bit_enums.empty()) {
    Json list = Json::array();
    for (const auto& [mask, entry] : s.bit_enums) {
      Json e;
      e["mask"] = mask;
      e["description"] = Opt(entry->state().description);
      e["help"] = Opt(entry->state().help);
      // Each bit-enum entry carries its status class, or null when it has none.
      e["statusClass"] = StatusClassJson(entry->state().status_class);
      list.push_back(std::move(e));
    }
    j["bitEnum"] = std::move(list);
  }
  // The key appears only when the optional is set; a set optional holding a null array prints
  // null.
  if (s.indexed_array)
    j["indexedArray"] = *s.indexed_array ? Json((*s.indexed_array)->name()) : Json(nullptr);
  // A set optional holding a null list prints [] rather than null.
  if (s.index_values) {
    Json list = Json::array();
    if (*s.index_values) {
      for (const auto& v : (*s.index_values)->values()) list.push_back(IndexValue(v));
    }
    j["indexValues"] = std::move(list);
  }
  return j;
}

Json VariableJson(const Variable& v, const Lines& log) {
  const auto& s = v.state();
  Json j = Head("variable", v);
  j["validity"] = s.valid;
  j["label"] = Opt(s.label);
  j["help"] = Opt(s.help);
  j["class"] = FlagSetJson(v.class_flags());
  // Handling becomes two booleans, read and write, or null when the variable has none.
  if (s.handling) {
    j["handling"] =
        Json{{"read", (*s.handling)[kvx::Handling::Read]}, {"write", (*s.handling)[kvx::Handling::Write]}};
  } else {
    j["handling"] = nullptr;
  }
  j["constantUnit"] = Opt(s.constant_unit);
  // The four action lists each follow RefNames' absence rules on their own.
  j["actions"] = Json{{"preEdit", RefNames(s.pre_edit)},
                      {"postEdit", RefNames(s.post_edit)},
                      {"postRead", RefNames(s.post_read)},
                      {"postWrite", RefNames(s.post_write)}};
  // Dereferences v.type() without a check, so the variable must have a type.
  j["type"] = TypeJson(*v.type());
  j["log"] = log;
  return j;
}

Json MenuJson(const Menu& m, const Lines& log) {
  const auto& s = m.state();
  Json j = Head("menu", m);
  j["label"] = Opt(s.label);
  if (s.items && *s.items) {
    Json list = Json::array();
    for (const auto& entry : (*s.items)->entries()) {
      Json e;
      e["ref"] = OptRef(entry->state().ref);
      // Qualifiers print as the indices of their set flags.
      e["qualifiers"] = Flags(entry->state().qualifiers);
      list.push_back(std::move(e));
    }
    j["items"] = std::move(list);
  } else {
    j["items"] = nullptr;
  }
  j["log"] = log;
  return j;
}

// Validity comes from the caller instead of the record, so OutcomeJson can print a value the
// request computed.
Json MethodJson(const Method& m, bool validity, const Lines& log) {
  const auto& s = m.state();
  Json j = Head("method", m);
  j["label"] = Opt(s.label);
  j["help"] = Opt(s.help);
  j["class"] = FlagSetJson(m.class_flags());
  j["validity"] = validity;
  j["log"] = log;
  return j;
}

Json CommandJson(const Command& c, const Lines& log) {
  const auto& s = c.state();
  Json j = Head("command", c);
  j["number"] = Opt(s.number);
  j["operation"] = Opt(s.operation);
  Json transactions = Json::array();
  // c.transactions() is dereferenced unchecked, so "transactions" is always an array, possibly
  // empty; request and reply follow DataItemsJson's null rules.
  for (const auto& t : c.transactions()->entries()) {
    Json tj;
    tj["number"] = Opt(t->state().number);
    tj["request"] = DataItemsJson(t->state().request);
    tj["reply"] = DataItemsJson(t->state().reply);
    transactions.push_back(std::move(tj));
  }
  j["transactions"] = std::move(transactions);
  // "responseCodes" is null when the list is absent, otherwise one object per code with code,
  // type, description and help.
  if (s.response_codes && *s.response_codes) {
    Json list = Json::array();
    for (const auto& rc : (*s.response_codes)->entries()) {
      Json r;
      r["code"] = Opt(rc->state().code);
      r["type"] = Opt(rc->state().type);
      r["description"] = Opt(rc->state().description);
      r["help"] = Opt(rc->state().help);
      list.push_back(std::move(r));
    }
    j["responseCodes"] = std::move(list);
  } else {
    j["responseCodes"] = nullptr;
  }
  j["log"] = log;
  return j;
}

Json RelationJson(const Relation& r, const Lines& log) {
  Json j = Head("relation", r);
  // Both lists follow Refs' absence rules: an unset optional and a null list both give null.
  j["refreshed"] = Refs(r.state().refreshed);
  j["triggers"] = Refs(r.state().triggers);
  j["log"] = log;
  return j;
}

Json ArrayJson(const ItemArray& a, const Lines& log) {
  const auto& s = a.state();
  Json j = Head("array", a);
  j["help"] = Opt(s.help);
  // "elements" is null when the array has no element list; otherwise each element gives index,
  // ref, description and help.
  if (s.elements && *s.elements) {
    Json list = Json::array();
    for (const auto& e : (*s.elements)->entries()) {
      Json ej;
      ej["index"] = Opt(e->state().index);
      ej["ref"] = OptRef(e->state().ref);
      ej["description"] = Opt(e->state().description);
      ej["help"] = Opt(e->state().help);
      list.push_back(std::move(ej));
    }
    j["elements"] = std::move(list);
  } else {
    j["elements"] = nullptr;
  }
  j["log"] = log;
  return j;
}

Json CollectionJson(const Collection& c, const Lines& log) {
  const auto& s = c.state();
  Json j = Head("collection", c);
  j["label"] = Opt(s.label);
  // "members" is null when the collection has no member list; otherwise each member gives name,
  // ref, description and help.
  if (s.members && *s.members) {
    Json list = Json::array();
    for (const auto& m : (*s.members)->entries()) {
      Json mj;
      mj["name"] = Opt(m->state().name);
      mj["ref"] = OptRef(m->state().ref);
      mj["description"] = Opt(m->state().description);
      mj["help"] = Opt(m->state().help);
      list.push_back(std::move(mj));
    }
    j["members"] = std::move(list);
  } else {
    j["members"] = nullptr;
  }
  j["log"] = log;
  return j;
}

// Tries each record type in turn and uses the first match. A record of none of these types, or no
// record at all, falls back to kind, name and log.
Json OutcomeJson(const Outcome& o, bool with_trace) {
  Json j;
  const ItemRecord* r = o.record.get();
  if (auto* v = dynamic_cast<const Variable*>(r)) {
    j = VariableJson(*v, o.log);
  } else if (auto* m = dynamic_cast<const Menu*>(r)) {
    j = MenuJson(*m, o.log);
  } else if (auto* me = dynamic_cast<const Method*>(r)) {
    // The outcome's validity wins when it has one; otherwise the method's own stored validity is
    // printed.
    j = MethodJson(*me, o.validity.value_or(me->state().valid), o.log);
  } else if (auto* c = dynamic_cast<const Command*>(r)) {
    j = CommandJson(*c, o.log);
  } else if (auto* re = dynamic_cast<const Relation*>(r)) {
    j = RelationJson(*re, o.log);
  } else if (auto* a = dynamic_cast<const ItemArray*>(r)) {
    j = ArrayJson(*a, o.log);
  } else if (auto* co = dynamic_cast<const Collection*>(r)) {
    j = CollectionJson(*co, o.log);
  } else {
    j["kind"] = KindName(o.kind);
    // Without a record the name prints as the empty string.
    j["name"] = r ? r->name() : std::string();
    j["log"] = o.log;
  }
  // Added after every other key, so "trace" always prints last.
  if (with_trace) j["trace"] = o.trace;
  return j;
}

// Uses the identity's own capitalized key names. Menu entries are keyed by their position as text,
// "0", "1" and so on. Icons give only their dimensions, and "version" is null when the identity
// has none.
Json IdentityJson(const Identity& id) {
  auto icon = [](const Picture& p) {
    Json j;
    j["width"] = p.width;
    j["height"] = p.height;
    j["bitsPerPixel"] = p.bitsPerPixel;
    return j;
  };
  Json j;
  j["DeviceName"] = id.device_name;
  j["ManufacturerName"] = id.manufacturer_name;
  j["ServerName"] = id.server_name;
  j["DeviceDescription"] = id.device_description;
  j["GetLocalVersion"] = id.local_version;
  j["ServerPath"] = id.server_path;
  j["ExternalHelpFile"] = id.external_help_file;
  // Starting from an object makes an empty entry list print {} rather than null; the same holds
  // for the other maps below.
  Json std_menu = Json::object();
  for (std::size_t i = 0; i < id.std_menu_entries.size(); ++i)
    std_menu[std::to_string(i)] = id.std_menu_entries[i];
  j["StdMenuEntry"] = std::move(std_menu);
  Json ext_menu = Json::object();
  for (std::size_t i = 0; i < id.ext_menu_entries.size(); ++i)
    ext_menu[std::to_string(i)] = id.ext_menu_entries[i];
  j["ExtMenuEntry"] = std::move(ext_menu);
  j["ManufacturerIcon"] = icon(id.manufacturer_icon);
  j["DeviceIcon"] = icon(id.device_icon);
  if (id.version) {
    const auto& v = *id.version;
    j["version"] = Json{{"fileVersion", v.fileVersion},        {"fileVersionText", v.fileVersionText},
                        {"productVersion", v.productVersion},  {"productName", v.productName},
                        {"internalName", v.internalName},      {"fileName", v.fileName},
                        {"selfRegistering", v.selfRegistering}};
  } else {
    j["version"] = nullptr;
  }
  Json strings = Json::object();
  // Keys are the numbers as decimal text, in the order id.strings yields them.
  for (const auto& [number, text] : id.strings) strings[std::to_string(number)] = text;
  j["strings"] = std::move(strings);
  Json resources = Json::object();
  for (const auto& [type, hex] : id.resources) resources[type] = hex;
  j["resources"] = std::move(resources);
  return j;
}

// Indents by two spaces and keeps non-ASCII as UTF-8 because ensure_ascii is false. The replace
// handler swaps invalid UTF-8 for U+FFFD instead of throwing.
std::string DumpJson(const Json& doc) { return doc.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace kvx::host
