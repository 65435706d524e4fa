// Arrays: the parameter arrays of the indexed access and the standard arrays
// of a HART device.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "commands/array.h"

namespace kvx::arr {

// ---------------------------------------------------------------------------
// Parameter arrays. Element I of the first array is the variable the device
// keeps under index I, sub-index 1; an index is 256 times the block group
// plus a position. The elements stand in the order the device lists them,
// block by block, not sorted by index.

inline constexpr std::array kParamsSubIdx1{
    // Measured value (group 2)
    Param(618, "MEASVARVOLFLOW"),
    // System units (group 3)
    Param(870, "SYSUNITVOLFLOW"),
    Param(871, "SYSUNITVOL"),
    Param(896, "SYSUNITNOMINALDIAMETER"),
    // Local display (group 6)
    Param(1636, "HMILANGUAGE"),
    Param(1646, "HMIACCESSCODE"),
    Param(1647, "HMIPRIVATECODE"),
    Param(1648, "HMISTATELOCKING"),
    Param(1704, "HMIPULSEOUTPCALIBRATION"),
    Param(1666, "HMIASSIGNLINE"),
    Param(1667, "HMIASSIGNLINE2"),
    Param(1671, "HMIHUNDREDPERCENTVAL"),
    Param(1669, "HMIFORMAT"),
    Param(1638, "HMIDAMPING"),
    Param(1639, "HMILCDCONTRAST"),
    Param(1656, "HMITST"),
    // Totalizer (group 7)
    Param(1902, "TOTSUM"),
    Param(1903, "TOTOVERFLOW"),
    Param(1894, "TOTUNITVOL"),
    Param(1899, "TOTRST"),
    Param(1897, "TOTFAILSAFEMODE"),
    Param(1912, "TOTSUMINVENT"),
    Param(1913, "TOTOVERFLOWINVENT"),
    // Current output (group 11)
    Param(2916, "CURROUTPASSIGN"),
    Param(2917, "CURROUTPSPAN"),
    Param(2919, "CURROUTPASSIGNEDVAL20MA"),
    Param(2921, "CURROUTPTIMECONST"),
    Param(2922, "CURROUTPFAILSAFEMODE"),
    Param(2923, "CURROUTPNOMINALCURR"),
    Param(2924, "CURROUTPSIMMODE"),
    Param(2925, "CURROUTPSIMVAL"),
    Param(2926, "CURROUTPADJSEL"),
    Param(2927, "CURROUTPADJVAL"),
    // Pulse and frequency output (group 15)
    Param(3940, "PULSEFREQOUTPOPERATIONMODE"),
    Param(3941, "FREQOUTPASSIGN"),
    Param(3943, "FREQOUTPENDFREQ"),
    Param(3945, "FREQOUTPENDVAL"),
    Param(3947, "FREQOUTPSIGNAL"),
    Param(3948, "FREQOUTPTIMECONST"),
    Param(3949, "FREQOUTPFAILSAFEMODE"),
    Param(3950, "FREQOUTPFAILSAFEVAL"),
    Param(3951, "FREQOUTPNOMINALVAL"),
    Param(3952, "FREQOUTPSIMMODE"),
    Param(3953, "FREQOUTPSIMVAL"),
    Param(3960, "PULSEOUTPASSIGN"),
    Param(3961, "PULSEOUTPVAL"),
    Param(3962, "PULSEOUTPWIDTH"),
    Param(3965, "PULSEOUTPSIGNAL"),
    Param(3967, "PULSEOUTPFAILSAFEMODE"),
    // Status output (group 19)
    Param(4964, "STATERELOUTPASSIGN"),
    Param(4965, "STATERELOUTPVALON"),
    Param(4967, "STATERELOUTPVALOFF"),
    Param(4970, "STATERELOUTPTIMECONST"),
    Param(4971, "STATERELOUTPNOMINALSTATE"),
    Param(4972, "STATERELOUTPSIMMODE"),
    Param(4973, "STATERELOUTPSIMVAL"),
    // Status input (group 23)
    Param(5988, "STATEINPASSIGN"),
    Param(5989, "STATEINPACTIVELEVEL"),
    Param(5990, "STATEINPMINPULSEWIDTH"),
    Param(5992, "STATEINPSIM"),
    Param(5993, "STATEINPSIMVAL"),
    // HART communication (group 31)
    Param(8037, "COMMHARTTAGNAME"),
    Param(8038, "COMMHARTTAGDESCRIPTION"),
    Param(8039, "COMMHARTBUSADDRESS"),
    Param(8040, "COMMHARTPROTOCOL"),
    Param(8044, "COMMHARTMANUFACTID"),
    Param(8045, "COMMHARTDEVICEID"),
    // Process parameters (group 32)
    Param(8292, "PROCPARAASSIGNLOWFLOW"),
    Param(8319, "PROCPARALOWFLOWCUTONVAL"),
    Param(8294, "PROCPARALOWFLOWCUTHYST"),
    Param(8295, "PROCPARAEPD"),
    Param(8298, "PROCPARAEPDEMPTYADJUST"),
    Param(8299, "PROCPARAEPDFULLADJUST"),
    Param(8297, "PROCPARAEPDRESPONSETIME"),
    Param(8300, "PROCPARAEPDTIME"),
    Param(8343, "PROCPARAOEDEMPTYADJUST"),
    Param(8344, "PROCPARAOEDFULLADJUST"),
    Param(8296, "PROCPARAEPDADJ"),
    // System parameters (group 33)
    Param(8548, "SYSPARAINSTALLEDDIRECTION"),
    Param(8549, "SYSPARAMEASURINGMODE"),
    Param(8550, "SYSPARAPOSITIVEZERORETURN"),
    Param(8551, "SYSPARASYSTEMDAMPING"),
    Param(8552, "SYSPARAINTEGRATIONTIME"),
    // Sensor parameters (group 34)
    Param(8804, "SENSPARACALFACTORPOSITIVE"),
    Param(8805, "SENSPARACALFACTORNEGATIVE"),
    Param(8806, "SENSPARAZEROPOINT"),
    Param(8807, "SENSPARANOMINALDIAMETERMM"),
    Param(8808, "SENSPARANOMINALDIAMETERINCH"),
    Param(8809, "SENSPARAREALDIAMETER"),
    Param(8810, "SENSPARAMEASURINGPERIOD"),
    Param(8813, "SENSPARASHOT"),
    Param(8811, "SENSPARAEPD"),
    // Service (group 40)
    Param(10360, "SERVICETSTPOINTACTUALPERIOD"),
    Param(10361, "SERVICETSTPOINTACTUALRISETIME"),
    Param(10375, "SERVICETSTACTELECTRODE1"),
    Param(10379, "SERVICETSTACTELECTRODE2"),
    // Supervision (group 38)
    Param(9846, "SUPERVISIONPRESENTSYSCONDSTRING"),
    Param(9847, "SUPERVISIONPREVIOUSSYSCONDSTRING"),
    Param(9830, "SUPERVISIONASSIGNSYSERROR"),
    Param(9831, "SUPERVISIONCATEGORYSYSERROR"),
    Param(9832, "SUPERVISIONASSIGNPROCERROR"),
    Param(9833, "SUPERVISIONCATEGORYPROCERROR"),
    Param(9835, "SUPERVISIONALARMDELAY"),
    Param(9841, "SUPERVISIONRST"),
    Param(9842, "SUPERVISIONRSTFCTBLOCKFAILURE"),
    Param(9836, "SUPERVISIONOPERATIONHOURS"),
    Param(9848, "SUPERVISIONCUSTODYTRANS"),
    Param(9837, "SUPERVISIONSIMFAILSAFEMODE"),
    Param(9838, "SUPERVISIONSIMMEASVAR"),
    Param(9839, "SUPERVISIONSIMVAL"),
    // Version information (group 39)
    Param(10087, "VERSIONINFODEVICEPRODID"),
    Param(10088, "VERSIONINFOSENSTYPE"),
    Param(10089, "VERSIONINFOSENSHWREV"),
    Param(10090, "VERSIONINFOSENSHWID"),
    Param(10091, "VERSIONINFOSENSPRODID"),
    Param(10092, "VERSIONINFOSENSDATSWREV"),
    Param(10094, "VERSIONINFOAMPHWREV"),
    Param(10095, "VERSIONINFOAMPHWID"),
    Param(10096, "VERSIONINFOAMPSWREV"),
    Param(10097, "VERSIONINFOAMPSWID"),
    Param(10098, "VERSIONINFOAMPPRODID"),
    Param(10114, "VERSIONINFOINPOUTPTYPE"),
    Param(10115, "VERSIONINFOINPOUTPHWREV"),
    Param(10116, "VERSIONINFOINPOUTPHWID"),
    Param(10117, "VERSIONINFOINPOUTPSWREV"),
    Param(10118, "VERSIONINFOINPOUTPSWID"),
    Param(10119, "VERSIONINFOINPOUTPPRODID"),
};
static_assert(kParamsSubIdx1.size() == 127);

// Under index 2, sub-indices 2 to 4 hold the hardware block table entries.
inline constexpr std::array kParamsSubIdx2{Param(2, "HWBLOCKTABLEENTRY2")};
inline constexpr std::array kParamsSubIdx3{Param(2, "HWBLOCKTABLEENTRY3")};
inline constexpr std::array kParamsSubIdx4{Param(2, "HWBLOCKTABLEENTRY4")};

// Parameter arrays, one per sub-index.
// The block-table index under which the device keeps `variable`; the build
// stops at a call naming a variable that the device does not keep.
consteval std::int32_t BlockTableIndex(std::string_view variable) {
  for (const Element& e : kParamsSubIdx1)
    if (e.item == variable) return e.index;
  throw "the device keeps no block parameter of this name";
}

inline constexpr std::array kParamArrays{
    Desc{.name = "arrVarParams1SubIdx1", .elements = kParamsSubIdx1},
    Desc{.name = "arrVarParams1SubIdx2", .elements = kParamsSubIdx2},
    Desc{.name = "arrVarParams1SubIdx3", .elements = kParamsSubIdx3},
    Desc{.name = "arrVarParams1SubIdx4", .elements = kParamsSubIdx4},
};

// ---------------------------------------------------------------------------
// Standard arrays.

inline constexpr std::string_view kDeviceVariablesHelp =
    "Field Device Variable- Digital measurement that changes with respect to time without user intervention."
    "|fr|Variable de l'appareil de terrain- Mesure numérique qui évolue dans le temps sans intervention de "
    "l'utilisateur."
    "|de|Feldgerätevariable- Digitaler Messwert, der sich ohne Eingriff des Benutzers mit der Zeit ändert."
    "|kt|Fīrudo kiki hensū- Yūzā no sōsa nashi ni jikan to tomo ni henka suru dejitaru sokutei-chi.";

// The device variables: one collection per value the outputs can transmit,
// at the index of the current output's assignment code.
inline constexpr std::array kDeviceVariables{
    Element{.index = 0, .item = "off_collection", .kind = ItemKind::Collection},
    Element{.index = 1, .item = "volumeflow_collection", .kind = ItemKind::Collection},
    Element{.index = 2, .item = "totsum_collection", .kind = ItemKind::Collection},
};

inline constexpr std::string_view kPrimaryVariableHelp =
    "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, "
    "under normal operating modes."
    "|fr|Variable primaire- Représentation numérique qui suit la sortie analogique n° 1 (si elle existe) "
    "dans les modes de fonctionnement normaux."
    "|de|Primärvariable- Digitale Darstellung, die im normalen Betrieb dem Analogausgang Nr. 1 (falls "
    "vorhanden) folgt."
    "|kt|Puraimari hensū- Tsūjō no dōsa mōdo de, anarogu shutsuryoku 1 ban (aru baai) ni tsuijū suru "
    "dejitaru hyōgen.";
inline constexpr std::string_view kSecondaryVariableHelp =
    "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, "
    "under normal operating modes."
    "|fr|Variable secondaire- Représentation numérique qui suit la sortie analogique n° 2 (si elle existe) "
    "dans les modes de fonctionnement normaux."
    "|de|Sekundärvariable- Digitale Darstellung, die im normalen Betrieb dem Analogausgang Nr. 2 (falls "
    "vorhanden) folgt."
    "|kt|Sekandari hensū- Tsūjō no dōsa mōdo de, anarogu shutsuryoku 2 ban (aru baai) ni tsuijū suru "
    "dejitaru hyōgen.";

// The primary variable is the device variable at the current output's
// assignment; the second dynamic variable is always the totalizer.
inline constexpr ref::ElementOf kPrimaryVariable{
    .array = "transmitter_variables", .index_variable = "CURROUTPASSIGN", .pos = {kDeviceSource, 1273, 30}};
inline constexpr ref::ElementOf kSecondaryVariable{
    .array = "transmitter_variables", .index = 2, .pos = {kDeviceSource, 1274, 30}};

inline constexpr std::array kDynamicVariables{
    Element{.index = 1,
            .description = "PV|fr|VP|de|PV|kt|.b.PV.e.",
            .help = kPrimaryVariableHelp,
            .resolved = kPrimaryVariable},
    Element{.index = 2,
            .description = "|en|Tot.",
            .help = kSecondaryVariableHelp,
            .resolved = kSecondaryVariable},
};

// The variables whose change disturbs the loop current.
inline constexpr std::array kLoopWarningVariables{
    Param(0, "CURROUTPASSIGN"),
    Param(1, "CURROUTPASSIGNEDVAL20MA"),
    Param(2, "CURROUTPTIMECONST"),
    Param(3, "CURROUTPSIMMODE"),
};

inline constexpr std::array kStdArrays{
    Desc{.name = "transmitter_variables", .help = kDeviceVariablesHelp, .elements = kDeviceVariables},
    Desc{.name = "dynamic_variables", .help = kDeviceVariablesHelp, .elements = kDynamicVariables},
    Desc{.name = "loop_warning_variables", .elements = kLoopWarningVariables},
};

}  // namespace kvx::arr
