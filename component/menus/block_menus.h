// Function block menus: the identity of the device, and one menu per
// function block listing the block's parameters. Their content is fixed.
#pragma once

#include <array>
#include <string_view>

#include "menus/menu.h"

namespace kvx::menu {

// Entries of DeviceData_Menu, the first row of kBlockMenus. Describe appends them in the order
// listed, with the method first. kDisplayReadOnly sets DisplayValue and then ReadOnly on an item,
// while kDisplayValue sets only the first. No entry has a rule, so all nine are always present.
inline constexpr std::array kDeviceData{
    Method("reset_config_change_flag"),
    Var("private_label_distributor", kDisplayReadOnly),
    Var("tag", kDisplayValue),
    Var("descriptor", kDisplayValue),
    Var("message", kDisplayValue),
    Var("date", kDisplayValue),
    Var("device_id", kDisplayReadOnly),
    Var("write_protect", kDisplayReadOnly),
    Var("final_assembly_number", kDisplayReadOnly),
};

// Vars takes its array size from the brace list, here one entry. Every Vars table in this file
// passes no qualifier, so the engine sets none on these items, and no entry carries a rule.
inline constexpr auto kMeasVarBlock = Vars({"MEASVARVOLFLOW"});

// Each name becomes a Var entry of kind Variable, and Describe appends the items in the order
// written here.
inline constexpr auto kSysUnitBlock = Vars({"SYSUNITVOLFLOW", "SYSUNITVOL", "SYSUNITNOMINALDIAMETER"});

inline constexpr auto kOperationBlock =
    Vars({"HMILANGUAGE", "HMIACCESSCODE", "HMIPRIVATECODE", "HMISTATELOCKING", "HMIPULSEOUTPCALIBRATION"});

inline constexpr auto kUserInterfaceBlock = Vars({"HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIHUNDREDPERCENTVAL",
                                                  "HMIFORMAT", "HMIDAMPING", "HMILCDCONTRAST", "HMITST"});

inline constexpr auto kTotalizerBlock = Vars({"TOTSUM", "TOTOVERFLOW", "TOTUNITVOL", "TOTRST",
                                              "TOTFAILSAFEMODE", "TOTSUMINVENT", "TOTOVERFLOWINVENT"});

// The ten current-output parameters. CURROUTPSIMMODE and CURROUTPSIMVAL appear again in the
// simulation output menu of root_menus.h.
inline constexpr auto kCurrOutpBlock = Vars(
    {"CURROUTPASSIGN", "CURROUTPSPAN", "CURROUTPASSIGNEDVAL20MA", "CURROUTPTIMECONST", "CURROUTPFAILSAFEMODE",
     "CURROUTPNOMINALCURR", "CURROUTPSIMMODE", "CURROUTPSIMVAL", "CURROUTPADJSEL", "CURROUTPADJVAL"});

// Frequency and pulse parameters share one menu. The group selection in root_menus.h offers the
// menu only while var::kPulseFreqOutputFitted holds, so these entries carry no rule of their own.
inline constexpr auto kPulseFreqOutpBlock = Vars({
    "PULSEFREQOUTPOPERATIONMODE",
    "FREQOUTPASSIGN",
    "FREQOUTPENDFREQ",
    "FREQOUTPENDVAL",
    "FREQOUTPSIGNAL",
    "FREQOUTPTIMECONST",
    "FREQOUTPFAILSAFEMODE",
    "FREQOUTPFAILSAFEVAL",
    "FREQOUTPNOMINALVAL",
    "FREQOUTPSIMMODE",
    "FREQOUTPSIMVAL",
    "PULSEOUTPASSIGN",
    "PULSEOUTPVAL",
    "PULSEOUTPWIDTH",
    "PULSEOUTPSIGNAL",
    "PULSEOUTPFAILSAFEMODE",
});

// The group selection offers this menu only while var::kStatusOutputFitted holds.
inline constexpr auto kStatusOutpBlock =
    Vars({"STATERELOUTPASSIGN", "STATERELOUTPVALON", "STATERELOUTPVALOFF", "STATERELOUTPTIMECONST",
          "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE", "STATERELOUTPSIMVAL"});

// The group selection offers this menu only while var::kStatusInputFitted holds.
inline constexpr auto kStatusInpBlock =
    Vars({"STATEINPASSIGN", "STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH", "STATEINPSIM", "STATEINPSIMVAL"});

inline constexpr auto kCommBlock = Vars({"COMMHARTTAGNAME", "COMMHARTTAGDESCRIPTION", "COMMHARTBUSADDRESS",
                                         "COMMHARTPROTOCOL", "COMMHARTMANUFACTID", "COMMHARTDEVICEID"});

inline constexpr auto kProcParaBlock = Vars({
    "PROCPARAASSIGNLOWFLOW",
    "PROCPARALOWFLOWCUTONVAL",
    "PROCPARALOWFLOWCUTHYST",
    "PROCPARAEPD",
    "PROCPARAEPDEMPTYADJUST",
    "PROCPARAEPDFULLADJUST",
    "PROCPARAEPDRESPONSETIME",
    "PROCPARAEPDTIME",
    "PROCPARAOEDEMPTYADJUST",
    "PROCPARAOEDFULLADJUST",
    "PROCPARAEPDADJ",
});

inline constexpr auto kSysParaBlock =
    Vars({"SYSPARAINSTALLEDDIRECTION", "SYSPARAMEASURINGMODE", "SYSPARAPOSITIVEZERORETURN",
          "SYSPARASYSTEMDAMPING", "SYSPARAINTEGRATIONTIME"});

inline constexpr auto kSensParaBlock = Vars({
    "SENSPARACALFACTORPOSITIVE",
    "SENSPARACALFACTORNEGATIVE",
    "SENSPARAZEROPOINT",
    "SENSPARANOMINALDIAMETERMM",
    "SENSPARANOMINALDIAMETERINCH",
    "SENSPARAREALDIAMETER",
    "SENSPARAMEASURINGPERIOD",
    "SENSPARASHOT",
    "SENSPARAEPD",
});

inline constexpr auto kSupervisionBlock = Vars({
    "SUPERVISIONPRESENTSYSCONDSTRING",
    "SUPERVISIONPREVIOUSSYSCONDSTRING",
    "SUPERVISIONASSIGNSYSERROR",
    "SUPERVISIONCATEGORYSYSERROR",
    "SUPERVISIONASSIGNPROCERROR",
    "SUPERVISIONCATEGORYPROCERROR",
    "SUPERVISIONALARMDELAY",
    "SUPERVISIONRST",
    "SUPERVISIONRSTFCTBLOCKFAILURE",
    "SUPERVISIONOPERATIONHOURS",
    "SUPERVISIONCUSTODYTRANS",
});

// The system simulation parameters. The same three names open kSimulation in root_menus.h.
inline constexpr auto kSystemSimBlock =
    Vars({"SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR", "SUPERVISIONSIMVAL"});

inline constexpr auto kSensorVersionBlock =
    Vars({"VERSIONINFODEVICEPRODID", "VERSIONINFOSENSTYPE", "VERSIONINFOSENSHWREV", "VERSIONINFOSENSHWID",
          "VERSIONINFOSENSPRODID", "VERSIONINFOSENSDATSWREV"});

inline constexpr auto kAmpVersionBlock = Vars({
    "VERSIONINFOAMPHWREV",
    "VERSIONINFOAMPHWID",
    "VERSIONINFOAMPSWREV",
    "VERSIONINFOAMPSWID",
    "VERSIONINFOAMPPRODID",
    "VERSIONINFOINPOUTPTYPE",
    "VERSIONINFOINPOUTPHWREV",
    "VERSIONINFOINPOUTPHWID",
    "VERSIONINFOINPOUTPSWREV",
    "VERSIONINFOINPOUTPSWID",
    "VERSIONINFOINPOUTPPRODID",
});

// The group selection reaches this menu only under var::kAtServiceAccess.
inline constexpr auto kServiceBlock = Vars({"SERVICETSTPOINTACTUALPERIOD", "SERVICETSTPOINTACTUALRISETIME",
                                            "SERVICETSTACTELECTRODE1", "SERVICETSTACTELECTRODE2"});

// One menu per function block. The block labels are texts of the device's
// display; the simulation and version menus read the same in every language.
inline constexpr std::array kBlockMenus{
    Desc{.name = "DeviceData_Menu", .label = "|en|Device Data|de|Gerätedaten", .entries = kDeviceData},
    Desc{.name = "measVarBlock5_Menu",
         .label = "|en|MEASURING VALUES|de|MESSWERTE|fr|VALEURS MESUREES|it|VALORI MISURATI",
         .entries = kMeasVarBlock},
    Desc{.name = "sysUnitBlock5_Menu",
         .label = "|en|SYSTEM UNITS|de|SYSTEMEINHEITEN|fr|UNITES SYSTEME|it|UNITA SISTEMA",
         .entries = kSysUnitBlock},
    Desc{.name = "hmiBlock5_Menu",
         .label = "|en|OPERATION|de|BEDIENUNG|fr|UTILISATION|it|UTILIZZO",
         .entries = kOperationBlock},
    Desc{.name = "hmiBlock10_Menu",
         .label = "|en|USER INTERFACE|de|BEDIENOBERFL.|fr|INTERFACE UTIL.|it|INTERF.UTENTE",
         .entries = kUserInterfaceBlock},
    Desc{.name = "totBlock5_Menu",
         .label = "|en|TOTALIZER|de|SUMMENZAEHLER|fr|TOTALISATEUR|it|TOTALIZZATORE",
         .entries = kTotalizerBlock},
    Desc{.name = "currOutpBlock7_Menu",
         .label = "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE",
         .entries = kCurrOutpBlock},
    Desc{.name = "pulseFreqOutpBlock7_Menu",
         .label = "|en|PULS/FREQ.OUT.|de|IMPULS/FREQ.AUSG|fr|SORT.IMPULS/FREQ|it|USC.IMPULSI/FREQ",
         .entries = kPulseFreqOutpBlock},
    Desc{.name = "stateRelOutpBlock6_Menu",
         .label = "|en|STATUS OUTPUT|de|STATUSAUSGANG|fr|SORTIE ETAT|it|USCITA STATO",
         .entries = kStatusOutpBlock},
    Desc{.name = "stateInpBlock6_Menu",
         .label = "|en|STATUS INPUT|de|STATUSEINGANG|fr|ENTREE ETAT|it|INGRESSO STATO",
         .entries = kStatusInpBlock},
    Desc{.name = "commBlock5_Menu",
         .label = "|en|COMMUNICATION|de|KOMMUNIKATION|fr|COMMUNICATION|it|COMUNICAZIONE",
         .entries = kCommBlock},
    Desc{.name = "procParaBlock5_Menu",
         .label = "|en|PROCESSPARAMETER|de|PROZESSPARAMETER|fr|PARAMETRES PROC.|it|PARAMETRI PROC.",
         .entries = kProcParaBlock},
    Desc{.name = "sysParaBlock5_Menu",
         .label = "|en|SYSTEM PARAMETER|de|SYSTEMPARAMETER|fr|PARAMETRES SYST.|it|PARAMETRI SIST.",
         .entries = kSysParaBlock},
    Desc{.name = "sensParaBlock5_Menu",
         .label = "|en|SENSOR DATA|de|SENSORDATEN|fr|DONNEES CAPTEUR|it|DATI SENSORE",
         .entries = kSensParaBlock},
    Desc{.name = "supervisionBlock5_Menu",
         .label = "|en|SUPERVISION|de|UEBERWACHUNG|fr|SURVEILLANCE|it|SORVEGLIANZA",
         .entries = kSupervisionBlock},
    Desc{.name = "supervisionBlock16_Menu",
         .label = "|en|SIMULAT. SYSTEM|de|SIMULAT. SYSTEM|fr|SIMULAT. SYSTEM|it|SIMULAT. SYSTEM",
         .entries = kSystemSimBlock},
    Desc{.name = "versionInfoBlock5_Menu",
         .label = "|en|SENSOR VERSION|de|SENSOR VERSION|fr|SENSOR VERSION|it|SENSOR VERSION",
         .entries = kSensorVersionBlock},
    Desc{.name = "versionInfoBlock17_Menu",
         .label = "|en|AMP. VERSION|de|AMP. VERSION|fr|AMP. VERSION|it|AMP. VERSION",
         .entries = kAmpVersionBlock},
    Desc{.name = "serviceBlock34_Menu",
         .label = "|en|SERVICE&ANALYSIS|de|SERVICE&ANALYSE|fr|SERVICE&ANALYSE|it|ASSIST.&ANALISI",
         .entries = kServiceBlock},
};

// Every block menu but the first carries a display label.
consteval bool BlockLabelsFitDisplay() {
  // The loop starts at 1 so that DeviceData_Menu is exempt, since its label has lower-case and
  // non-ASCII text. Every other label must pass DisplayLabel: for example, "PROCESSPARAMETER" and
  // "IMPULS/FREQ.AUSG" each use all 16 allowed characters, and one more character would fail.
  for (std::size_t i = 1; i < kBlockMenus.size(); ++i)
    if (!DisplayLabel(kBlockMenus[i].label)) return false;
  // Also the result for a table with a single row, where the loop never runs.
  return true;
}
// Checked at compile time. An empty or malformed label anywhere, or a block label after the first
// that is over 16 characters or has lower-case or non-ASCII characters, stops the build. The first
// label still has to be well formed.
static_assert(LabelsWellFormed(kBlockMenus) && BlockLabelsFitDisplay());

}  // namespace kvx::menu
