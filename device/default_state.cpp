// The simulated device's built-in state: a complete, plausible Corvan / 51
// on a DN50 line, every optional block fitted (pulse/frequency output,
// status output, status input), customer access, no custody transfer,
// volume flow in m³/h, volume in m³, 12.5 m³/h flowing against a 50 m³/h
// span. Every one of the 206 variables has a value: the device's
// parameters, and for the host's local helpers the values the host starts
// with. Values that the device derives from others (percent of range,
// output current and frequency, the helper values) are the derived ones.
#include <string_view>
#include <utility>

#include "device/device.h"

namespace kvx::device {

namespace {

struct DefaultValue {
  std::string_view name;
  Tagged value;
};

Tagged U8(std::uint8_t v) { return Tagged::Byte(v); }
Tagged F(double v) { return Tagged::F64(v); }
Tagged T(std::string_view v) { return Tagged::Text(v); }
Tagged I(std::int32_t v) { return Tagged::I32(v); }

const DefaultValue kDefaultState[] = {
    // HART code tables (local to the description): each holds one of its codes.
    {"company_identification_code", U8(17)},
    {"write_protect_code", U8(0)},
    {"flag_assignment", U8(1)},
    {"physical_signaling_codes", U8(0)},
    // HART identity and status.
    {"transfer_function", U8(0)},  // linear
    {"flow_percent_range", F(25.0)},
    {"response_code", U8(0)},
    {"comm_status", U8(0)},
    {"device_status", U8(0)},
    {"manufacturer_id", U8(17)},
    {"device_type", U8(67)},
    {"request_preambles", U8(5)},
    {"universal_revision", U8(5)},
    {"transmitter_revision", U8(3)},
    {"software_revision", U8(4)},
    {"hardware_revision", U8(1)},
    {"physical_signaling_code", U8(0)},  // Bell 202 current
    {"device_flags", U8(0)},
    {"device_id", I(0x0012D4)},
    {"polling_address", U8(0)},
    {"tag", T("FT-101")},
    {"message", T("CORVAN 51 ELECTROMAGNETIC FLOW")},
    {"descriptor", T("MAGMETER LINE 1")},
    {"date", I(15 << 16 | 3 << 8 | 124)},  // 2024-03-15: day, month, year - 1900
    {"write_protect", U8(0)},
    {"private_label_distributor", U8(17)},
    {"final_assembly_number", I(1051)},
    {"xmtr_specific_status_0", U8(0)},
    {"xmtr_specific_status_1", U8(0)},
    {"xmtr_specific_status_2", U8(0)},
    {"xmtr_specific_status_3", U8(0)},
    {"xmtr_specific_status_4", U8(0)},
    {"xmtr_specific_status_5", U8(0)},
    {"xmtr_specific_status_6", U8(0)},
    {"xmtr_specific_status_7", U8(0)},
    {"xmtr_specific_status_8", U8(0)},
    {"xmtr_specific_status_9", U8(0)},
    {"xmtr_specific_status_10", U8(0)},
    {"xmtr_specific_status_11", U8(0)},
    {"xmtr_specific_status_12", U8(0)},
    {"xmtr_specific_status_13", U8(0)},
    {"xmtr_specific_status_14", U8(0)},
    {"xmtr_specific_status_15", U8(0)},
    {"xmtr_specific_status_16", U8(0)},
    {"xmtr_specific_status_17", U8(0)},
    {"xmtr_specific_status_18", U8(0)},
    {"xmtr_specific_status_19", U8(0)},
    {"xmtr_specific_status_20", U8(0)},
    {"xmtr_specific_status_21", U8(0)},
    {"xmtr_specific_status_22", U8(0)},
    {"xmtr_specific_status_23", U8(0)},
    {"xmtr_specific_status_24", U8(0)},
    // Helpers of the host and the methods.
    {"service1", F(0.0)},
    {"is_PulseOutpCalibration", U8(0)},
    {"is_PulseOpMode", U8(0)},
    {"is_RelSymmetry", U8(0)},
    {"is_PulseAssign", U8(1)},
    {"is_FreqAssign", U8(0)},
    // Values of command 15: the output goes low on a fault, 0 to 50 m³/h.
    {"ALARMSELECTCODEDUMMY", U8(1)},
    {"LOWERRANGEVALDUMMY", F(0.0)},
    {"UPPERRANGEVALDUMMY", F(50.0)},
    // Hardware block table: the optional blocks are fitted.
    {"HWBLOCKTABLEENTRY2", U8(68)},
    {"HWBLOCKTABLEENTRY3", U8(72)},
    {"HWBLOCKTABLEENTRY4", U8(76)},
    {"OFFVALUE", F(0.0)},
    // Indexed access: the first parameter, sub-index 1.
    {"varSubIdx", U8(1)},
    {"varIdx11", I(618)},
    {"varIdx12", I(2)},
    {"varIdx13", I(2)},
    {"varIdx14", I(2)},
    {"dummy_unit", U8(251)},
    // Communication block.
    {"COMMHARTTAGNAME", T("FT-101")},
    {"COMMHARTTAGDESCRIPTION", T("MAGMETER LINE 1")},
    {"COMMHARTBUSADDRESS", F(0.0)},
    {"COMMHARTPROTOCOL", U8(1)},
    {"COMMHARTMANUFACTID", T("17")},
    {"COMMHARTDEVICEID", T("67")},
    // Current output: 4 to 20 mA HART over 0 to 50 m³/h.
    {"CURROUTPASSIGN", U8(1)},
    {"CURROUTPSPAN", U8(5)},
    {"CURROUTPASSIGNEDVAL20MA", F(50.0)},
    {"CURROUTPTIMECONST", F(1.0)},
    {"CURROUTPFAILSAFEMODE", U8(0)},
    {"CURROUTPNOMINALCURR", F(8.0)},
    {"CURROUTPSIMMODE", U8(0)},
    {"CURROUTPSIMVAL", F(4.0)},
    {"CURROUTPADJSEL", U8(0)},
    {"CURROUTPADJVAL", F(4.0)},
    // Local display: customer access with the factory private code.
    {"HMILANGUAGE", U8(0)},
    {"HMIACCESSCODE", F(51.0)},
    {"HMIPRIVATECODE", F(51.0)},
    {"HMISTATELOCKING", U8(1)},
    {"HMIPULSEOUTPCALIBRATION", U8(0)},
    {"HMIASSIGNLINE", U8(1)},
    {"HMIASSIGNLINE2", U8(3)},
    {"HMIHUNDREDPERCENTVAL", F(50.0)},
    {"HMIFORMAT", U8(2)},
    {"HMIDAMPING", F(5.0)},
    {"HMILCDCONTRAST", F(50.0)},
    {"HMITST", U8(0)},
    // Measured value.
    {"MEASVARVOLFLOW", F(12.5)},
    // Process parameters: low flow cut-off on, empty-pipe detection off.
    {"PROCPARAASSIGNLOWFLOW", U8(1)},
    {"PROCPARALOWFLOWCUTONVAL", F(0.5)},
    {"PROCPARALOWFLOWCUTHYST", F(50.0)},
    {"PROCPARAEPD", U8(0)},
    {"PROCPARAEPDEMPTYADJUST", F(0.0)},
    {"PROCPARAEPDFULLADJUST", F(0.0)},
    {"PROCPARAEPDRESPONSETIME", F(5.0)},
    {"PROCPARAEPDTIME", F(5.0)},
    {"PROCPARAOEDEMPTYADJUST", F(0.0)},
    {"PROCPARAOEDFULLADJUST", F(0.0)},
    {"PROCPARAEPDADJ", U8(0)},
    // Pulse/frequency output in pulse mode, 10 l a pulse.
    {"PULSEFREQOUTPOPERATIONMODE", U8(0)},
    {"FREQOUTPASSIGN", U8(1)},
    {"FREQOUTPENDFREQ", F(1000.0)},
    {"FREQOUTPENDVAL", F(50.0)},
    {"FREQOUTPSIGNAL", U8(0)},
    {"FREQOUTPTIMECONST", F(0.0)},
    {"FREQOUTPFAILSAFEMODE", U8(0)},
    {"FREQOUTPFAILSAFEVAL", F(0.0)},
    {"FREQOUTPNOMINALVAL", F(250.0)},
    {"FREQOUTPSIMMODE", U8(0)},
    {"FREQOUTPSIMVAL", F(0.0)},
    {"PULSEOUTPASSIGN", U8(1)},
    {"PULSEOUTPVAL", F(0.01)},
    {"PULSEOUTPWIDTH", F(100.0)},
    {"PULSEOUTPSIGNAL", U8(0)},
    {"PULSEOUTPFAILSAFEMODE", U8(0)},
    // Sensor DN50 (2"), with its calibration.
    {"SENSPARACALFACTORPOSITIVE", F(1.0123)},
    {"SENSPARACALFACTORNEGATIVE", F(1.0098)},
    {"SENSPARAZEROPOINT", F(3.0)},
    {"SENSPARANOMINALDIAMETERMM", U8(13)},
    {"SENSPARANOMINALDIAMETERINCH", U8(13)},
    {"SENSPARAREALDIAMETER", F(50.0)},
    {"SENSPARAMEASURINGPERIOD", F(200.0)},
    {"SENSPARASHOT", F(40.0)},
    {"SENSPARAEPD", U8(1)},
    // Service measurements.
    {"SERVICETSTPOINTACTUALPERIOD", F(200.0)},
    {"SERVICETSTPOINTACTUALRISETIME", F(2.5)},
    {"SERVICETSTACTELECTRODE1", F(0.12)},
    {"SERVICETSTACTELECTRODE2", F(-0.11)},
    // Status input resets the totalizer; status output switched on.
    {"STATEINPASSIGN", U8(1)},
    {"STATEINPACTIVELEVEL", U8(1)},
    {"STATEINPMINPULSEWIDTH", F(50.0)},
    {"STATEINPSIM", U8(0)},
    {"STATEINPSIMVAL", U8(0)},
    {"STATERELOUTPASSIGN", U8(1)},
    {"STATERELOUTPVALON", F(45.0)},
    {"STATERELOUTPVALOFF", F(40.0)},
    {"STATERELOUTPTIMECONST", F(0.0)},
    {"STATERELOUTPNOMINALSTATE", U8(1)},
    {"STATERELOUTPSIMMODE", U8(0)},
    {"STATERELOUTPSIMVAL", U8(0)},
    // Supervision: system OK, no custody transfer, no simulation.
    {"SUPERVISIONPRESENTSYSCONDSTRING", T("SYSTEM OK")},
    {"SUPERVISIONPREVIOUSSYSCONDSTRING", T("SYSTEM OK")},
    {"SUPERVISIONASSIGNSYSERROR", U8(0)},
    {"SUPERVISIONCATEGORYSYSERROR", U8(1)},
    {"SUPERVISIONASSIGNPROCERROR", U8(0)},
    {"SUPERVISIONCATEGORYPROCERROR", U8(1)},
    {"SUPERVISIONALARMDELAY", F(0.0)},
    {"SUPERVISIONRST", U8(0)},
    {"SUPERVISIONRSTFCTBLOCKFAILURE", U8(0)},
    {"SUPERVISIONOPERATIONHOURS", F(1234.75)},
    {"SUPERVISIONCUSTODYTRANS", U8(0)},
    {"SUPERVISIONSIMFAILSAFEMODE", U8(0)},
    {"SUPERVISIONSIMMEASVAR", U8(0)},
    {"SUPERVISIONSIMVAL", F(0.0)},
    // System parameters.
    {"SYSPARAINSTALLEDDIRECTION", U8(0)},
    {"SYSPARAMEASURINGMODE", U8(0)},
    {"SYSPARAPOSITIVEZERORETURN", U8(0)},
    {"SYSPARASYSTEMDAMPING", F(3.0)},
    {"SYSPARAINTEGRATIONTIME", F(20.0)},
    // System units: m³/h, m³, mm.
    {"SYSUNITVOLFLOW", U8(10)},
    {"SYSUNITVOL", U8(2)},
    {"SYSUNITNOMINALDIAMETER", U8(0)},
    // Totalizer in m³.
    {"TOTSUM", F(1234.625)},  // a single-precision value: defaults travel unchanged
    {"TOTOVERFLOW", F(0.0)},
    {"TOTUNITVOL", U8(2)},
    {"TOTRST", U8(0)},
    {"TOTFAILSAFEMODE", U8(0)},
    {"TOTSUMINVENT", F(45678.9)},
    {"TOTOVERFLOWINVENT", F(0.0)},
    // Version information.
    {"VERSIONINFODEVICEPRODID", T("CORVAN 51")},
    {"VERSIONINFOSENSTYPE", T("CORVAN W DN50")},
    {"VERSIONINFOSENSHWREV", T("V1.02.00")},
    {"VERSIONINFOSENSHWID", T("SE-0050-117")},
    {"VERSIONINFOSENSPRODID", T("S24A1051")},
    {"VERSIONINFOSENSDATSWREV", T("V1.04.00")},
    {"VERSIONINFOAMPHWREV", T("V2.01.00")},
    {"VERSIONINFOAMPHWID", T("AMP-51-001")},
    {"VERSIONINFOAMPSWREV", T("V1.04.02")},
    {"VERSIONINFOAMPSWID", T("SW-51-104")},
    {"VERSIONINFOAMPPRODID", T("A24B1051")},
    {"VERSIONINFOINPOUTPTYPE", U8(11)},
    {"VERSIONINFOINPOUTPHWREV", T("V1.01.00")},
    {"VERSIONINFOINPOUTPHWID", T("IO-X3-0001")},
    {"VERSIONINFOINPOUTPSWREV", T("V1.02.01")},
    {"VERSIONINFOINPOUTPSWID", T("IO-SW-102")},
    {"VERSIONINFOINPOUTPPRODID", T("I24C1051")},
    // The host framework's own settings and status.
    {"__KVX__PatchRev", U8(0)},
    {"header_status", U8(0)},
    {"header_state", U8(0)},
    {"__KVX__LASTCOMMUNICATIONSTATUS", U8(0)},
    {"__KVX__DynAvailTime", U8(10)},
    {"__KVX__StaticAvailTime", I(300)},
    {"__KVX__RefreshOnConnect", U8(1)},
    {"__KVX__InterfaceVersion", U8(1)},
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

}  // namespace kvx::device
