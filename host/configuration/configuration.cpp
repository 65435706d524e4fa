/*
 * Builds, writes, reads and compares device configurations: the values of the variables in the
 * device's upload menu, together with the device's identity. TakeConfiguration collects the upload
 * set from the session, pairs each name with its value and fills in readable label, text and unit
 * through DescribeEntries. ConfigurationText writes the result as JSON with one line per
 * parameter. ReadConfiguration and ParseConfiguration go the other way: they bound size, encoding
 * and nesting before parsing, then check every key, range and value type against a
 * ConfigurationSchema built by SchemaOf. The identity helpers and Compare report how a file
 * differs from the device or from another file.
 */
#include "host/configuration/configuration.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "hart/bytes.h"
#include "host/core/display_text.h"
#include "host/core/input.h"
#include "host/core/multitext.h"
#include "host/core/universal.h"
#include "host/link/value_check.h"
#include "host/presentation/json.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

using Parsed = nlohmann::json;

// The menu whose variable items make up the upload set.
constexpr std::string_view kUploadMenu = "upload_variables";

// A missing or empty value counts as 0; otherwise the whole part of its number is used.
std::int64_t Whole(const Values& values, std::string_view name) {
  auto it = values.find(name);
  return it == values.end() || it->second.empty() ? 0 : WholePart(it->second.as_double());
}

// A JSON value on one line, with a blank after every colon and comma.
std::string OneLine(const Json& j) {
  // Recurses through objects and arrays, so {"a":[1,2]} becomes {"a": [1, 2]}. Keys are dumped as
  // JSON strings, so they stay escaped.
  if (j.is_object()) {
    std::string out = "{";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      out += (first ? "" : ", ") + Json(it.key()).dump() + ": " + OneLine(it.value());
      first = false;
    }
    return out + "}";
  }
  if (j.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + OneLine(j[i]);
    return out + "]";
  }
  // Scalars are dumped without ASCII escaping, and invalid UTF-8 is replaced rather than thrown.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool IsTextType(std::int32_t code) { return code == TypeCode::Ascii || code == TypeCode::PackedAscii; }

// --- reading -------------------------------------------------------------

// The deepest nesting of arrays and objects, counted outside strings.
std::size_t Depth(std::string_view text) {
  // Runs on the raw text before parsing, so overly deep input is rejected cheaply. Brackets inside
  // strings do not count, an escaped quote does not end a string, and a stray closer at depth 0 is
  // ignored. Example: [{"a":"[["}] gives 2.
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// One object of the file: its keys are checked against those it may have.
class Object {
 public:
  // Any key outside `keys` throws with `where` as the message prefix. Only a reference to `j` is
  // kept, so the parsed document must outlive the Object.
  Object(const Parsed& j, std::string where, std::initializer_list<std::string_view> keys)
      : j_(j), where_(std::move(where)) {
    if (!j.is_object()) throw InputError(where_ + " must be a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (auto k : keys) known = known || it.key() == k;
      if (!known) throw InputError(where_ + ": unknown key " + QuoteInput(it.key()));
    }
  }

  // Null when the key is absent.
  const Parsed* Get(std::string_view key) const {
    auto it = j_.find(std::string(key));
    return it == j_.end() ? nullptr : &*it;
  }
  const Parsed& Need(std::string_view key) const {
    const Parsed* v = Get(key);
    if (!v) throw InputError(where_ + ": '" + std::string(key) + "' is missing");
    return *v;
  }
  std::string Where(std::string_view key) const { return where_ + ": '" + std::string(key) + "'"; }

  // Non-negative JSON integers may be stored unsigned, so those are compared as uint64 against
  // `high`; a value such as 2^64-1 is rejected instead of wrapping when read as int64. Numbers
  // with a fraction, and also 3.0, fail the whole-number check.
  std::int64_t Integer(std::string_view key, std::int64_t low, std::int64_t high) const {
    const Parsed& v = Need(key);
    if (!v.is_number_integer()) throw InputError(Where(key) + " must be a whole number");
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                                             : v.get<std::int64_t>() >= low && v.get<std::int64_t>() <= high;
    if (!fits)
      throw InputError(Where(key) + " is out of range (" + std::to_string(low) + " to " +
                       std::to_string(high) + ")");
    return v.get<std::int64_t>();
  }
  // A text of at most kMaxConfigurationText bytes; "" when optional and
  // missing.
  std::string Text(std::string_view key, bool required = true) const {
    // A required key that is missing throws from Need; an optional one gives "". A key present
    // with JSON null still throws, because it is not a string.
    const Parsed* v = required ? &Need(key) : Get(key);
    if (!v) return {};
    if (!v->is_string()) throw InputError(Where(key) + " must be a text");
    const auto& s = v->get_ref<const std::string&>();
    if (s.size() > kMaxConfigurationText)
      throw InputError(Where(key) + " is longer than " + std::to_string(kMaxConfigurationText) + " bytes");
    return s;
  }

 private:
  const Parsed& j_;
  std::string where_;
};

// A value in the tagged form, of a kind the variable's type takes.
Tagged EntryValue(const Parsed& v, const std::string& name, const WireType& type) {
  // An empty value is returned without further checks, so it fits any type. Booleans are never
  // accepted. Text types need a Text tag, Date takes any non-boolean kind, and every other type
  // needs a number; an F64 must also be finite.
  if (!v.is_null() && !v.is_object())
    throw InputError("parameter " + name +
                     ": the value must be a tagged value ({\"u8\": 3}, {\"text\": \"...\"}) or null");
  const Tagged value = TaggedFromJson(name, v);
  if (value.empty()) return value;
  if (value.kind() == TagKind::F64 && !std::isfinite(value.f64()))
    throw InputError("parameter " + name + ": the number is beyond what a 64-bit float holds");
  if (value.kind() == TagKind::Text && value.text().size() > kMaxConfigurationText)
    throw InputError("parameter " + name + ": the text is longer than " +
                     std::to_string(kMaxConfigurationText) + " bytes");
  const bool text = IsTextType(type.code);
  const bool date = type.code == TypeCode::Date;
  if (value.kind() == TagKind::Bool || (text && !(value.kind() == TagKind::Text)) ||
      (!text && !date && !value.is_number()))
    throw InputError("parameter " + name + ": " + (text ? "a text" : "a number") + " is expected, not " +
                     OneLine(TaggedJson(value)));
  return value;
}

}  // namespace

// Linear search; the first entry with the name wins.
const ConfigurationEntry* Configuration::Find(std::string_view name) const {
  for (const auto& e : parameters) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Failures in computing the menu become RequestFailed, and the reference dynamic_cast throws
// std::bad_cast if the record is not a Menu. A menu without items gives an empty list. Only
// entries whose reference resolves to a Variable are kept, in menu order.
std::vector<std::string> UploadSet(Session& session) {
  Outcome o = session.Compute(session.Find(kUploadMenu));
  if (o.error) throw RequestFailed(o.operation, *o.error);
  std::vector<std::string> names;
  const auto& menu = dynamic_cast<const Menu&>(*o.record);
  if (!menu.state().items || !*menu.state().items) return names;
  for (const auto& entry : (*menu.state().items)->entries()) {
    const auto& ref = entry->state().ref;
    if (ref && *ref && (*ref)->kind() == ItemKind::Variable) names.push_back((*ref)->name());
  }
  return names;
}

// Built once, on the first call.
const std::vector<std::string>& IdentityVariables() {
  static const std::vector<std::string> names{std::string(kManufacturer), std::string(kDeviceType),
                                              std::string(kRevision), std::string(kDeviceId),
                                              std::string(kTag)};
  return names;
}

// The expanded device type joins the low byte of the manufacturer with the low byte of the device
// type: 0x26 and 0x0A give 0x260A. The tag is taken only when its value is text.
DeviceIdentity IdentityOf(Descriptions& descriptions, const Values& values, std::string_view lang) {
  DeviceIdentity id;
  id.manufacturer = Whole(values, kManufacturer);
  id.manufacturer_name = ValueText(*descriptions.VariableRecord(kManufacturerTable),
                                   Tagged::I32(static_cast<std::int32_t>(id.manufacturer)), lang);
  id.expanded_device_type = ((id.manufacturer & 0xFF) << 8) | (Whole(values, kDeviceType) & 0xFF);
  id.device_revision = Whole(values, kRevision);
  id.device_id = Whole(values, kDeviceId);
  auto tag = values.find(kTag);
  if (tag != values.end() && tag->second.kind() == TagKind::Text) id.tag = tag->second.text();
  return id;
}

// The inverse of IdentityOf: only the low byte of the expanded type is stored, so 0x260A stores
// 0x0A. Each number goes in as a 32-bit tagged integer passed through HostValue with the
// variable's type.
void PutIdentity(Descriptions& descriptions, const DeviceIdentity& identity, Values& values) {
  auto put = [&](std::string_view name, std::int64_t v) {
    values[std::string(name)] =
        HostValue(descriptions.TypeOf(name), Tagged::I32(static_cast<std::int32_t>(v)));
  };
  put(kManufacturer, identity.manufacturer);
  put(kDeviceType, identity.expanded_device_type & 0xFF);
  put(kRevision, identity.device_revision);
  put(kDeviceId, identity.device_id);
  values[std::string(kTag)] = Tagged::Text(identity.tag);
}

// The manufacturer name is left out when empty; the expanded type is shown in 4 hex digits and the
// device id in 6.
std::string IdentityText(const DeviceIdentity& id) {
  return "manufacturer " + (id.manufacturer_name.empty() ? std::string() : id.manufacturer_name + " ") + "(" +
         std::to_string(id.manufacturer) + "), expanded device type " +
         hart::HexNumber(id.expanded_device_type, 4) + ", device revision " +
         std::to_string(id.device_revision) + ", device id " + hart::HexNumber(id.device_id, 6) + ", tag " +
         QuoteInput(id.tag);
}

// Compares only the kind of device (manufacturer, expanded type, revision). Device id and tag are
// OtherDevice's concern. Nothing means the kinds match.
std::optional<std::string> IdentityMismatch(const DeviceIdentity& file, const DeviceIdentity& device) {
  if (file.manufacturer == device.manufacturer && file.expanded_device_type == device.expanded_device_type &&
      file.device_revision == device.device_revision)
    return std::nullopt;
  return "the configuration belongs to another kind of device: it was taken from " + IdentityText(file) +
         "; this device is " + IdentityText(device);
}

std::optional<std::string> OtherDevice(const DeviceIdentity& file, const DeviceIdentity& device) {
  if (file.device_id == device.device_id && file.tag == device.tag) return std::nullopt;
  return "the configuration was taken from another device of this kind (device id " +
         hart::HexNumber(file.device_id, 6) + ", tag " + QuoteInput(file.tag) +
         "); this device is device id " + hart::HexNumber(device.device_id, 6) + ", tag " +
         QuoteInput(device.tag);
}

// While the texts are built, the session's values are the given values overlaid with each entry's
// value. The saved values are restored afterwards, also when building throws.
void DescribeEntries(Session& session, Descriptions& descriptions, Configuration& config,
                     const Values& values) {
  Values& current = session.values();
  const Values saved = current;
  current = values;
  for (const auto& e : config.parameters) current[e.name] = e.value;
  try {
    for (auto& e : config.parameters) {
      auto record = descriptions.VariableRecord(e.name);
      e.label = record->state().label ? ReadableText(*record->state().label, config.language) : std::string();
      e.text = ValueText(*record, e.value, config.language);
      e.unit = record->state().constant_unit ? ReadableText(*record->state().constant_unit, config.language)
                                             : std::string();
    }
  } catch (...) {
    current = saved;
    throw;
  }
  current = saved;
}

// A name of the upload set with no entry in `values` gets an empty value. Entries follow the
// upload set's order.
Configuration TakeConfiguration(Session& session, Descriptions& descriptions, const Values& values,
                                std::string_view lang, std::string from,
                                std::chrono::system_clock::time_point when) {
  Configuration config;
  config.language = std::string(lang);
  config.device = IdentityOf(descriptions, values, lang);
  config.description_device = session.kernel_information().DeviceName();
  config.description_version = session.kernel_information().GetLocalVersion();
  config.taken = UtcText(when);
  config.from = std::move(from);
  for (const auto& name : UploadSet(session)) {
    auto it = values.find(name);
    config.parameters.push_back(
        ConfigurationEntry{name, it == values.end() ? Tagged() : it->second, {}, {}, {}});
  }
  DescribeEntries(session, descriptions, config, values);
  return config;
}

// Uses the same keys ParseConfiguration reads back.
Json DeviceJson(const DeviceIdentity& id) {
  Json device = Json::object();
  device["manufacturer"] = id.manufacturer;
  device["manufacturerName"] = id.manufacturer_name;
  device["expandedDeviceType"] = id.expanded_device_type;
  device["deviceRevision"] = id.device_revision;
  device["deviceId"] = id.device_id;
  device["tag"] = id.tag;
  return device;
}

// Laid out by hand: the header objects and each parameter take one line each. With no parameters
// the array is written as "[]". Every key written here is one the parser accepts.
std::string ConfigurationText(const Configuration& c) {
  const Json device = DeviceJson(c.device);
  Json description = Json::object();
  description["device"] = c.description_device;
  description["version"] = c.description_version;
  Json taken = Json::object();
  taken["time"] = c.taken;
  taken["from"] = c.from;

  std::string out = "{\n";
  out += "  \"format\": " + Json(kConfigurationFormat).dump() + ",\n";
  out += "  \"formatVersion\": " + std::to_string(kConfigurationFormatVersion) + ",\n";
  out += "  \"device\": " + OneLine(device) + ",\n";
  out += "  \"description\": " + OneLine(description) + ",\n";
  out += "  \"taken\": " + OneLine(taken) + ",\n";
  out += "  \"language\": " + Json(c.language).dump() + ",\n";
  out += "  \"parameters\": [";
  for (std::size_t i = 0; i < c.parameters.size(); ++i) {
    const auto& e = c.parameters[i];
    Json p = Json::object();
    p["name"] = e.name;
    p["value"] = TaggedJson(e.value);
    p["label"] = e.label;
    p["text"] = e.text;
    p["unit"] = e.unit;
    out += (i ? ",\n    " : "\n    ") + OneLine(p);
  }
  out += c.parameters.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// The lambda keeps a reference to `descriptions`, so the schema must not outlive it.
ConfigurationSchema SchemaOf(Session& session, Descriptions& descriptions) {
  return ConfigurationSchema{UploadSet(session),
                             [&descriptions](std::string_view name) { return descriptions.TypeOf(name); }};
}

Configuration ParseConfiguration(std::string_view text, const ConfigurationSchema& schema) {
  // Size, UTF-8 and depth are checked before parsing, so the parser never sees oversized, badly
  // encoded or deeply nested text.
  if (text.size() > kMaxConfigurationBytes)
    throw InputError("larger than " + std::to_string(kMaxConfigurationBytes) + " bytes: not a configuration");
  if (!ValidUtf8(text)) throw InputError("not UTF-8 text");
  if (Depth(text) > kMaxConfigurationDepth)
    throw InputError("nested deeper than " + std::to_string(kMaxConfigurationDepth) +
                     " levels: not a configuration");
  const Parsed doc = ParseStrictJson<Parsed>(text, kMaxConfigurationDepth);
  if (!doc.is_object()) throw InputError("the top level must be a JSON object");
  // What the document is and its version come first: a later version may
  // have keys this host does not know.
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_string() ||
      format->get_ref<const std::string&>() != kConfigurationFormat)
    throw InputError("not a ddhost configuration (\"format\" must be \"" + std::string(kConfigurationFormat) +
                     "\")");
  auto version = doc.find("formatVersion");
  if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1)
    throw InputError("\"formatVersion\" must be a whole number from 1");
  // An unsigned version is compared as uint64, so a huge number reports "newer" and does not wrap.
  if (version->is_number_unsigned() ? version->get<std::uint64_t>() > kConfigurationFormatVersion
                                    : version->get<std::int64_t>() > kConfigurationFormatVersion)
    throw InputError("format version " + version->dump() + " is newer than this ddhost reads (" +
                     std::to_string(kConfigurationFormatVersion) + ")");

  const Object top(doc, "the configuration",
                   {"format", "formatVersion", "device", "description", "taken", "language", "parameters"});
  Configuration c;
  const Object device(
      top.Need("device"), "\"device\"",
      {"manufacturer", "manufacturerName", "expandedDeviceType", "deviceRevision", "deviceId", "tag"});
  // Ranges follow the field widths: one byte for manufacturer and revision, two for the expanded
  // type, three for the device id.
  c.device.manufacturer = device.Integer("manufacturer", 0, 0xFF);
  c.device.manufacturer_name = device.Text("manufacturerName", false);
  c.device.expanded_device_type = device.Integer("expandedDeviceType", 0, 0xFFFF);
  c.device.device_revision = device.Integer("deviceRevision", 0, 0xFF);
  c.device.device_id = device.Integer("deviceId", 0, 0xFFFFFF);
  c.device.tag = device.Text("tag");
  const Object description(top.Need("description"), "\"description\"", {"device", "version"});
  c.description_device = description.Text("device");
  c.description_version = description.Text("version");
  const Object taken(top.Need("taken"), "\"taken\"", {"time", "from"});
  c.taken = taken.Text("time");
  c.from = taken.Text("from");
  c.language = top.Text("language");
  if (!IsLanguage(c.language))
    throw InputError("\"language\" " + QuoteInput(c.language) + " is none of en de fr it kt");

  const Parsed& parameters = top.Need("parameters");
  if (!parameters.is_array()) throw InputError("\"parameters\" must be a JSON array");
  // Names must belong to the upload set and may appear only once. Parameters of the set that are
  // missing from the file are allowed, and the file's order is kept.
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // Parameters are numbered from 1 in messages.
    const Object p(parameters[i], "parameter " + std::to_string(i + 1),
                   {"name", "value", "label", "text", "unit"});
    ConfigurationEntry e;
    e.name = p.Text("name");
    bool known = false;
    for (const auto& n : schema.upload_set) known = known || n == e.name;
    if (!known) throw InputError(QuoteInput(e.name) + " is not a parameter of the device's upload set");
    if (!seen.insert(e.name).second) throw InputError("parameter " + QuoteInput(e.name) + " is there twice");
    e.value = EntryValue(p.Need("value"), e.name, schema.type_of(e.name));
    e.label = p.Text("label", false);
    e.text = p.Text("text", false);
    e.unit = p.Text("unit", false);
    c.parameters.push_back(std::move(e));
  }
  return c;
}

Configuration ReadConfiguration(const std::string& path, const ConfigurationSchema& schema) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot read the configuration " + QuoteInput(path));
  // Reads at most one byte more than the limit, so an oversized file fails the size check in
  // ParseConfiguration without being read whole; gcount gives the bytes actually read.
  std::string text(kMaxConfigurationBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw InputError("cannot read the configuration " + QuoteInput(path));
  text.resize(static_cast<std::size_t>(in.gcount()));
  try {
    return ParseConfiguration(text, schema);
  } catch (const InputError& e) {
    // Each parse error is prefixed with the quoted path.
    throw InputError("configuration " + QuoteInput(path) + ": " + e.what());
  }
}

// An empty value equals only another empty value. With a fixed wire width, values count as the
// same when they encode to the same bytes. A value that cannot be encoded falls back to SameValue.
bool SameSetting(const WireType& type, const Tagged& a, const Tagged& b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  if (type.width > 0) {
    try {
      return EncodeValue(type, a) == EncodeValue(type, b);
    } catch (const WireError&) {
      // A value the wire does not carry is compared as it is.
    }
  }
  return SameValue(a, b);
}

// First the entries of `a` that differ from, or are missing in, `b`, in a's order; then the
// entries found only in `b`. The label comes from whichever side has the entry.
std::vector<Difference> Compare(const Configuration& a, const Configuration& b,
                                const std::function<WireType(std::string_view)>& type_of) {
  std::vector<Difference> out;
  for (const auto& e : a.parameters) {
    const ConfigurationEntry* other = b.Find(e.name);
    if (other && SameSetting(type_of(e.name), e.value, other->value)) continue;
    out.push_back(Difference{e.name, e.label, e, other ? std::optional(*other) : std::nullopt});
  }
  for (const auto& e : b.parameters) {
    if (!a.Find(e.name)) out.push_back(Difference{e.name, e.label, std::nullopt, e});
  }
  return out;
}

// UTC to the second, in the form year-month-dayThh:mm:ssZ. gmtime_r fills a local struct, so
// concurrent calls do not share state.
std::string UtcText(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace kvx::host
