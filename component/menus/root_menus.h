// Root, host and diagnosis menus.
#pragma once

#include <array>
#include <string_view>

#include "common/conditions.h"
#include "common/messages.h"
#include "menus/menu.h"
#include "variables/curr_outp.h"
#include "variables/shared_rules.h"

namespace kvx::menu {

// The 25 transmitter-specific status bytes, in order.
inline constexpr std::array<std::string_view, 25> kXmtrStatus{
    "xmtr_specific_status_0",  "xmtr_specific_status_1",  "xmtr_specific_status_2",
    "xmtr_specific_status_3",  "xmtr_specific_status_4",  "xmtr_specific_status_5",
    "xmtr_specific_status_6",  "xmtr_specific_status_7",  "xmtr_specific_status_8",
    "xmtr_specific_status_9",  "xmtr_specific_status_10", "xmtr_specific_status_11",
    "xmtr_specific_status_12", "xmtr_specific_status_13", "xmtr_specific_status_14",
    "xmtr_specific_status_15", "xmtr_specific_status_16", "xmtr_specific_status_17",
    "xmtr_specific_status_18", "xmtr_specific_status_19", "xmtr_specific_status_20",
    "xmtr_specific_status_21", "xmtr_specific_status_22", "xmtr_specific_status_23",
    "xmtr_specific_status_24",
};

// No entry of the hardware block table stands at 255: all three are read,
// before the first entry of a root menu.
inline constexpr Rule kBlockTableKnown =
    All<Ne<"HWBLOCKTABLEENTRY2", 255>, Ne<"HWBLOCKTABLEENTRY3", 255>, Ne<"HWBLOCKTABLEENTRY4", 255>>;

// Entries of flow_root_hart. Only request_preambles shows its value, and neither entry is marked
// read-only.
inline constexpr std::array kFlowRootHart{
    Var("polling_address"),
    Var("request_preambles", kDisplayValue),
};

// Vars<0, 25> takes all of kXmtrStatus, since First + Count = 25 meets the static_assert bound N =
// 25. Every byte is shown with its value and read-only. This is the only menu here that lists
// bytes 15 to 18.
inline constexpr auto kFlowRootStatus = Vars<0, 25>(kXmtrStatus, kDisplayReadOnly);

// The three revisions show their values but carry no ReadOnly flag.
inline constexpr auto kDeviceRevisions =
    Vars({"universal_revision", "transmitter_revision", "software_revision"}, kDisplayValue);

// Plain variable entries, each name also found in a block menu of block_menus.h. Describe appends
// them in this order.
inline constexpr auto kUploadVariables = Vars({
    "SYSUNITVOLFLOW",
    "SYSUNITVOL",
    "SYSUNITNOMINALDIAMETER",
    "HMILANGUAGE",
    "HMIPRIVATECODE",
    "HMIASSIGNLINE",
    "HMIASSIGNLINE2",
    "HMIHUNDREDPERCENTVAL",
    "HMIFORMAT",
    "HMIDAMPING",
    "HMILCDCONTRAST",
    "TOTUNITVOL",
    "TOTFAILSAFEMODE",
    "CURROUTPSPAN",
    "CURROUTPASSIGNEDVAL20MA",
    "CURROUTPTIMECONST",
    "CURROUTPFAILSAFEMODE",
    "CURROUTPSIMMODE",
    "CURROUTPSIMVAL",
    "COMMHARTTAGNAME",
    "COMMHARTTAGDESCRIPTION",
    "COMMHARTBUSADDRESS",
    "PROCPARAASSIGNLOWFLOW",
    "PROCPARALOWFLOWCUTONVAL",
    "PROCPARALOWFLOWCUTHYST",
    "SUPERVISIONASSIGNSYSERROR",
    "SUPERVISIONCATEGORYSYSERROR",
    "SUPERVISIONASSIGNPROCERROR",
    "SUPERVISIONCATEGORYPROCERROR",
    "SUPERVISIONALARMDELAY",
    "SUPERVISIONSIMFAILSAFEMODE",
    "SUPERVISIONSIMMEASVAR",
    "SUPERVISIONSIMVAL",
    "SYSPARAINSTALLEDDIRECTION",
    "SYSPARAPOSITIVEZERORETURN",
    "SYSPARASYSTEMDAMPING",
    "SYSPARAINTEGRATIONTIME",
});

// The hot key menu first opens flow_root_status. The assignment variables have no rule, so they
// appear even when the group selection hides their output or input block menu. write_protect is
// shown read-only.
inline constexpr std::array kHotKey{
    SubMenu("flow_root_status"),
    Var("CURROUTPASSIGN"),
    Var("PULSEFREQOUTPOPERATIONMODE"),
    Var("FREQOUTPASSIGN"),
    Var("PULSEOUTPASSIGN"),
    Var("STATERELOUTPASSIGN"),
    Var("STATEINPASSIGN"),
    Var("write_protect", kDisplayReadOnly),
};

// The two root menus: the same entries; the primary and secondary variable's
// digital values are found through dynamic_variables, and their messages
// carry each menu's own positions.
constexpr std::array<Entry, 7> RootEntries(SourcePos primary, SourcePos secondary) {
  // Entry order matters here. The guarded group-selection submenu comes first, so its rule reads
  // the three block-table entries before any other entry of the root menu. Elements 1 and 2 of
  // dynamic_variables supply the DIGITAL_VALUE members. A missing or non-showable member is
  // reported at the given position and leaves only that entry without reference.
  return {
      SubMenu("MainMenuCorvan51_Menu", kBlockTableKnown),
      SubMenu("DeviceData_Menu"),
      SubMenu("flow_root_hart"),
      ElementMember("dynamic_variables", 1, "DIGITAL_VALUE", primary, kDisplayReadOnly),
      ElementMember("dynamic_variables", 2, "DIGITAL_VALUE", secondary, kDisplayReadOnly),
      Var("CURROUTPNOMINALCURR", kDisplayReadOnly),
      Var("FREQOUTPNOMINALVAL", kDisplayReadOnly),
  };
}

// The offline and online roots share their entries and differ only in the source positions carried
// by their messages.
inline constexpr auto kOfflineRoot = RootEntries({kDeviceSource, 3793, 40}, {kDeviceSource, 3794, 40});
inline constexpr auto kOnlineRoot = RootEntries({kDeviceSource, 3814, 28}, {kDeviceSource, 3815, 40});

// The block menus; the optional output and input blocks while they are
// fitted, the service block at service access.
inline constexpr std::array kGroupSelect{
    SubMenu("measVarBlock5_Menu"),
    SubMenu("sysUnitBlock5_Menu"),
    SubMenu("hmiBlock5_Menu"),
    SubMenu("hmiBlock10_Menu"),
    SubMenu("totBlock5_Menu"),
    SubMenu("currOutpBlock7_Menu"),
    SubMenu("pulseFreqOutpBlock7_Menu", var::kPulseFreqOutputFitted),
    SubMenu("stateRelOutpBlock6_Menu", var::kStatusOutputFitted),
    SubMenu("stateInpBlock6_Menu", var::kStatusInputFitted),
    SubMenu("commBlock5_Menu"),
    SubMenu("procParaBlock5_Menu"),
    SubMenu("sysParaBlock5_Menu"),
    SubMenu("sensParaBlock5_Menu"),
    SubMenu("supervisionBlock5_Menu"),
    SubMenu("supervisionBlock16_Menu"),
    SubMenu("versionInfoBlock5_Menu"),
    SubMenu("versionInfoBlock17_Menu"),
    SubMenu("serviceBlock34_Menu", var::kAtServiceAccess),
};

// Three trend values for menuObserveTrend, with no qualifiers.
inline constexpr auto kObserveTrend = Vars({"MEASVARVOLFLOW", "TOTSUM", "CURROUTPNOMINALCURR"});

// The same four names as in DeviceData_Menu, here without kDisplayValue, so no qualifier is set.
inline constexpr auto kUploadDtm = Vars({"tag", "descriptor", "message", "date"});

// The two DTMData entries are looked up through the kernel at each request, collection first and
// then member. If either is missing the whole request ends, unlike the root menus' ElementMember
// entries, which only lose their reference.
inline constexpr std::array kConnection{
    CollectionMember("DTMData", "TAG"),                   // the tag
    CollectionMember("DTMData", "ADDRESSNr", kReadOnly),  // the polling address
    Var("__KVX__DynAvailTime"),
    Var("__KVX__StaticAvailTime"),
    Var("__KVX__RefreshOnConnect"),
};

// Status bytes 15 to 18 are shown only in the status menu.
inline constexpr auto kDiagnosis = Join(std::array{Method("__KVX__ResetCCFMethod"), Var("device_status")},
                                        Vars<0, 15>(kXmtrStatus), Vars<19, 6>(kXmtrStatus));

// header_status is the variable that HeaderStatusUpdate in access_status.cpp copies from
// header_state.
inline constexpr auto kHeader = Vars({"device_type", "software_revision", "tag", "MEASVARVOLFLOW",
                                      "CURROUTPNOMINALCURR", "header_status", "write_protect"});

inline constexpr auto kReset = Vars({"SUPERVISIONRST"});

inline constexpr auto kLock = Vars({"HMIACCESSCODE", "HMIPRIVATECODE", "HMISTATELOCKING"});

// The output-channel submenu is added only while var::kCurrOutpAssigned holds, and it opens
// menu_Simulation_Output_CH_1 from kHostMenus.
inline constexpr std::array kSimulation{
    Var("SUPERVISIONSIMFAILSAFEMODE"),
    Var("SUPERVISIONSIMMEASVAR"),
    Var("SUPERVISIONSIMVAL"),
    SubMenu("menu_Simulation_Output_CH_1", var::kCurrOutpAssigned),
};

// The current output's simulation mode and value, the same names as in kCurrOutpBlock.
inline constexpr auto kSimulationOutput1 = Vars({"CURROUTPSIMMODE", "CURROUTPSIMVAL"});

// Labels in the device's display style.
inline constexpr std::string_view kActualSysCondLabel =
    "|en|ACTUAL SYS.COND|de|AKT.SYS.ZUSTAND|fr|ETAT SYS.ACTUEL|it|STATO SIST.ATT.";
// Each language text must stay within 16 characters. "> GROUP SELECT.<" is exactly 16, so the
// brackets and blanks leave no room to grow.
inline constexpr std::string_view kGroupSelectLabel =
    "|en|> GROUP SELECT.<|de|> GRUPPENWAHL <|fr|> SELECT.GROUPE<|it|> SELEZ.GRUPPO <";
// "DE-/VERROUILLAGE" also reaches the 16-character limit.
inline constexpr std::string_view kLockLabel =
    "|en|UN-/LOCKING|de|ENT-/VERRIEGELN|fr|DE-/VERROUILLAGE|it|BLOCCO/SBLOCCO";
// These three labels are checked against the display rules here because the table checks at the
// end of the file test only that labels are present and well formed, not their length or case.
static_assert(DisplayLabel(kActualSysCondLabel) && DisplayLabel(kGroupSelectLabel) &&
              DisplayLabel(kLockLabel));

// Standard root menus.
inline constexpr std::array kRootMenus{
    Desc{.name = "flow_root_hart", .label = "|en|HART output|de|HART-Ausgang", .entries = kFlowRootHart},
    Desc{.name = "flow_root_status", .label = kActualSysCondLabel, .entries = kFlowRootStatus},
    Desc{.name = "flow_root_device_revisions", .label = "Revision #'s", .entries = kDeviceRevisions},
    Desc{.name = "upload_variables", .label = "|en|Upload variables", .entries = kUploadVariables},
    Desc{.name = "hot_key",
         .label = "Hot key|fr|Touche rapide|de|Schnelltaste|kt|Hotto kī",
         .entries = kHotKey},
    Desc{.name = "offline_root_menu", .label = "|en|Offline", .entries = kOfflineRoot},
    Desc{.name = "root_menu",
         .label = "Online|fr|En ligne|de|Online-Betrieb|kt|Onrain",
         .entries = kOnlineRoot},
};

// Host-facing and diagnosis menus.
inline constexpr std::array kHostMenus{
    Desc{.name = "MainMenuCorvan51_Menu", .label = kGroupSelectLabel, .entries = kGroupSelect},
    Desc{.name = "menuObserveTrend", .label = "Observe", .entries = kObserveTrend},
    Desc{.name = "UPLOAD_MENU_DTM", .label = "Offline", .entries = kUploadDtm},
    Desc{.name = "__KVX__connection_menu", .label = "Communication|de|Kommunikation", .entries = kConnection},
    Desc{.name = "menu_Diagnosis", .label = "Diagnosis", .entries = kDiagnosis},
    Desc{.name = "menu_Header", .label = "Header", .entries = kHeader},
    Desc{.name = "menu_Reset", .label = "Reset", .entries = kReset},
    Desc{.name = "menu_Lock", .label = kLockLabel, .entries = kLock},
    Desc{.name = "menu_Simulation", .label = "Simulation", .entries = kSimulation},
    Desc{.name = "menu_Simulation_Output_CH_1",
         .label = "|en|Output Channel 1|de|Ausgangskanal 1",
         .entries = kSimulationOutput1},
};

// Only non-empty, well-formed multilingual text is required of these two tables. Display limits do
// not apply, which is why mixed-case labels such as "Observe" or "Diagnosis" pass.
static_assert(LabelsWellFormed(kRootMenus) && LabelsWellFormed(kHostMenus));

}  // namespace kvx::menu
