// The simulated device's built-in state: a complete, plausible device with
// every optional block fitted (pulse/frequency output, status output and
// status input), customer access, no custody transfer, volume flow in m³/h, volume in m³.
#include <string_view>
#include <utility>

#include "host/values.h"

namespace kvx::host {

namespace {

struct DefaultValue {
  std::string_view name;
  Tagged value;
};

const DefaultValue kDefaultState[] = {
    // Hardware block table: the optional blocks are fitted.
    {"HWBLOCKTABLEENTRY2", Tagged::Byte(68)},
    {"HWBLOCKTABLEENTRY3", Tagged::Byte(72)},
    {"HWBLOCKTABLEENTRY4", Tagged::Byte(76)},
    // Access level and custody transfer.
    {"HMISTATELOCKING", Tagged::Byte(1)},
    {"SUPERVISIONCUSTODYTRANS", Tagged::Byte(0)},
    // HART identity.
    {"manufacturer_id", Tagged::Byte(17)},
    {"device_type", Tagged::Byte(67)},
    {"device_id", Tagged::I32(0x0012D4)},
    {"polling_address", Tagged::Byte(0)},
    {"tag", Tagged::Text("FT-101")},
    {"descriptor", Tagged::Text("MAGMETER LINE 1")},
    {"message", Tagged::Text("CORVAN 51 ELECTROMAGNETIC FLOW")},
    {"final_assembly_number", Tagged::I32(1051)},
    // System units.
    {"SYSUNITVOLFLOW", Tagged::Byte(10)},  // m³/h
    {"SYSUNITVOL", Tagged::Byte(2)},       // m³
    {"SYSUNITNOMINALDIAMETER", Tagged::Byte(0)},
    // Outputs and inputs in use.
    {"CURROUTPASSIGN", Tagged::Byte(1)},
    {"CURROUTPSIMMODE", Tagged::Byte(0)},
    {"CURROUTPADJSEL", Tagged::Byte(0)},
    {"PULSEFREQOUTPOPERATIONMODE", Tagged::Byte(0)},
    {"FREQOUTPASSIGN", Tagged::Byte(1)},
    {"PULSEOUTPASSIGN", Tagged::Byte(1)},
    {"STATERELOUTPASSIGN", Tagged::Byte(1)},
    {"STATEINPASSIGN", Tagged::Byte(1)},
    {"PROCPARAASSIGNLOWFLOW", Tagged::Byte(1)},
    // Measured value.
    {"MEASVARVOLFLOW", Tagged::F64(12.5)},
};

}  // namespace

const Values& DefaultState() {
  static const Values state = [] {
    Values v;
    for (const auto& [name, value] : kDefaultState) v.emplace(name, value);
    return v;
  }();
  return state;
}

}  // namespace kvx::host
