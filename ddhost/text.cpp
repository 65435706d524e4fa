/*
 * Renders a looked-up item record, or a device's identity, as aligned plain text. PrintRecord
 * chooses a printer by the record's dynamic type. Each printer writes "key  value" lines through
 * one Block, which holds the stream and the language that every MultiText is reduced to. The
 * outcome's log lines always come last. An unset optional is mostly skipped, an empty list prints
 * "(none)" and a null reference prints "(nothing)". PrintIdentity does not use Block and writes
 * its own 24-wide key column.
 */
#include "ddhost/text.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "hart/bytes.h"
#include "host/core/loader.h"
#include "host/core/multitext.h"
#include "host/link/value_check.h"
#include "model/codes.h"

namespace kvx::ddhost {

namespace {

using Lines = std::vector<std::string>;

// Values always start at column kKeyWidth + 2 = 16, whatever the indent: Line pads the key to
// kKeyWidth - indent + 2 after the indent. With indent 4, that is 4 spaces plus a 12-wide key,
// which makes 16.
constexpr int kKeyWidth = 14;

std::string_view TypeName(std::int32_t code) { return NameOf(TypeCode::kNames, code, "type"); }

// A flag index with no case here gives an empty view, and ClassFlags then prints the bare number
// instead of a name.
std::string_view VarClassName(std::size_t index) {
  switch (index) {
    case VarClass::Parameter:
      return "Parameter";
    case VarClass::Hart:
      return "Hart";
    case VarClass::Device:
      return "Device";
    case VarClass::Dynamic:
      return "Dynamic";
    case VarClass::Diagnostic:
      return "Diagnostic";
    case VarClass::Local:
      return "Local";
    default:
      return "";
  }
}

std::string_view OperationName(std::int32_t op) { return NameOf(CmdOperation::kNames, op, "operation"); }

std::string_view ResponseTypeName(std::int32_t type) { return NameOf(ResponseType::kNames, type, "type"); }

// Writes aligned "key  value" lines; values with line breaks continue
// under the value column.
class Block {
 public:
  Block(std::ostream& out, std::string_view lang) : out_(out), lang_(lang) {}

  void Head(std::string_view kind, std::string_view name) { out_ << kind << ' ' << name << '\n'; }

  // A key longer than its column is not cut: setw only pads, so that line's value is pushed to the
  // right.
  void Line(std::string_view key, std::string_view value, int indent = 2) {
    out_ << std::string(indent, ' ') << std::left << std::setw(kKeyWidth - indent + 2) << key;
    std::size_t start = 0;
    bool first = true;
    // Using <= rather than < means an empty value still prints one empty line. A value ending in
    // '\n' also gets a final empty continuation line.
    while (start <= value.size()) {
      auto end = value.find('\n', start);
      std::string_view part =
          value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      while (!part.empty() && (part.back() == '\r' || part.back() == ' ')) part.remove_suffix(1);
      if (!first) out_ << std::string(kKeyWidth + 2, ' ');
      out_ << part << '\n';
      first = false;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  // A MultiText in the chosen language; nothing when never written.
  void Text(std::string_view key, const std::optional<std::string>& text) {
    if (text) Line(key, host::PickLanguage(*text, lang_));
  }
  // Gives an empty string for an absent text, so that a composed table row keeps its columns and
  // leaves that cell blank.
  std::string Pick(const std::optional<std::string>& text) const {
    return text ? host::PickLanguage(*text, lang_) : std::string();
  }

  void Log(const Lines& log) {
    // Only the first log line carries the "log" key. The rest get an empty key, so they line up
    // under the first.
    for (std::size_t i = 0; i < log.size(); ++i) Line(i == 0 ? "log" : "", log[i]);
  }

 private:
  std::ostream& out_;
  std::string lang_;
};

// Both an unset optional and an optional holding a null pointer print "(nothing)".
std::string RefName(const std::optional<Ptr<host::ItemRef>>& ref) {
  if (!ref || !*ref) return "(nothing)";
  return (*ref)->name();
}

std::string RefWithKind(const Ptr<host::ItemRef>& ref) {
  if (!ref) return "(nothing)";
  return std::string(host::KindName(ref->kind())) + " " + ref->name();
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// A long list as lines of at most about 90 characters.
std::string Wrap(const std::vector<std::string>& parts) {
  // Every piece but the last gets a trailing comma. A line breaks when " " plus the piece would
  // pass 90 characters: with 85 used, "12," (3) fits at 89, while a 6-character piece would reach
  // 92 and starts a new line. A single piece longer than 90 still goes on one line, unbroken.
  // Block::Line then indents each continuation under the value column.
  std::string out, line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string piece = parts[i] + (i + 1 < parts.size() ? "," : "");
    if (!line.empty() && line.size() + 1 + piece.size() > 90) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + piece;
  }
  return out + line;
}

// flags() is indexed by bit position, and only the set positions are listed. Variables show a name
// with the index in brackets. Methods pass variable=false and get the plain numbers, for example
// "0, 3".
std::string ClassFlags(const Ptr<host::FlagSet>& flags, bool variable) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < flags->flags().size(); ++i) {
    if (!flags->flags()[i]) continue;
    std::string_view name = variable ? VarClassName(i) : std::string_view();
    parts.push_back(name.empty() ? std::to_string(i) : std::string(name) + " (" + std::to_string(i) + ")");
  }
  return parts.empty() ? "(none)" : Join(parts, ", ");
}

void PrintVariable(Block& b, const host::Variable& v) {
  const auto& s = v.state();
  b.Text("label", s.label);
  b.Text("help", s.help);
  b.Line("validity", s.valid ? "valid" : "invalid");
  // The class line appears only when the flag set is touched(), so an unwritten class prints
  // nothing rather than "(none)".
  if (v.class_flags()->touched()) b.Line("class", ClassFlags(v.class_flags(), true));
  if (s.handling) {
    bool read = (*s.handling)[kvx::Handling::Read], write = (*s.handling)[kvx::Handling::Write];
    b.Line("handling", read && write ? "read, write" : read ? "read only" : write ? "write only" : "none");
  }
  if (s.constant_unit) b.Line("unit", b.Pick(s.constant_unit));
  // The table holds pointers into the state, so the lists are not copied. An unset or null list is
  // skipped, while an empty one prints "(none)".
  const std::pair<std::string_view, const std::optional<Ptr<host::RefList>>*> actions[] = {
      {"pre-edit", &s.pre_edit},
      {"post-edit", &s.post_edit},
      {"post-read", &s.post_read},
      {"post-write", &s.post_write}};
  for (const auto& [key, list] : actions) {
    if (!*list || !**list) continue;
    std::vector<std::string> names;
    for (const auto& ref : (**list)->entries()) names.push_back(ref->name());
    b.Line(key, names.empty() ? "(none)" : Join(names, ", "));
  }
  const auto& t = v.type()->state();
  if (t.code) {
    std::string type = std::string(TypeName(*t.code)) + " (" + std::to_string(*t.code) + ")";
    if (t.size) type += ", size " + std::to_string(*t.size);
    b.Line("type", type);
  }
  if (t.display_format || t.edit_format) {
    b.Line("formats", "display " + t.display_format.value_or("-") + ", edit " + t.edit_format.value_or("-"));
  }
  if (t.scaling_factor) b.Line("scaling", host::ShowValue(*t.scaling_factor));
  // Only the bounds stored under key 0 are shown. A missing side prints "-", as in "- .. 100".
  auto min = t.min.find(0), max = t.max.find(0);
  if (min != t.min.end() || max != t.max.end()) {
    b.Line("range", (min != t.min.end() ? host::ShowValue(min->second) : "-") + " .. " +
                        (max != t.max.end() ? host::ShowValue(max->second) : "-"));
  }
  if (t.max_enum_value) b.Line("max value", std::to_string(*t.max_enum_value));
  // The enum value is right-aligned in 5 columns, followed by its description in the chosen
  // language.
  for (std::size_t i = 0; i < t.enums.size(); ++i) {
    const auto& [value, entry] = t.enums[i];
    std::ostringstream line;
    line << std::right << std::setw(5) << value << "  " << b.Pick(entry->state().description);
    b.Line(i == 0 ? "entries" : "", line.str());
  }
  // The first two characters of HexCode's text are dropped and "0x" is put in front.
  if (t.max_bit_mask) b.Line("max mask", "0x" + host::HexCode(*t.max_bit_mask).substr(2));
  for (std::size_t i = 0; i < t.bit_enums.size(); ++i) {
    const auto& [mask, entry] = t.bit_enums[i];
    std::ostringstream line;
    line << std::left << std::setw(8)
         << hart::HexNumber(static_cast<std::uint32_t>(mask), 2, hart::HexCase::Upper)
         << b.Pick(entry->state().description);
    b.Line(i == 0 ? "bits" : "", line.str());
  }
  // An indexed_array that is set but holds a null pointer prints "(nothing)" rather than being
  // skipped.
  if (t.indexed_array) b.Line("indexes", *t.indexed_array ? (*t.indexed_array)->name() : "(nothing)");
  if (t.index_values && *t.index_values) {
    std::vector<std::string> values;
    for (const auto& x : (*t.index_values)->values()) values.push_back(host::ShowValue(x));
    b.Line("index values", values.empty() ? "(none)" : Wrap(values));
  }
}

// Items are printed at indent 4 so that they sit under their "transaction" line, while the values
// still start at column 16.
void PrintDataItems(Block& b, std::string_view key, const std::optional<Ptr<host::DataItemList>>& list) {
  if (!list || !*list) return;
  const auto& items = (*list)->entries();
  if (items.empty()) b.Line(key, "(none)", 4);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& s = items[i]->state();
    // A constant item shows its value, or "-" when it has none. Every other kind shows the
    // referenced name.
    std::string text = s.kind == DataItemKind::Constant
                           ? "constant " + (s.constant ? host::ShowValue(*s.constant) : "-")
                           : RefName(s.ref);
    // A zero mask means no mask is shown.
    if (s.mask != 0)
      text += " mask " + hart::HexNumber(static_cast<std::uint32_t>(s.mask), 2, hart::HexCase::Upper);
    if (s.is_index) text += " [index]";
    if (s.is_info) text += " [info]";
    b.Line(i == 0 ? key : "", text, 4);
  }
}

void PrintCommand(Block& b, const host::Command& c) {
  const auto& s = c.state();
  if (s.number) b.Line("number", std::to_string(*s.number));
  if (s.operation) b.Line("operation", OperationName(*s.operation));
  // Each transaction prints its number first, then its request and reply items, so each item list
  // stays grouped under its own transaction.
  for (const auto& t : c.transactions()->entries()) {
    b.Line("transaction", t->state().number ? std::to_string(*t->state().number) : "-");
    PrintDataItems(b, "request", t->state().request);
    PrintDataItems(b, "reply", t->state().reply);
  }
  if (s.response_codes && *s.response_codes) {
    const auto& codes = (*s.response_codes)->entries();
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const auto& r = codes[i]->state();
      std::ostringstream line;
      // Each response row is the code right-aligned in 3 columns, then the type left-aligned in
      // 19, then the description. An absent code or type prints "-".
      line << std::right << std::setw(3) << (r.code ? std::to_string(*r.code) : "-") << "  " << std::left
           << std::setw(19) << (r.type ? ResponseTypeName(*r.type) : "-") << b.Pick(r.description);
      b.Line(i == 0 ? "responses" : "", line.str());
    }
  }
}

void PrintMenu(Block& b, const host::Menu& m) {
  b.Text("label", m.state().label);
  if (!m.state().items || !*m.state().items) return;
  const auto& entries = (*m.state().items)->entries();
  if (entries.empty()) b.Line("entries", "(none)");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& s = entries[i]->state();
    std::string text = s.ref ? RefWithKind(*s.ref) : "(nothing)";
    std::vector<std::string> q;
    // Only qualifiers that are switched on are listed. The two known ones get words, and any other
    // shows as "qualifier N".
    for (const auto& [index, on] : s.qualifiers) {
      if (!on) continue;
      q.push_back(index == MenuQualifier::DisplayValue ? "display value"
                  : index == MenuQualifier::ReadOnly   ? "read only"
                                                       : "qualifier " + std::to_string(index));
    }
    if (!q.empty()) text += "  [" + Join(q, ", ") + "]";
    b.Line(i == 0 ? "entries" : "", text);
  }
}

// The validity is passed in: PrintRecord gives the outcome's own validity when it has one, and
// otherwise the method's stored one.
void PrintMethod(Block& b, const host::Method& m, bool validity) {
  b.Text("label", m.state().label);
  b.Text("help", m.state().help);
  if (m.class_flags()->touched()) b.Line("class", ClassFlags(m.class_flags(), false));
  b.Line("validity", validity ? "valid" : "invalid");
}

void PrintRefs(Block& b, std::string_view key, const std::optional<Ptr<host::RefCollection>>& list) {
  if (!list || !*list) return;
  std::vector<std::string> names;
  // Null references stay in the list as "(nothing)", so positions are kept.
  for (const auto& ref : (*list)->entries()) names.push_back(ref ? ref->name() : "(nothing)");
  b.Line(key, names.empty() ? "(none)" : Join(names, ", "));
}

void PrintArray(Block& b, const host::ItemArray& a) {
  b.Text("help", a.state().help);
  if (!a.state().elements || !*a.state().elements) return;
  const auto& elements = (*a.state().elements)->entries();
  if (elements.empty()) b.Line("elements", "(none)");
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& s = elements[i]->state();
    std::ostringstream line;
    // Each element row is the index right-aligned in 5 columns ("-" if none), then the referenced
    // name in 32, then the description.
    line << std::right << std::setw(5) << (s.index ? std::to_string(*s.index) : "-") << "  " << std::left
         << std::setw(32) << RefName(s.ref) << b.Pick(s.description);
    b.Line(i == 0 ? "elements" : "", line.str());
  }
}

void PrintCollection(Block& b, const host::Collection& c) {
  b.Text("label", c.state().label);
  if (!c.state().members || !*c.state().members) return;
  const auto& members = (*c.state().members)->entries();
  if (members.empty()) b.Line("members", "(none)");
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& s = members[i]->state();
    std::ostringstream line;
    // Each member row is the member name in 24 columns ("-" if none), then the referenced name in
    // 32, then the description.
    line << std::left << std::setw(24) << s.name.value_or("-") << std::setw(32) << RefName(s.ref)
         << b.Pick(s.description);
    b.Line(i == 0 ? "members" : "", line.str());
  }
}

}  // namespace

// o.record must not be null, because r is dereferenced for the header line at once. A record of
// none of the listed types prints only the header and the log.
void PrintRecord(std::ostream& out, const host::Outcome& o, std::string_view lang) {
  Block b(out, lang);
  const host::ItemRecord* r = o.record.get();
  b.Head(host::KindName(o.kind), r->name());
  if (auto* v = dynamic_cast<const host::Variable*>(r)) {
    PrintVariable(b, *v);
  } else if (auto* m = dynamic_cast<const host::Menu*>(r)) {
    PrintMenu(b, *m);
  } else if (auto* me = dynamic_cast<const host::Method*>(r)) {
    PrintMethod(b, *me, o.validity.value_or(me->state().valid));
  } else if (auto* c = dynamic_cast<const host::Command*>(r)) {
    PrintCommand(b, *c);
  } else if (auto* re = dynamic_cast<const host::Relation*>(r)) {
    PrintRefs(b, "refreshed", re->state().refreshed);
    PrintRefs(b, "triggers", re->state().triggers);
  } else if (auto* a = dynamic_cast<const host::ItemArray*>(r)) {
    PrintArray(b, *a);
  } else if (auto* co = dynamic_cast<const host::Collection*>(r)) {
    PrintCollection(b, *co);
  }
  b.Log(o.log);
}

void PrintIdentity(std::ostream& out, const host::Identity& id) {
  auto line = [&](std::string_view key, std::string_view value) {
    out << std::left << std::setw(24) << key << value << '\n';
  };
  line("DeviceName", id.device_name);
  line("ManufacturerName", id.manufacturer_name);
  line("ServerName", id.server_name);
  line("DeviceDescription", id.device_description);
  // The local version is quoted so that an empty value or surrounding spaces stay visible.
  line("GetLocalVersion", "\"" + id.local_version + "\"");
  line("ServerPath", id.server_path);
  line("ExternalHelpFile", id.external_help_file.empty() ? "(none)" : id.external_help_file);
  // Standard menu entries are numbered from 0, and an empty entry prints "-".
  for (std::size_t i = 0; i < id.std_menu_entries.size(); ++i) {
    line("StdMenuEntry " + std::to_string(i), id.std_menu_entries[i].empty() ? "-" : id.std_menu_entries[i]);
  }
  for (std::size_t i = 0; i < id.ext_menu_entries.size(); ++i) {
    line("ExtMenuEntry " + std::to_string(i), std::to_string(id.ext_menu_entries[i]));
  }
  // An icon is summed up by its size and bits per pixel only.
  auto icon = [](const Picture& p) {
    return std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
           std::to_string(p.bitsPerPixel) + " bits per pixel";
  };
  line("ManufacturerIcon", icon(id.manufacturer_icon));
  line("DeviceIcon", icon(id.device_icon));
  // Either the version fields or one "Version" line carrying the reason the version could not be
  // read.
  if (id.version) {
    const auto& v = *id.version;
    line("FileVersion", v.fileVersion + " (" + v.fileVersionText + ")");
    line("ProductVersion", v.productVersion);
    line("ProductName", v.productName);
    line("InternalName", v.internalName);
    line("FileName", v.fileName);
    line("SelfRegistering", v.selfRegistering ? "yes" : "no");
  } else {
    line("Version", "(unreadable: " + id.version_error + ")");
  }
  for (const auto& [number, text] : id.strings) line("String " + std::to_string(number), text);
  // Each resource line uses the resource's type as its key and the hex text as its value.
  for (const auto& [type, hex] : id.resources) line(type, hex);
}

}  // namespace kvx::ddhost
