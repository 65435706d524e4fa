#include "device/device.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "hart/frame.h"
#include "host/core/values.h"

namespace kvx::device {

using namespace host;

namespace {

// Response codes the device gives.
constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kInvalidSelection = 2;
constexpr std::uint8_t kTooHigh = 3;
constexpr std::uint8_t kTooLow = 4;
constexpr std::uint8_t kTooFewBytes = 5;
constexpr std::uint8_t kSpecificError = 6;  // "INVALID VALUE SELECTION" in the indexed access
constexpr std::uint8_t kWriteProtected = 7;
constexpr std::uint8_t kNotImplemented = 64;

// Device status bits the device itself keeps.
constexpr std::uint8_t kConfigurationChanged = 0x40;

// Parameters that start an action in the device and read back 0 once it
// has run: the totalizer reset (which clears the totals), the display
// test, the restart and the block reset.
constexpr std::string_view kOneShot[] = {"TOTRST", "HMITST", "SUPERVISIONRST",
                                         "SUPERVISIONRSTFCTBLOCKFAILURE"};

// Pairs of variables that hold the same setting: a HART item and the
// communication block parameter.
constexpr std::pair<std::string_view, std::string_view> kMirrored[] = {
    {"tag", "COMMHARTTAGNAME"},
    {"descriptor", "COMMHARTTAGDESCRIPTION"},
    {"polling_address", "COMMHARTBUSADDRESS"},
};

constexpr std::string_view kSubIndex = "varSubIdx";
constexpr std::string_view kAccessCode = "HMIACCESSCODE";
constexpr std::string_view kAccessLevel = "HMISTATELOCKING";
constexpr std::string_view kCustomerCode = "HMIPRIVATECODE";
constexpr std::int32_t kLocked = 0, kCustomer = 1, kService = 2, kAdministrator = 3;

// The unit selectors and the size of each of their units in SI units:
// volume flow in m³/s (4 x the volume code + the time base), volume in m³,
// length in m.
constexpr double kVolumes[] = {
    1e-6,              // cm³
    1e-3,              // dm³
    1.0,               // m³
    1e-6,              // ml
    1e-3,              // l
    0.1,               // hl
    1e3,               // Ml
    1e-6,              // cc
    1233.48183754752,  // acre-foot
    0.028316846592,    // ft³
    2.95735295625e-5,  // US fluid ounce
    3.785411784e-3,    // US gallon
    3785.411784,       // US million gallons
    0.119240471196,    // US barrel, normal fluids (31.5 US gal)
    0.117347765304,    // US barrel, beer (31 US gal)
    0.158987294928,    // US barrel, petrochemicals (42 US gal)
    0.20819764812,     // US barrel, tank (55 US gal)
    4.54609e-3,        // imperial gallon
    4546.09,           // imperial million gallons
    0.16365924,        // imperial barrel, beer (36 imp gal)
    0.1589767673,      // imperial barrel, petrochemicals (34.97 imp gal)
};
constexpr double kTimeBases[] = {1.0, 60.0, 3600.0, 86400.0};  // s, min, h, d
constexpr double kLengths[] = {1e-3, 0.0254};                  // mm, in

bool NumericallyEqual(const Tagged& a, double b) {
  return (a.is_number() || a.empty()) && a.as_double() == b;
}

}  // namespace

std::optional<double> UnitSize(std::string_view selector, double code) {
  if (code < 0 || code != std::floor(code)) return std::nullopt;
  const auto c = static_cast<std::size_t>(code);
  constexpr std::size_t kVolumeCount = std::size(kVolumes);
  if (selector == "SYSUNITVOLFLOW" && c < 4 * kVolumeCount) return kVolumes[c / 4] / kTimeBases[c % 4];
  if (selector == "SYSUNITVOL" && c < kVolumeCount) return kVolumes[c];
  if (selector == "SYSUNITNOMINALDIAMETER" && c < std::size(kLengths)) return kLengths[c];
  return std::nullopt;
}

struct Device::Matched {
  std::string name{};
  std::int32_t number = 0;
  Ptr<Command> record{};  // computed with the index values of the request
  Ptr<Transaction> transaction{};
  WireItems items{};
  std::vector<ItemValue> values{};

  bool Allows(std::uint8_t code) const { return Descriptions::FindResponseCode(*record, code) != nullptr; }
  // The first of the codes that the command allows (the last one otherwise).
  std::uint8_t First(std::initializer_list<std::uint8_t> codes) const {
    for (auto c : codes) {
      if (Allows(c)) return c;
    }
    return *(codes.end() - 1);
  }
  bool Indexed() const {
    for (const auto& item : items) {
      if (item.is_index) return true;
    }
    return false;
  }
};

bool IsDeviceSetting(std::string_view name) {
  for (const auto& s : kDeviceSettings) {
    if (s.name == name) return true;
  }
  return false;
}

Values TakeDeviceSettings(Values& state) {
  Values settings;
  for (const auto& s : kDeviceSettings) {
    if (auto it = state.find(s.name); it != state.end()) {
      settings.insert(state.extract(it));
    }
  }
  return settings;
}

Device::Device(Session& session, Values state, const Values& settings)
    : values_(std::move(state)),
      kernel_(session.factory().journal(), session.factory(), session.component_model(), values_),
      descriptions_(session, kernel_) {
  kernel_.Attach(&session.model());
  for (const auto& s : kDeviceSettings) settings_[std::string(s.name)] = Tagged::I32(s.factory);
  for (const auto& [name, value] : settings) {
    if (!IsDeviceSetting(name))
      throw InputError(host::QuoteInput(name) + " is not a setting of the simulated device");
    if (value.kind() != TagKind::I32 && value.kind() != TagKind::Byte && value.kind() != TagKind::I16)
      throw InputError("device setting " + name + " must be an integer");
    settings_[name] = value;
  }
  // Every value must travel in its variable's type.
  for (auto& [name, value] : values_) {
    if (!session.component_model().items()->Find(name, ItemKind::Variable))
      throw InputError("device state: no variable named " + host::QuoteInput(name));
    const WireType type = descriptions_.TypeOf(name);
    if (type.width == 0) continue;
    try {
      (void)EncodeValue(type, value);
    } catch (const WireError& e) {
      throw InputError("device state: " + name + ": " + e.what());
    }
    value = HostValue(type, value);
  }
  measured_ = Number("MEASVARVOLFLOW");
  Derive();
}

hart::Address Device::address() const {
  auto n = [&](std::string_view name) { return static_cast<std::uint32_t>(Number(name)); };
  return hart::LongAddress(n("manufacturer_id"), n("device_type"), n("device_id"));
}

std::int32_t Device::Setting(std::string_view name) const {
  auto it = settings_.find(name);
  return it == settings_.end() ? 0 : static_cast<std::int32_t>(it->second.as_double());
}

double Device::Number(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? 0.0 : it->second.as_double();
}

void Device::Set(std::string_view name, const Tagged& value) {
  values_[std::string(name)] = value;
  if (name == "MEASVARVOLFLOW") measured_ = value.as_double();
  Derive();
}

std::uint8_t Device::Status() const {
  auto status = static_cast<std::uint8_t>(static_cast<std::uint32_t>(Number("device_status")) & 0xFF);
  for (int i = 0; i <= 24; ++i) {
    if (Number("xmtr_specific_status_" + std::to_string(i)) != 0) status |= hart::kMoreStatusAvailable;
  }
  return status;
}

std::optional<std::vector<std::uint8_t>> Device::Handle(std::span<const std::uint8_t> bytes) {
  Advance();
  auto decoded = hart::Decode(bytes);
  if (!decoded.frame || decoded.frame->kind != hart::FrameKind::Request) return std::nullopt;
  const hart::Frame& request = *decoded.frame;
  const bool is_short = request.form == hart::AddressForm::Short;
  const hart::Address own =
      is_short ? hart::ShortAddress(static_cast<std::uint8_t>(WholePart(Number("polling_address"))))
               : address();
  const bool broadcast = !is_short && hart::IsBroadcast(request.address) &&
                         request.command == hart::kReadUniqueIdentifierWithTag;
  // A short address reaches the device with command 0 only.
  if (is_short && request.command != hart::kReadUniqueIdentifier) return std::nullopt;
  if (!hart::SameDevice(request.address, own) && !broadcast) return std::nullopt;
  Answer answer = Dispatch(request);
  if (answer.silent) return std::nullopt;
  hart::Frame reply;
  reply.kind = hart::FrameKind::Reply;
  reply.form = request.form;
  reply.address = own;
  reply.address[0] = static_cast<std::uint8_t>((own[0] & ~hart::kPrimaryMaster) |
                                               (request.address[0] & hart::kPrimaryMaster));
  reply.command = request.command;
  reply.data = {answer.response_code, Status()};
  reply.data.insert(reply.data.end(), answer.data.begin(), answer.data.end());
  return hart::Encode(reply);
}

Device::Answer Device::Dispatch(const hart::Frame& request) {
  static constexpr std::pair<std::uint8_t, Handler> kHandlers[] = {
      {0, &Device::Read},         {2, &Device::Read},   {6, &Device::Write},
      {11, &Device::ReadWithTag}, {12, &Device::Read},  {13, &Device::Read},
      {15, &Device::Read},        {16, &Device::Read},  {17, &Device::Write},
      {18, &Device::Write},       {19, &Device::Write}, {38, &Device::ResetConfigurationChanged},
      {48, &Device::Read},        {174, &Device::Read}, {175, &Device::Write},
  };
  Handler handler = nullptr;
  for (const auto& [number, h] : kHandlers) {
    if (number == request.command) handler = h;
  }
  if (auto answer = Universal(request)) return *answer;
  auto name = descriptions_.CommandName(request.command);
  if (!handler || !name) return Answer{.response_code = kNotImplemented};
  auto matched = Match(*name, request.data);
  if (const auto* refused = std::get_if<std::uint8_t>(&matched)) return Answer{.response_code = *refused};
  return (this->*handler)(std::get<Matched>(matched));
}

std::variant<Device::Matched, std::uint8_t> Device::Match(const std::string& command,
                                                          std::span<const std::uint8_t> data) {
  auto type_of = [this](std::string_view v) { return descriptions_.TypeOf(v); };
  Ptr<Command> record = descriptions_.CommandRecord(command);
  Matched probe{.name = command, .number = record->state().number.value_or(-1), .record = record};
  bool too_few = false;
  for (const auto& t : record->transactions()->entries()) {
    const std::int32_t number = t->state().number.value_or(0);
    const auto& list = t->state().request;
    if (!list || !*list) continue;
    // The leading index and constant items come first: the index values
    // decide which element the other items name.
    WireItems lead;
    for (const auto& item : (*list)->entries()) {
      const auto& s = item->state();
      const bool constant = s.kind.value_or(DataItemKind::Reference) == DataItemKind::Constant;
      if (!constant && !s.is_index) break;
      WireItem w;
      if (constant) {
        w = ConstantItem(s.constant);
      } else {
        if (!s.ref || !*s.ref) break;
        w.name = (*s.ref)->name();
        w.type = type_of(w.name);
        w.is_index = true;
      }
      lead.push_back(std::move(w));
    }
    std::vector<ItemValue> lead_values;
    try {
      lead_values = DecodeItems(lead, data);
    } catch (const WireError&) {
      // Too few bytes, or a constant (the sub-index) of another transaction.
      std::size_t needed = 0;
      for (const auto& w : lead) needed += w.constant ? 1 : w.type.width;
      if (data.size() < needed) too_few = true;
      continue;
    }
    // The index goes into its index variable; the constant that follows it
    // is the sub-index, which replies echo in varSubIdx.
    bool indexed = false;
    for (const auto& v : lead_values) {
      if (!lead[v.item].constant) {
        values_[lead[v.item].name] = v.value;
        indexed = true;
      } else if (indexed) {
        values_[std::string(kSubIndex)] = v.value;
      }
    }
    Matched m{.name = command, .number = probe.number};
    m.record = lead.empty() ? record : descriptions_.CommandRecord(command);
    m.transaction = Descriptions::FindTransaction(*m.record, number);
    if (!m.transaction || !m.transaction->state().request || !*m.transaction->state().request) continue;
    try {
      m.items = ItemsOf(**m.transaction->state().request, type_of);
    } catch (const WireError&) {
      return m.First({kInvalidSelection, kSpecificError});  // the index selects no parameter
    }
    try {
      m.values = DecodeItems(m.items, data);
    } catch (const WireError&) {
      return m.First({kTooFewBytes, kSpecificError});
    }
    return m;
  }
  if (too_few) return probe.First({kTooFewBytes, kSpecificError});
  return probe.First({kInvalidSelection, kSpecificError});
}

Device::Answer Device::Refuse(const Matched&, std::uint8_t response_code) const {
  return Answer{.response_code = response_code};
}

Device::Answer Device::Reply(const Matched& m, std::uint8_t response_code) {
  const auto& list = m.transaction->state().reply;
  if (!list || !*list) return Answer{.response_code = response_code};
  WireItems items;
  try {
    items = ItemsOf(**list, [this](std::string_view v) { return descriptions_.TypeOf(v); });
  } catch (const WireError&) {
    return Refuse(m, m.First({kInvalidSelection, kSpecificError}));
  }
  const std::uint8_t status = Status();
  std::vector<std::uint8_t> data;
  try {
    data = EncodeItems(items, [&](std::string_view name) -> Tagged {
      if (name == "response_code") return Tagged::Byte(response_code);
      if (name == "device_status") return Tagged::Byte(status);
      auto it = values_.find(name);
      return it == values_.end() ? Tagged() : it->second;
    });
  } catch (const WireError&) {
    return Refuse(m, m.First({kSpecificError}));
  }
  // The two status items lead every reply; the frame carries them itself.
  constexpr std::size_t kStatusBytes = 2;
  if (data.size() < kStatusBytes) return Answer{.response_code = response_code};
  return Answer{.response_code = response_code, .data = {data.begin() + kStatusBytes, data.end()}};
}

Device::Answer Device::Read(const Matched& m) { return Reply(m, kSuccess); }

Device::Answer Device::ReadWithTag(const Matched& m) {
  for (const auto& v : m.values) {
    if (m.items[v.item].name != "tag") continue;
    auto own = values_.find("tag");
    const std::string mine =
        own == values_.end() || own->second.kind() != TagKind::Text ? "" : own->second.text();
    // Packed texts compare as they travel: upper case, trailing blanks off.
    auto packed = [](const std::string& t) { return hart::UnpackAscii(*hart::PackAscii(t, 8)); };
    if (v.value.kind() != TagKind::Text || !hart::Packable(mine) || mine.size() > 8 ||
        packed(mine) != v.value.text()) {
      return Answer{.silent = true};
    }
  }
  return Reply(m, kSuccess);
}

Device::Answer Device::ResetConfigurationChanged(const Matched& m) {
  if (Number("write_protect") == 1 && m.Allows(kWriteProtected)) return Refuse(m, kWriteProtected);
  const auto status = static_cast<std::uint32_t>(Number("device_status"));
  values_["device_status"] = Tagged::Byte(static_cast<std::uint8_t>(status & ~kConfigurationChanged & 0xFF));
  ++changes_;
  return Reply(m, kSuccess);
}

std::optional<std::uint8_t> Device::Check(const Matched& m, const std::string& name, const Tagged& value) {
  Ptr<Variable> record = descriptions_.VariableRecord(name);
  const auto& handling = record->state().handling;
  if (handling && !(*handling)[kvx::Handling::Write]) return m.First({kWriteProtected, kSpecificError});
  if (m.Indexed() && Number(kAccessLevel) == kLocked && name != kAccessCode)
    return m.First({kWriteProtected, kSpecificError});
  const auto& type = record->type()->state();
  const std::int32_t code = type.code.value_or(-1);
  if (code == TypeCode::Enumerated) {
    for (const auto& [v, entry] : type.enums) {
      if (NumericallyEqual(value, v)) return std::nullopt;
    }
    return m.First({kSpecificError, kInvalidSelection});
  }
  if (code == TypeCode::BitEnumerated) {
    std::int64_t known = 0;
    for (const auto& [mask, entry] : type.bit_enums) known |= mask;
    const auto bits = static_cast<std::int64_t>(value.as_double());
    if ((bits & ~known) != 0) return m.First({kSpecificError, kInvalidSelection});
    return std::nullopt;
  }
  if (!value.is_number()) return std::nullopt;
  const double v = value.as_double();
  if (!std::isfinite(v)) return m.First({kSpecificError, kInvalidSelection});
  if (auto max = type.max.find(0); max != type.max.end() && v > max->second.as_double())
    return m.First({kTooHigh, kInvalidSelection, kSpecificError});
  if (auto min = type.min.find(0); min != type.min.end() && v < min->second.as_double())
    return m.First({kTooLow, kInvalidSelection, kSpecificError});
  return std::nullopt;
}

void Device::Apply(const std::string& name, const Tagged& value) {
  ++changes_;
  values_[name] = HostValue(descriptions_.TypeOf(name), value);
  for (const auto& [a, b] : kMirrored) {
    const std::string_view other = name == a ? b : name == b ? a : std::string_view();
    if (other.empty()) continue;
    Tagged copy = value;
    if (copy.kind() == TagKind::Text) {
      std::string text = copy.text();
      for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      copy = Tagged::Text(text);
    }
    values_[std::string(other)] = HostValue(descriptions_.TypeOf(other), copy);
  }
  if (name == kAccessCode) {
    const auto entered = static_cast<std::int32_t>(std::lround(value.as_double()));
    std::int32_t level = kLocked;
    if (entered == Setting("sim_administrator_code")) {
      level = kAdministrator;
    } else if (entered == Setting("sim_service_code")) {
      level = kService;
    } else if (entered == static_cast<std::int32_t>(std::lround(Number(kCustomerCode)))) {
      level = kCustomer;
    }
    values_[std::string(kAccessLevel)] = Tagged::Byte(static_cast<std::uint8_t>(level));
  }
  for (auto one_shot : kOneShot) {
    if (name != one_shot) continue;
    if (name == "TOTRST" && value.as_double() != 0) {
      values_["TOTSUM"] = Tagged::F64(0);
      values_["TOTOVERFLOW"] = Tagged::F64(0);
    }
    values_[name] = Tagged::Byte(0);
  }
}

Device::Answer Device::Write(const Matched& m) {
  if (Number("write_protect") == 1) return Refuse(m, m.First({kWriteProtected, kSpecificError}));
  std::vector<const ItemValue*> written;
  for (const auto& v : m.values) {
    const WireItem& item = m.items[v.item];
    if (item.name.empty() || item.is_info || item.is_index) continue;
    if (auto refused = Check(m, item.name, v.value)) return Refuse(m, *refused);
    written.push_back(&v);
  }
  bool configuration = false;
  for (const auto* v : written) {
    const std::string& name = m.items[v->item].name;
    const auto old_size = UnitSize(name, Number(name));
    const auto new_size = UnitSize(name, v->value.as_double());
    // A unit selector: the values held in its unit keep their quantity.
    std::map<std::string, std::string> units;
    if (old_size && new_size && *old_size != *new_size) units = Units();
    Apply(name, v->value);
    if (!units.empty()) Convert(units, *old_size / *new_size);
    if (name != kAccessCode) configuration = true;
  }
  if (configuration) {
    const auto status = static_cast<std::uint32_t>(Number("device_status"));
    values_["device_status"] =
        Tagged::Byte(static_cast<std::uint8_t>((status | kConfigurationChanged) & 0xFF));
  }
  Derive();
  return Reply(m, kSuccess);
}

std::map<std::string, std::string> Device::Units() {
  std::map<std::string, std::string> units;
  for (const auto& item : descriptions_.session().items()) {
    if (item->ref()->kind() != ItemKind::Variable) continue;
    auto record = descriptions_.VariableRecord(item->name());
    if (record->state().constant_unit) units.emplace(item->name(), *record->state().constant_unit);
  }
  return units;
}

void Device::Convert(const std::map<std::string, std::string>& before, double factor) {
  // The values whose unit text changed with the selector are held in its unit.
  const auto after = Units();
  for (const auto& [name, unit] : before) {
    auto now = after.find(name);
    if (now == after.end() || now->second == unit) continue;
    auto value = values_.find(name);
    if (value == values_.end() || value->second.kind() != TagKind::F64) continue;
    value->second = HostValue(descriptions_.TypeOf(name), Tagged::F64(value->second.as_double() * factor));
    if (name == "MEASVARVOLFLOW") measured_ *= factor;  // the flow apart from a simulated one, too
  }
}

void Device::Derive() {
  auto set = [&](std::string_view name, double v) {
    values_[std::string(name)] = HostValue(descriptions_.TypeOf(name), Tagged::F64(v));
  };
  // The helper values, as the pre-edit methods derive them on the host's
  // side, so that the enumerations the device checks against are the ones
  // the host offers.
  const bool pulse_freq_fitted = Number("HWBLOCKTABLEENTRY2") == 68;
  const bool status_output_fitted = Number("HWBLOCKTABLEENTRY3") == 72;
  const double mode = Number("PULSEFREQOUTPOPERATIONMODE");
  set("is_PulseOutpCalibration", Number("HMIPULSEOUTPCALIBRATION"));
  if (pulse_freq_fitted) set("is_PulseOpMode", mode);
  bool symmetric = false;
  if (status_output_fitted && Number("STATERELOUTPASSIGN") == 8) {
    const auto on = static_cast<float>(Number("STATERELOUTPVALON"));
    const auto off = static_cast<float>(Number("STATERELOUTPVALOFF"));
    symmetric = (on <= 0 && off <= 0) || (on >= 0 && off >= 0);
  }
  set("is_RelSymmetry", symmetric ? 1 : 0);
  set("is_PulseAssign", pulse_freq_fitted && mode == 0 && Number("PULSEOUTPASSIGN") != 0 ? 1 : 0);
  set("is_FreqAssign", pulse_freq_fitted && mode == 1 && Number("FREQOUTPASSIGN") != 0 ? 1 : 0);
  Outputs();
}

namespace {

// What the current output does at the limits of each span: the range it
// saturates at, and the fail-safe currents of MIN. CURRENT and MAX. CURRENT.
struct SpanLimits {
  double low, high, fail_low, fail_high;  // mA
};
SpanLimits LimitsOf(double span) {
  if (span == 2) return {3.8, 25.0, 3.6, 25.0};    // 4-20mA(25mA)HART: linear up to 25 mA
  if (span == 7) return {3.8, 20.5, 3.6, 21.0};    // NAMUR: fault at or below 3.6, at or above 21
  if (span == 9) return {3.9, 20.8, 3.75, 21.75};  // US
  return {3.8, 20.5, 3.6, 22.0};                   // 4-20mA HART
}

// The sensor's velocity limit (m/s) either way.
constexpr double kSensorVelocity = 10.0;

}  // namespace

std::optional<double> Device::SensorLimit() const {
  const auto length = UnitSize("SYSUNITNOMINALDIAMETER", Number("SYSUNITNOMINALDIAMETER"));
  const double diameter = length ? Number("SENSPARAREALDIAMETER") * *length : 0.0;  // m
  if (!(diameter > 0)) return std::nullopt;
  return kSensorVelocity * std::numbers::pi * diameter * diameter / 4;
}

void Device::OwnBits(const std::string& variable, std::uint8_t bits) {
  std::uint8_t& owned = owned_bits_[variable];
  if (owned == 0 && bits == 0) return;
  auto value = static_cast<std::uint32_t>(Number(variable)) & 0xFF;
  value = (value & ~static_cast<std::uint32_t>(owned & ~bits)) | bits;
  values_[variable] = Tagged::Byte(static_cast<std::uint8_t>(value));
  owned = bits;
}

void Device::Outputs() {
  auto set = [&](std::string_view name, double v) {
    values_[std::string(name)] = HostValue(descriptions_.TypeOf(name), Tagged::F64(v));
  };
  const auto flow_unit = UnitSize("SYSUNITVOLFLOW", Number("SYSUNITVOLFLOW"));
  // The simulated measured value stands for the measured one while it is on.
  const bool simulated = Number("SUPERVISIONSIMMEASVAR") == 1;
  if (simulated) {
    set("MEASVARVOLFLOW", Number("SUPERVISIONSIMVAL"));
  } else if (simulating_ || process_) {
    set("MEASVARVOLFLOW", measured_);
  }
  simulating_ = simulated;
  const double flow = Number("MEASVARVOLFLOW");
  // What the current output transmits: the flow through its time constant.
  const double transmitted = process_ && flow_unit ? process_->output / *flow_unit : flow;
  const double full_scale = Number("CURROUTPASSIGNEDVAL20MA");
  const double percent = full_scale != 0 ? transmitted / full_scale * 100.0 : 0.0;
  set("flow_percent_range", percent);
  const bool assigned = Number("CURROUTPASSIGN") != 0;
  const bool fault = Number("SUPERVISIONSIMFAILSAFEMODE") == 1;
  // A polling address other than 0 puts the device into multidrop mode: its
  // loop current is parked at 4 mA and no longer follows the flow.
  const bool multidrop = Number("polling_address") != 0;
  const bool current_simulated = assigned && !multidrop && Number("CURROUTPSIMMODE") == 1;
  bool saturated = false, fixed = false;
  double current = 4.0;
  if (multidrop) {
    fixed = true;
  } else if (current_simulated) {
    current = Number("CURROUTPSIMVAL");
    fixed = true;
  } else if (assigned) {
    const SpanLimits limits = LimitsOf(Number("CURROUTPSPAN"));
    const double linear = 4.0 + 0.16 * percent;
    current = std::clamp(linear, limits.low, limits.high);
    saturated = current != linear;
    const double mode = Number("CURROUTPFAILSAFEMODE");
    if (fault && mode != 3) {  // 3: ACTUAL VALUE goes on transmitting the flow
      current = mode == 0 ? limits.fail_low : mode == 1 ? limits.fail_high : hold_current_;
      fixed = true;
      saturated = false;
    } else if (!fault) {
      hold_current_ = current;
    }
  }
  set("CURROUTPNOMINALCURR", current);
  const double end_value = Number("FREQOUTPENDVAL");
  const double end_frequency = Number("FREQOUTPENDFREQ");
  set("FREQOUTPNOMINALVAL",
      end_value != 0 ? std::clamp(flow / end_value * end_frequency, 0.0, 1.25 * end_frequency) : 0.0);
  // The status bits of the process: the primary variable beyond the
  // sensor's limits, the current saturated or fixed, a (simulated) fault,
  // and the simulations and zero return that are on.
  const auto limit = SensorLimit();
  const bool beyond = flow_unit && limit && std::abs(flow * *flow_unit) > *limit;
  OwnBits("device_status", static_cast<std::uint8_t>((fault ? 0x80 : 0) | (fixed ? 0x08 : 0) |
                                                     (saturated ? 0x04 : 0) | (beyond ? 0x01 : 0)));
  OwnBits("xmtr_specific_status_7", saturated ? 0x08 : 0);  // RANGE CURR 1
  OwnBits("xmtr_specific_status_11", beyond ? 0x01 : 0);    // FLOW RANGE
  OwnBits("xmtr_specific_status_14",
          static_cast<std::uint8_t>((current_simulated ? 0x80 : 0) |                  // SIM.CURR.OUT 1
                                    (Number("SYSPARAPOSITIVEZERORETURN") == 1 ? 0x08  // POS.ZERO-RET.
                                                                              : 0)));
  OwnBits(
      "xmtr_specific_status_18",
      static_cast<std::uint8_t>((fault ? 0x08 : 0) | (simulated ? 0x10 : 0)));  // SIM.FAILSAFE, SIM.MEASURAND
}

void Device::Run(Profile profile, Clock& clock) {
  const auto flow_unit = UnitSize("SYSUNITVOLFLOW", Number("SYSUNITVOLFLOW")).value_or(0.0);
  Process p{.profile = std::move(profile), .clock = &clock, .t = clock.Seconds()};
  p.damped = p.output = p.hold_flow = measured_ * flow_unit;
  process_ = std::move(p);
}

void Device::Advance() {
  if (!process_) return;
  Process& p = *process_;
  const double now = p.clock->Seconds();
  const double elapsed = now - p.t;
  // The device measures in cycles of 0.1 s: a request within a cycle sees
  // the values of the last one (and the many requests of a busy master do
  // not each recompute what the values decide).
  constexpr double kCycle = 0.1;
  if (!(elapsed >= kCycle)) return;
  // The totals as the device holds them (a reset or a written total counts
  // from there); the process keeps them in double precision between.
  auto sync = [&](double& kept, std::string_view name) {
    if (static_cast<float>(kept) != static_cast<float>(Number(name))) kept = Number(name);
  };
  sync(p.total, "TOTSUM");
  sync(p.overflow, "TOTOVERFLOW");
  sync(p.inventory, "TOTSUMINVENT");
  sync(p.inventory_overflow, "TOTOVERFLOWINVENT");
  // Steps of at most 0.1 s (at most 10000 of them).
  constexpr double kStep = 0.1;
  constexpr double kMaxSteps = 10000;
  const double steps = std::clamp(std::ceil(elapsed / kStep), 1.0, kMaxSteps);
  const double h = elapsed / steps;
  const double start = p.t;
  for (double i = 1; i <= steps; ++i) Step(start + i * h, h);
  p.t = now;
  auto set = [&](std::string_view name, double v) {
    values_[std::string(name)] = HostValue(descriptions_.TypeOf(name), Tagged::F64(v));
  };
  set("TOTSUM", p.total);
  set("TOTOVERFLOW", p.overflow);
  set("TOTSUMINVENT", p.inventory);
  set("TOTOVERFLOWINVENT", p.inventory_overflow);
  Outputs();
}

void Device::Step(double t, double h) {
  Process& p = *process_;
  const auto flow_unit = UnitSize("SYSUNITVOLFLOW", Number("SYSUNITVOLFLOW"));
  if (!flow_unit) return;
  // The flow the sensor sees, in m³/s, as the installation and the mode give it.
  double q = p.profile.At(t) / 3600.0;
  if (Number("SYSPARAINSTALLEDDIRECTION") == 1) q = -q;      // INVERS REVERSE
  if (Number("SYSPARAMEASURINGMODE") == 1) q = std::abs(q);  // SYMMETRY
  if (Number("SYSPARAPOSITIVEZERORETURN") == 1) q = 0;
  // First-order lags, exact over the step: y follows x with time constant tau.
  auto follow = [h](double& y, double x, double tau) {
    y += (x - y) * (tau > 0 ? -std::expm1(-h / tau) : 1.0);
  };
  follow(p.damped, q, Number("SYSPARASYSTEMDAMPING"));
  double shown = p.damped;
  // Low-flow cut-off: on below the switch-on value, off again above it by
  // the hysteresis (percent of the switch-on value).
  if (Number("PROCPARAASSIGNLOWFLOW") == 1) {
    const double on = Number("PROCPARALOWFLOWCUTONVAL") * *flow_unit;
    const double off = on * (1 + Number("PROCPARALOWFLOWCUTHYST") / 100);
    if (p.cut ? std::abs(shown) > off : std::abs(shown) < on) p.cut = !p.cut;
    if (p.cut) shown = 0;
  } else {
    p.cut = false;
  }
  measured_ = shown / *flow_unit;
  const double transmitted =
      Number("SUPERVISIONSIMMEASVAR") == 1 ? Number("SUPERVISIONSIMVAL") * *flow_unit : shown;
  follow(p.output, transmitted, Number("CURROUTPTIMECONST"));
  // The totalizer counts the flow in its own unit; on a fault it stops
  // (STOP), goes on with the flow before the fault (HOLD VALUE) or counts
  // what flows (ACTUAL VALUE, OFF).
  double rate = transmitted;
  if (Number("SUPERVISIONSIMFAILSAFEMODE") == 1) {
    const double mode = Number("TOTFAILSAFEMODE");
    if (mode == 0) rate = 0;
    if (mode == 2) rate = p.hold_flow;
  } else {
    p.hold_flow = transmitted;
  }
  const double volume = rate * h;  // m³
  // The sum runs up to 1e7 units; each 1e7 more counts one overflow.
  auto count = [](double& sum, double& overflow, double amount) {
    constexpr double kOverflow = 1e7;
    sum += amount;
    while (std::abs(sum) >= kOverflow) {
      sum -= std::copysign(kOverflow, sum);
      overflow += sum >= 0 ? 1 : -1;
    }
  };
  if (auto unit = UnitSize("SYSUNITVOL", Number("TOTUNITVOL"))) count(p.total, p.overflow, volume / *unit);
  count(p.inventory, p.inventory_overflow, volume);
}

hart::Reply InProcess::Exchange(std::span<const std::uint8_t> request) {
  auto reply = device_.Handle(request);
  if (!reply) return hart::Reply::Timeout({});
  return hart::Reply::Answer(std::move(*reply));
}

}  // namespace kvx::device
