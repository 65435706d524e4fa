// The universal commands that the description does not carry: 1 (the
// primary variable), 3 (the loop current and the dynamic variables) and 14
// (the primary variable's sensor). They read the same values as the
// described commands: the primary variable is what element 1 of
// `dynamic_variables` resolves to with the device's values (it follows
// CURROUTPASSIGN, as command 2 does), the loop current the member
// ANALOG_VALUE that command 2 sends.
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "device/device.h"
#include "hart/bytes.h"
#include "host/core/records.h"

namespace kvx::device {

using namespace host;

namespace {

constexpr std::uint8_t kReadPrimaryVariable = 1;
constexpr std::uint8_t kReadDynamicVariables = 3;
constexpr std::uint8_t kReadSensorInformation = 14;

// HART engineering unit codes the device sends besides the units of its
// values: "not used" (the variable has no value: the current output is
// off), "special" (a unit without a code of its own).
constexpr std::uint8_t kUnitNotUsed = 250;
constexpr std::uint8_t kUnitSpecial = 253;
// The value of a variable that has none: the HART "not a number".
constexpr std::uint32_t kNotANumber = 0x7FA00000;

// The unit texts of the description that have a HART unit code.
constexpr std::pair<std::string_view, std::uint8_t> kUnitCodes[] = {
    // volume flow
    {"m³/s", 28},
    {"m³/m", 131},
    {"m³/h", 19},
    {"m³/d", 29},
    {"l/s", 24},
    {"l/m", 17},
    {"l/h", 138},
    {"US gal/s", 22},
    {"US gal/m", 16},
    {"US gal/h", 136},
    {"US gal/d", 235},
    {"US Mgal/d", 23},
    {"imp.gal/s", 137},
    {"imp.gal/m", 18},
    {"imp.gal/h", 30},
    {"imp.gal/d", 31},
    {"ft³/s", 26},
    {"ft³/m", 15},
    {"ft³/h", 130},
    {"ft³/d", 27},
    {"Ml/d MEGA", 25},
    {"US bbl/s PETR.", 132},
    {"US bbl/m PETR.", 133},
    {"US bbl/h PETR.", 134},
    {"US bbl/d PETR.", 135},
    // volume (the totalizer's texts)
    {"m³", 43},
    {"l", 41},
    {"US gal", 40},
    {"imp.gal", 42},
    {"ft³", 112},
    {"US bbl PETROCH.", 46},
    // current, percent
    {"mA", 39},
    {"%", 57},
};

// The smallest span the sensor resolves is a twentieth of its limit
// (0.5 m/s against 10 m/s).
constexpr double kMinimumSpanShare = 0.05;

void PutValue(double value, std::vector<std::uint8_t>& out) {
  if (std::isnan(value)) {
    hart::PutUnsigned(kNotANumber, 4, out);
  } else {
    hart::PutFloat(static_cast<float>(value), out);
  }
}

// The English text of a constant unit ("|en|m³/h" or untagged).
std::string English(const std::string& unit) {
  const std::string_view tag = "|en|";
  std::string_view text = unit;
  if (auto at = text.find(tag); at != std::string_view::npos) {
    text.remove_prefix(at + tag.size());
    text = text.substr(0, text.find('|'));
  }
  return std::string(text);
}

}  // namespace

std::optional<Device::Answer> Device::Universal(const hart::Frame& request) {
  // These commands take no request data; extra bytes are ignored.
  switch (request.command) {
    case kReadPrimaryVariable:
      return ReadPrimaryVariable();
    case kReadDynamicVariables:
      return ReadDynamicVariables();
    case kReadSensorInformation:
      return ReadSensorInformation();
    default:
      return std::nullopt;
  }
}

std::optional<Device::DynamicVariable> Device::Dynamic(std::int32_t index) {
  auto array = descriptions_.ArrayRecord("dynamic_variables");
  const auto& elements = array->state().elements;
  if (!elements || !*elements) return std::nullopt;
  for (const auto& element : (*elements)->entries()) {
    const auto& e = element->state();
    if (e.index.value_or(-1) != index || !e.ref || !*e.ref) continue;
    if ((*e.ref)->kind() != ItemKind::Collection) return std::nullopt;
    const std::string collection = (*e.ref)->name();
    auto record = kernel_.RuntimeCollection(collection);
    const auto& members = record->state().members;
    if (!members || !*members) return std::nullopt;
    DynamicVariable v;
    for (const auto& member : (*members)->entries()) {
      const auto& m = member->state();
      if (!m.ref || !*m.ref || (*m.ref)->kind() != ItemKind::Variable) continue;
      if (m.name == "DIGITAL_VALUE") v.value = (*m.ref)->name();
      if (m.name == "ANALOG_VALUE") v.analog = (*m.ref)->name();
    }
    if (v.value.empty()) return std::nullopt;
    // The collection of the output switched off carries no measured value.
    v.off = collection == "off_collection";
    return v;
  }
  return std::nullopt;
}

std::uint8_t Device::UnitCode(std::string_view variable) {
  auto record = descriptions_.VariableRecord(variable);
  const auto& unit = record->state().constant_unit;
  if (!unit) return kUnitSpecial;
  const std::string text = English(*unit);
  for (const auto& [t, code] : kUnitCodes) {
    if (t == text) return code;
  }
  return kUnitSpecial;
}

// Command 1: the primary variable's unit code (1 byte) and value (float).
Device::Answer Device::ReadPrimaryVariable() {
  Answer answer;
  auto pv = Dynamic(1);
  if (!pv || pv->off) {
    answer.data.push_back(kUnitNotUsed);
    PutValue(NAN, answer.data);
  } else {
    answer.data.push_back(UnitCode(pv->value));
    PutValue(Number(pv->value), answer.data);
  }
  return answer;
}

// Command 3: the loop current (float, mA), then unit code and value of the
// primary variable and of every further dynamic variable the device maps
// (the secondary: the totalizer).
Device::Answer Device::ReadDynamicVariables() {
  Answer answer;
  auto pv = Dynamic(1);
  // The loop current is what command 2 sends as the primary variable's
  // analog value (4 mA while the output transmits nothing).
  const std::string analog = pv && !pv->analog.empty() ? pv->analog : "CURROUTPNOMINALCURR";
  PutValue(Number(analog), answer.data);
  for (std::int32_t index = 1;; ++index) {
    auto v = index == 1 ? pv : Dynamic(index);
    if (!v && index > 1) break;
    if (!v || v->off) {
      answer.data.push_back(kUnitNotUsed);
      PutValue(NAN, answer.data);
    } else {
      answer.data.push_back(UnitCode(v->value));
      PutValue(Number(v->value), answer.data);
    }
    if (index == 4) break;
  }
  return answer;
}

// Command 14: sensor serial number (3 bytes), the unit code of the limits
// (1), upper and lower sensor limit and minimum span (floats), in the
// primary variable's unit. The sensor is the flow tube: its limits are the
// flow at the sensor's velocity limits through the actual diameter.
Device::Answer Device::ReadSensorInformation() {
  Answer answer;
  hart::PutUnsigned(static_cast<std::uint32_t>(Number("device_id")) & 0xFFFFFF, 3, answer.data);
  auto pv = Dynamic(1);
  double upper = NAN, lower = NAN, span = NAN;
  std::uint8_t unit = kUnitNotUsed;
  if (pv && !pv->off) {
    unit = UnitCode(pv->value);
    const auto flow = UnitSize("SYSUNITVOLFLOW", Number("SYSUNITVOLFLOW"));
    if (auto limit = SensorLimit(); flow && limit) {
      upper = *limit / *flow;
      lower = -upper;
      span = kMinimumSpanShare * upper;
    }
  }
  answer.data.push_back(unit);
  PutValue(upper, answer.data);
  PutValue(lower, answer.data);
  PutValue(span, answer.data);
  return answer;
}

}  // namespace kvx::device
