// Framework and local helper variables: method helpers, stand-ins for HART
// values the device does not keep, the hardware block table, the index
// variables of the indexed parameter access, the communication block, and
// the variables the host framework keeps for itself.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/variable.h"

namespace kvx::var {

namespace detail {

// The alarm selection codes of the HART common tables.
inline constexpr std::array<Entry, 7> kAlarmSelectCodeEntries{{
    {.value = 0, .text = "|en|HIGH"},
    {.value = 1, .text = "|en|LOW"},
    {.value = 239, .text = "|en|HOLD LAST OUTPUT"},
    {.value = 250, .text = "|en|NOT USED"},
    {.value = 251, .text = "|en|NONE"},
    {.value = 252, .text = "|en|UNKNOWN"},
    {.value = 253, .text = "|en|SPECIAL"},
}};

// The single value 251 matches dummy_unit's max_enum of 251, so the enumeration offers exactly
// this entry. The same value also closes the alarm select codes and the HART reserved codes with a
// none text. AddEntries adds it unconditionally, since it carries no condition.
inline constexpr std::array<Entry, 1> kDummyUnitEntries{{
    {.value = 251, .text = "|en|None"},
}};

// A single entry of value 0, equal to the max_enum of __KVX__PatchRev. It has no condition, so
// AddEntries always adds it and the patch revision can only ever show this one text.
inline constexpr std::array<Entry, 1> kPatchRevEntries{{
    {.value = 0, .text = "P1"},
}};

// Used as the label of both header_status and header_state, so the two variables show the same
// text in each language the string carries.
inline constexpr std::string_view kDeviceStatusText = "Device status|de|Gerätestatus";

// The values of header_status, whose max_enum is 1. Neither entry carries a condition, so both are
// always offered; whether the variable can be written is decided separately by HeaderStatusAccess.
inline constexpr std::array<Entry, 2> kHeaderStatusEntries{{
    {.value = 0, .text = "System OK"},
    {.value = 1, .text = "Errors, see menu Diagnosis|de|Fehler, siehe Menü Diagnose"},
}};

// The value 0 of all three refresh lists (dynamic, static and on connect) uses this text, so each
// list names its no-refresh choice the same way.
inline constexpr std::string_view kNoRefreshText = "No Refresh|de|keine Aktualisierung";

// Refresh intervals in seconds.
inline constexpr std::array<Entry, 6> kDynAvailTimeEntries{{
    {.value = 0, .text = kNoRefreshText},
    {.value = 5, .text = "after 5 sec|de|nach 5 Sek."},
    {.value = 10, .text = "after 10 sec|de|nach 10 Sek."},
    {.value = 20, .text = "after 20 sec|de|nach 20 Sek."},
    {.value = 30, .text = "after 30 sec|de|nach 30 Sek."},
    {.value = 60, .text = "after 60 sec|de|nach 60 Sek."},
}};

// Values are seconds, as in the dynamic list: 120 is shown as 2 min, 1200 as 20 min and 3600 as 60
// min. The largest, 3600, is also the max_enum of __KVX__StaticAvailTime, and value 0 again means
// no refresh.
inline constexpr std::array<Entry, 7> kStaticAvailTimeEntries{{
    {.value = 0, .text = kNoRefreshText},
    {.value = 120, .text = "after 2 min|de|nach 2 Min."},
    {.value = 300, .text = "after 5 min|de|nach 5 Min."},
    {.value = 600, .text = "after 10 min|de|nach 10 Min."},
    {.value = 1200, .text = "after 20 min|de|nach 20 Min."},
    {.value = 1800, .text = "after 30 min|de|nach 30 Min."},
    {.value = 3600, .text = "after 60 min|de|nach 60 Min."},
}};

// Refreshing at connect is offered first.
inline constexpr std::array<Entry, 2> kRefreshOnConnectEntries{{
    {.value = 1, .text = "Refresh Data Set|de|Datensatz aktualisieren"},
    {.value = 0, .text = kNoRefreshText},
}};

// "unknown" comes first, ahead of the interfaces the host knows.
inline constexpr std::array<Entry, 3> kInterfaceVersionEntries{{
    {.value = 252, .text = "unknown"},
    {.value = 0, .text = "PACTware IDL"},
    {.value = 1, .text = "FDT 1.2"},
}};

// Adjacent literals join into one string; the German text follows the |de| tag, and the \r\n pairs
// split each language's text into paragraphs.
inline constexpr std::string_view kRefreshOnConnectHelp =
    "Sets the behavior for the connect.\r\n"
    "If refresh is switched off, data that was loaded from the device in a previous session is not loaded "
    "from the device again. Update of the data is then dependend only from the refresh intervalls.\r\n"
    "If refresh is switched on, all data will be loaded from the device."
    "|de|Legt das Verhalten beim Verbindungsaufbau fest.\r\n"
    "Ist die Aktualisierung ausgeschaltet, werden Daten, die in einer früheren Sitzung aus dem Gerät "
    "geladen wurden, nicht erneut aus dem Gerät geladen. Die Daten werden dann nur noch in den "
    "Aktualisierungsintervallen aktualisiert.\r\n"
    "Ist die Aktualisierung eingeschaltet, werden alle Daten aus dem Gerät geladen.";

}  // namespace detail

// The service helper is valid only while the pulse/frequency output block is
// fitted and works as a pulse output; without the block the operation mode
// is not read at all.
inline constexpr Rule kService1Valid = Gate<kPulseFreqOutputFitted, Eq<"PULSEFREQOUTPOPERATIONMODE", 0>>;

// Handling of the header status. While the last communication failed the
// status can be read and written. While it succeeded the routine still reads
// the header state, but the variable stays read only whatever that state is:
// the header menu shows it, so it must never become write-only.
inline Access HeaderStatusAccess(const Ctx& ctx) {
  // Any nonzero status, for example 1, makes Ne true and grants read and write without touching
  // header_state; a status of 0 falls through. The two names given to AccessBy for header_status
  // are exactly the two variables this routine reads.
  if (IsTrue(Ne<"__KVX__LASTCOMMUNICATIONSTATUS", 0>(ctx))) return Access::ReadWrite;
  // The value read is not used. header_state is read only on this branch, that is when the status
  // comparison is not true.
  ReadValue(ctx, "header_state");
  // WriteHandling turns this into the read flag alone, on top of HandlingDefault.
  return Access::Read;
}

// Helpers, index variables and the communication block.
inline constexpr std::array kFramework{
    Desc{.name = "service1",
         .valid = kService1Valid,
         .classes = {VarClass::Local},
         .access = Access::Read,
         .type = {.code = TypeCode::Float, .display = ".4f"}},
    Desc{.name = "is_PulseOutpCalibration",
         .classes = {VarClass::Local},
         .label = "|en|is_PulseOutpCalibration",
         .type = {.code = TypeCode::Unsigned, .size = 1}},
    Desc{.name = "is_PulseOpMode",
         .classes = {VarClass::Local},
         .label = "|en|is_PulseOpMode",
         .type = {.code = TypeCode::Unsigned, .size = 1}},
    Desc{.name = "is_RelSymmetry",
         .classes = {VarClass::Local},
         .label = "|en|is_RelSymmetry",
         .type = {.code = TypeCode::Unsigned, .size = 1}},
    Desc{.name = "is_PulseAssign",
         .classes = {VarClass::Local},
         .label = "|en|is_PulseAssign",
         .type = {.code = TypeCode::Unsigned, .size = 1}},
    Desc{.name = "is_FreqAssign",
         .classes = {VarClass::Local},
         .label = "|en|is_FreqAssign",
         .type = {.code = TypeCode::Unsigned, .size = 1}},
    Desc{.name = "ALARMSELECTCODEDUMMY",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|ALARM SELECT CODE (dummy)",
         .access = Access::ReadWrite,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 253,
                  .entries = detail::kAlarmSelectCodeEntries}},
    Desc{.name = "LOWERRANGEVALDUMMY",
         .classes = {VarClass::Device},
         .label = "|en|LOW RANGE VALUE (dummy)",
         .access = Access::Read,
         .type = {.code = TypeCode::Float}},
    Desc{.name = "UPPERRANGEVALDUMMY",
         .classes = {VarClass::Device},
         .label = "|en|UP RANGE VALUE (dummy)",
         .access = Access::Read,
         .type = {.code = TypeCode::Float}},
    Desc{.name = "HWBLOCKTABLEENTRY2",
         .classes = {VarClass::Device},
         .label = "|en|HWBlockTableEntry2",
         .access = Access::Read,
         .type = {.code = TypeCode::Integer, .size = 1}},
    Desc{.name = "HWBLOCKTABLEENTRY3",
         .classes = {VarClass::Device},
         .label = "|en|HWBlockTableEntry3",
         .access = Access::Read,
         .type = {.code = TypeCode::Integer, .size = 1}},
    Desc{.name = "HWBLOCKTABLEENTRY4",
         .classes = {VarClass::Device},
         .label = "|en|HWBlockTableEntry4",
         .access = Access::Read,
         .type = {.code = TypeCode::Integer, .size = 1}},
    Desc{.name = "OFFVALUE",
         .classes = {VarClass::Local},
         .label = "|en|OffValue",
         .access = Access::Read,
         .type = {.code = TypeCode::Float}},
    Desc{.name = "varSubIdx",
         .classes = {VarClass::Local},
         .label = "|en|Subindex",
         .type = {.code = TypeCode::Integer, .size = 1}},
    Desc{.name = "varIdx11",
         .classes = {VarClass::Local},
         .label = "|en|Index 11",
         .type = {.code = TypeCode::Index, .size = 2, .indexed_array = "arrVarParams1SubIdx1"}},
    Desc{.name = "varIdx12",
         .classes = {VarClass::Local},
         .label = "|en|Index 12",
         .type = {.code = TypeCode::Index, .size = 2, .indexed_array = "arrVarParams1SubIdx2"}},
    Desc{.name = "varIdx13",
         .classes = {VarClass::Local},
         .label = "|en|Index 13",
         .type = {.code = TypeCode::Index, .size = 2, .indexed_array = "arrVarParams1SubIdx3"}},
    Desc{.name = "varIdx14",
         .classes = {VarClass::Local},
         .label = "|en|Index 14",
         .type = {.code = TypeCode::Index, .size = 2, .indexed_array = "arrVarParams1SubIdx4"}},
    Desc{.name = "dummy_unit",
         .classes = {VarClass::Local},
         .label = "|en|Dummy unit",
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 251,
                  .entries = detail::kDummyUnitEntries}},
    Desc{.name = "COMMHARTTAGNAME",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|TAG NAME|de|MESSSTELLE",
         .access = Access::ReadWrite,
         .type = {.code = TypeCode::Ascii, .size = 8}},
    Desc{.name = "COMMHARTTAGDESCRIPTION",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|TAG DESCRIPTION|de|MESSST.BESCHR.",
         .access = Access::ReadWrite,
         .type = {.code = TypeCode::Ascii, .size = 16}},
    Desc{.name = "COMMHARTBUSADDRESS",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|FIELDBUS ADDRESS|de|FELDBUSADRESSE|fr|ADR.BUS TERRAIN|it|INDIR.BUS CAMPO",
         .access = Access::ReadWrite,
         .unit = "|en|",
         .type = {.code = TypeCode::Float, .display = "2.0f", .edit = "2.0f", .min = 0, .max = 15}},
    Desc{.name = "COMMHARTPROTOCOL",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|HART PROTOCOL|de|HART-PROTOKOLL|fr|PROTOCOLE HART|it|PROTOCOLLO HART",
         .access = Access::Read,
         .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kOffOn}},
    Desc{.name = "COMMHARTMANUFACTID",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|MANUFACT ID|de|HERSTELLER-ID",
         .access = Access::Read,
         .type = {.code = TypeCode::Ascii, .size = 16}},
    Desc{.name = "COMMHARTDEVICEID",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|DEVICE ID|de|GERAETE-ID",
         .access = Access::Read,
         .type = {.code = TypeCode::Ascii, .size = 16}},
};

// Framework variables that the host reads by name.
inline constexpr std::array kFrameworkTail{
    Desc{.name = "__KVX__PatchRev",
         .classes = {VarClass::Local},
         .label = "Patch Rev.",
         .access = Access::Read,
         .type =
             {.code = TypeCode::Enumerated, .size = 1, .max_enum = 0, .entries = detail::kPatchRevEntries}},
    Desc{.name = "header_status",
         .classes = {VarClass::Local},
         .label = detail::kDeviceStatusText,
         .access = AccessBy<&HeaderStatusAccess, "__KVX__LASTCOMMUNICATIONSTATUS", "header_state">,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 1,
                  .entries = detail::kHeaderStatusEntries}},
    Desc{.name = "header_state",
         .classes = {VarClass::Local},
         .label = detail::kDeviceStatusText,
         .type = {.code = TypeCode::Integer, .size = 1}},
    Desc{.name = "__KVX__LASTCOMMUNICATIONSTATUS",
         .classes = {VarClass::Local},
         .label = "Last Communication Status",
         .type = {.code = TypeCode::Integer, .size = 1}},
    Desc{.name = "__KVX__DynAvailTime",
         .classes = {VarClass::Local},
         .label = "Dynamic Parameter Refresh|de|Aktualisierung dynamischer Parameter",
         .help = "timer interval for refresh of dynamic parameters"
                 "|de|Zeitintervall für die Aktualisierung dynamischer Parameter",
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 60,
                  .entries = detail::kDynAvailTimeEntries}},
    // The only enumeration of two bytes: its largest interval does not fit one.
    Desc{.name = "__KVX__StaticAvailTime",
         .classes = {VarClass::Local},
         .label = "Static Parameter Refresh|de|Aktualisierung statischer Parameter",
         .help = "timer interval for refresh of static parameters"
                 "|de|Zeitintervall für die Aktualisierung statischer Parameter",
         .type = {.code = TypeCode::Enumerated,
                  .size = 2,
                  .max_enum = 3600,
                  .entries = detail::kStaticAvailTimeEntries}},
    Desc{.name = "__KVX__RefreshOnConnect",
         .classes = {VarClass::Local},
         .label = "Refresh on Connect|de|Aktualisierung beim Verbindungsaufbau",
         .help = detail::kRefreshOnConnectHelp,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 1,
                  .entries = detail::kRefreshOnConnectEntries}},
    Desc{.name = "__KVX__InterfaceVersion",
         .classes = {VarClass::Local},
         .label = "Interface Version",
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 252,
                  .entries = detail::kInterfaceVersionEntries}},
};

}  // namespace kvx::var
