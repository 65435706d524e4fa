#include "host/operation/info.h"

#include <algorithm>
#include <vector>

#include "hart/bytes.h"
#include "hart/frame.h"
#include "host/core/display_text.h"
#include "host/core/universal.h"
#include "host/link/access.h"
#include "host/link/hart_items.h"

namespace kvx::host {

namespace {

// The universal commands the view reads.
constexpr std::int32_t kReadIdentity = 0, kReadPrimaryValue = 1, kReadCurrent = 2, kReadDynamic = 3,
                       kReadMessage = 12, kReadTag = hart::kReadTagDescriptorDate, kReadStatus = 48;
// The HART standard items the view names.
constexpr std::string_view kCompanyTable = "company_identification_code";
constexpr std::string_view kDynamicVariables = "dynamic_variables";
constexpr std::string_view kDigitalValue = "DIGITAL_VALUE";
constexpr std::int32_t kPrimaryVariable = 1;

using Shown = DeviceInfo::Value;
using Bit = DeviceInfo::Bit;

class Glance {
 public:
  Glance(HartLink& link, const std::optional<std::string>& misfit, const std::string& lang)
      : link_(link), d_(link.descriptions()), misfit_(misfit), lang_(lang) {}

  // Sends a command; the variables its reply brought (the two status items
  // aside), or nothing, with what could not be read and why noted.
  std::optional<std::vector<std::string>> Read(std::int32_t command, std::string_view what) {
    const SendResult r = link_.Send(command);
    return Took(r, what);
  }

  // The primary value: the variable the dynamic variable PV names, read
  // through the command that reads it; on a device the description does
  // not fit, what command 1 (or 3) carries by its universal layout.
  std::optional<Shown> PrimaryValue() {
    constexpr std::string_view what = "primary value";
    if (misfit_) return UniversalPrimaryValue(what);
    const auto name = PrimaryVariable();
    if (!name) return Missing(what, "the description names no primary variable");
    const auto route = FindRoute(d_, *name, Direction::Read);
    if (!route) return Missing(what, "no command of the device reads " + *name);
    if (!Took(SendRoute(link_, *route), what)) return std::nullopt;
    return Show(*name);
  }

  Shown Show(const std::string& name) {
    auto record = d_.VariableRecord(name);
    Shown s;
    s.name = name;
    s.value = Value(name);
    s.label = record->state().label ? ReadableText(*record->state().label, lang_) : name;
    s.text = ValueText(*record, s.value, lang_);
    if (record->state().constant_unit) s.unit = ReadableText(*record->state().constant_unit, lang_);
    return s;
  }

  // Every set bit of a bit-enumerated variable, with the description's
  // label and text (a bit without a text as its mask); with `plain`, which
  // names the byte, the bits as masks: the description's words are not
  // this device's.
  void Bits(const std::string& name, const std::optional<std::string>& plain, std::vector<Bit>& bits) {
    const auto v = Value(name);
    if (!v.is_number()) return;
    const auto set = static_cast<std::int64_t>(v.as_double());
    auto record = d_.VariableRecord(name);
    std::string label = record->state().label ? ReadableText(*record->state().label, lang_) : name;
    if (plain) label = *plain;
    for (std::int32_t mask = 0x80; mask != 0; mask >>= 1) {
      if ((set & mask) == 0) continue;
      Bit b{.name = name,
            .label = label,
            .mask = mask,
            .text = hart::HexNumber(static_cast<std::uint32_t>(mask), 2)};
      for (const auto& [m, entry] : record->type()->state().bit_enums) {
        if (!plain && m == mask && entry->state().description)
          b.text = ReadableText(*entry->state().description, lang_);
      }
      bits.push_back(std::move(b));
    }
  }

  // The manufacturer's name: the description's company table, else the
  // HART manufacturer table, else the code in hex.
  std::string Manufacturer(std::uint32_t code) {
    if (auto text = EntryText(kCompanyTable, code)) return *text;
    return hart::ManufacturerText(code);
  }
  std::optional<std::string> EntryText(std::string_view variable, std::int64_t code) {
    if (!link_.session().Find(std::string(variable))) return std::nullopt;
    const auto record = d_.VariableRecord(variable);
    for (const auto& [value, entry] : record->type()->state().enums) {
      if (value == code && entry->state().description)
        return ReadableText(*entry->state().description, lang_);
    }
    return std::nullopt;
  }

  // Command 1 (unit code, value), else command 3 (loop current, then the
  // same): the unit in the words of the description's unit table, which is
  // HART's, else as its code.
  std::optional<Shown> UniversalPrimaryValue(std::string_view what) {
    constexpr std::size_t kUnitAndValue = 5, kCurrent = 4;
    std::optional<std::vector<std::uint8_t>> data;
    for (auto [command, skip] :
         {std::pair{kReadPrimaryValue, std::size_t{0}}, std::pair{kReadDynamic, kCurrent}}) {
      // By the universal layout: the description need not describe them.
      const SendResult r = link_.ReadUniversal(static_cast<std::uint8_t>(command));
      const bool read = r.answered() && !Refused(r);
      if (read) data = LastReplyData(link_);
      if (data && data->size() >= skip + kUnitAndValue) {
        data->erase(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(skip));
        break;
      }
      data.reset();
      if (command == kReadDynamic) {
        if (read) return Missing(what, std::string(kNotSent));
        status_ = Worse(status_, TroubleOf(r));
        return Missing(what, WhyNot(r));
      }
    }
    const std::uint8_t unit = (*data)[0];
    const float value = hart::GetFloat(std::span(*data).subspan<1, 4>());
    Shown s;
    s.name = "PV";
    s.label = "primary variable";
    s.value = Tagged::F64(hart::FloatAsDouble(value));
    s.text = FormatNumber(s.value.f64(), "%g", false);
    std::optional<std::string> words;
    if (auto units = PrimaryVariable("DIGITAL_UNITS")) words = EntryText(*units, unit);
    s.unit = words ? *words : "unit code " + std::to_string(unit);
    return s;
  }

  Trouble status() const { return status_; }
  const std::optional<std::string>& misfit() const { return misfit_; }
  // What could not be read, and why, in the order of the reads.
  const std::vector<std::pair<std::string, std::string>>& unread() const { return unread_; }
  // Why `what` could not be read, if it could not.
  std::optional<std::string> Why(std::string_view what) const {
    for (const auto& [w, why] : unread_) {
      if (w == what) return why;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::vector<std::string>> Took(const SendResult& r, std::string_view what) {
    if (!r.answered() || Refused(r)) {
      // A request the description cannot build was never sent.
      if (!r.not_built) status_ = Worse(status_, TroubleOf(r));
      unread_.emplace_back(what, WhyNot(r));
      return std::nullopt;
    }
    std::vector<std::string> brought;
    for (const auto& name : r.updated) {
      if (name != kResponseCode && name != kDeviceStatus) brought.push_back(name);
    }
    return brought;
  }
  // Why a send read nothing.
  static std::string WhyNot(const SendResult& r) {
    if (!r.answered()) return r.failure;
    return r.gave_up.empty() ? "response code " + std::to_string(r.response_code) : r.gave_up;
  }
  std::nullopt_t Missing(std::string_view what, const std::string& why) {
    unread_.emplace_back(what, why);
    return std::nullopt;
  }
  Tagged Value(const std::string& name) {
    const auto it = link_.session().values().find(name);
    return it == link_.session().values().end() ? Tagged() : it->second;
  }
  // The variable of a member of the dynamic variable PV (its value, its unit).
  std::optional<std::string> PrimaryVariable(std::string_view wanted = kDigitalValue) {
    Session& s = link_.session();
    if (!s.Find(std::string(kDynamicVariables))) return std::nullopt;
    auto array = s.kernel().RuntimeArray(kDynamicVariables);
    if (!array->state().elements || !*array->state().elements) return std::nullopt;
    for (const auto& e : (*array->state().elements)->entries()) {
      const auto& ref = e->state().ref;
      if (e->state().index != kPrimaryVariable || !ref || !*ref || (*ref)->kind() != ItemKind::Collection)
        continue;
      auto collection = s.kernel().RuntimeCollection((*ref)->name());
      if (!collection->state().members || !*collection->state().members) return std::nullopt;
      for (const auto& m : (*collection->state().members)->entries()) {
        const auto& member = m->state();
        if (member.name == wanted && member.ref && *member.ref && (*member.ref)->kind() == ItemKind::Variable)
          return (*member.ref)->name();
      }
    }
    return std::nullopt;
  }

  HartLink& link_;
  Descriptions& d_;
  const std::optional<std::string>& misfit_;
  std::string lang_;
  Trouble status_ = Trouble::None;
  std::vector<std::pair<std::string, std::string>> unread_;
};

Json ShownJson(const std::optional<Shown>& s) {
  if (!s) return nullptr;
  Json j = Json::object();
  j["name"] = s->name;
  j["label"] = s->label;
  j["value"] = TaggedJson(s->value);
  j["text"] = s->text;
  j["unit"] = s->unit.empty() ? Json(nullptr) : Json(s->unit);
  return j;
}

}  // namespace

std::optional<std::string> DeviceInfo::Why(std::string_view what) const {
  for (const auto& [w, why] : unread) {
    if (w == what) return why;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> LastReplyData(const HartLink& link) {
  constexpr std::size_t kStatusBytes = 2;
  if (link.exchanges().empty()) return std::nullopt;
  auto data = FrameData(link.exchanges().back().reply);
  if (!data || data->size() < kStatusBytes) return std::nullopt;
  data->erase(data->begin(), data->begin() + kStatusBytes);
  return data;
}

DeviceInfo ReadInfo(HartLink& link, DeviceConnection& device, const std::string& lang) {
  Glance g(link, device.misfit(), lang);
  const std::optional<std::uint8_t> address = device.polling_address();
  // Identity: by the universal layout of the reply to command 0.
  std::optional<hart::DeviceIdentity> id;
  if (g.Read(kReadIdentity, "identity")) {
    const auto data = LastReplyData(link);
    id = data ? hart::ParseIdentity(*data) : std::nullopt;
  }
  std::vector<Shown> texts;  // tag, descriptor, date, message
  for (auto [command, what] : {std::pair{kReadTag, "tag"}, std::pair{kReadMessage, "message"}}) {
    if (auto brought = g.Read(command, what)) {
      for (const auto& name : *brought) texts.push_back(g.Show(name));
    }
  }
  // Command 2 brings the loop current, then the percent of range.
  std::optional<Shown> current, percent;
  if (auto brought = g.Read(kReadCurrent, "loop current")) {
    if (brought->size() >= 1) current = g.Show((*brought)[0]);
    if (brought->size() >= 2) percent = g.Show((*brought)[1]);
  }
  const std::optional<Shown> pv = g.PrimaryValue();
  // The additional status last: its device status is the newest.
  std::vector<Bit> bits;
  const auto more = g.Read(kReadStatus, "status");
  g.Bits(std::string(kDeviceStatus), std::nullopt, bits);
  for (std::size_t i = 0; more && i < more->size(); ++i) {
    const auto plain =
        g.misfit() ? std::optional("additional status byte " + std::to_string(i)) : std::nullopt;
    g.Bits((*more)[i], plain, bits);
  }

  const std::string manufacturer = id ? g.Manufacturer(id->manufacturer) : std::string();
  const std::optional<std::string> model =
      id && !g.misfit() ? g.EntryText(kDeviceType, id->expanded_device_type & 0xFF) : std::nullopt;
  DeviceInfo info;
  info.device = device.name();
  info.polling_address = address;
  info.misfit = g.misfit();
  info.id = id;
  info.manufacturer = manufacturer;
  info.model = model;
  info.texts = std::move(texts);
  info.current = std::move(current);
  info.percent = std::move(percent);
  info.pv = pv;
  info.bits = std::move(bits);
  info.unread = g.unread();
  info.trouble = g.status();
  return info;
}

Json InfoJson(const DeviceInfo& info) {
  const auto& id = info.id;
  Json doc = Json::object();
  doc["device"] = info.device;
  doc["pollingAddress"] = info.polling_address ? Json(*info.polling_address) : Json(nullptr);
  doc["descriptionFits"] = !info.misfit;
  doc["misfit"] = info.misfit ? Json(*info.misfit) : Json(nullptr);
  Json identity = nullptr;
  if (id) {
    identity = Json::object();
    identity["manufacturerId"] = id->manufacturer;
    identity["manufacturer"] = info.manufacturer;
    identity["model"] = info.model ? Json(*info.model) : Json(nullptr);
    identity["expandedDeviceType"] = id->expanded_device_type;
    identity["deviceRevision"] = id->device_revision;
    identity["deviceId"] = id->device_id;
    identity["universalRevision"] = id->universal_revision;
    identity["softwareRevision"] = id->software_revision;
    identity["hardwareRevision"] = id->hardware_revision;
  }
  doc["identity"] = std::move(identity);
  Json values = Json::object();
  for (const auto& s : info.texts) values[s.name] = ShownJson(s);
  doc["texts"] = std::move(values);
  doc["primaryValue"] = ShownJson(info.pv);
  doc["loopCurrent"] = ShownJson(info.current);
  doc["percentOfRange"] = ShownJson(info.percent);
  Json status = Json::array();
  for (const auto& b : info.bits)
    status.push_back({{"name", b.name}, {"label", b.label}, {"mask", b.mask}, {"text", b.text}});
  doc["status"] = std::move(status);
  Json unread = Json::array();
  for (const auto& [what, why] : info.unread) unread.push_back(what + " not read: " + why);
  doc["errors"] = std::move(unread);
  return doc;
}

}  // namespace kvx::host
