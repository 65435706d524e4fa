// Current output block: the 4-20 mA HART output, its span and full-scale
// value, damping, failsafe behaviour, simulation and two-point adjustment.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace detail {

// Only the spans the output supports have an entry.
inline constexpr std::array<Entry, 4> kCurrOutpSpanEntries{{
    {.value = 2, .text = "|en|4-20mA(25mA)HART"},
    {.value = 5, .text = "|en|4-20mA HART"},
    {.value = 7, .text = "|en|4-20mA HART NAM."},
    {.value = 9, .text = "|en|4-20mA HART US"},
}};

// The choices for CURROUTPFAILSAFEMODE: values run 0 to 3 without gaps, matching that parameter's
// max_enum of 3. Each text holds one segment per language, each opened by its |xx| tag, in the
// same English, German, French, Italian order as the block's labels. This differs from the span
// and adjustment-point tables, which carry English only.
inline constexpr std::array<Entry, 4> kCurrOutpFailsafeEntries{{
    {.value = 0, .text = "|en|MIN. CURRENT|de|MIN. STROM|fr|COURANT MIN.|it|CORRENTE MIN."},
    {.value = 1, .text = "|en|MAX. CURRENT|de|MAX. STROM|fr|COURANT MAX.|it|CORRENTE MAX."},
    {.value = 2, .text = "|en|HOLD VALUE|de|WERT HALTEN|fr|MAINTIEN VALEUR|it|MANTIENI VALORE"},
    {.value = 3, .text = "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VALEUR ACTUELLE|it|VALORE ATTUALE"},
}};

// The adjustment points are shown in English only.
inline constexpr std::array<Entry, 3> kCurrOutpAdjSelEntries{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = "|en|4 mA"},
    {.value = 2, .text = "|en|20 mA"},
}};

// After a new adjustment point is chosen it is sent to the device, then the
// output trim runs.
inline constexpr std::array<std::string_view, 2> kCurrOutpAdjSelPostEdit{"send_CURROUTPADJSEL",
                                                                         "TrimmCurrOutp1"};

}  // namespace detail

// The current output is assigned: while it is "OFF" the rest of the block is
// not used.
inline constexpr Rule kCurrOutpAssigned = Ne<"CURROUTPASSIGN", 0>;
// The simulated current is used while simulation is on.
inline constexpr Rule kCurrOutpSimulating = All<kCurrOutpAssigned, Eq<"CURROUTPSIMMODE", 1>>;
// The output is adjusted at service access only (not at administrator access).
inline constexpr Rule kCurrOutpAdjustable = All<kCurrOutpAssigned, kServiceAccessOnly>;
// The adjustment value needs an adjustment point chosen.
inline constexpr Rule kCurrOutpAdjusting =
    All<kCurrOutpAssigned, Ne<"CURROUTPADJSEL", 0>, kServiceAccessOnly>;

// Current output parameters.
inline constexpr std::array kCurrOutp{
    Desc{.name = "CURROUTPASSIGN",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|ASSIGN CURRENT|de|ZUORDNUNG STROM|fr|AFFECT. COURANT|it|ASSEGN. CORRENTE",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kOffOrVolumeFlow}},
    Desc{.name = "CURROUTPSPAN",
         .valid = kCurrOutpAssigned,
         .classes = {VarClass::Parameter},
         .label = "|en|CURRENT SPAN|de|STROMBEREICH|fr|PLAGE COURANT|it|CAMPO CORRENTE",
         .access = Access::ReadWrite,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 9,
                  .entries = detail::kCurrOutpSpanEntries}},
    // The unit follows the volume-flow selector.
    Desc{.name = "CURROUTPASSIGNEDVAL20MA",
         .valid = kCurrOutpAssigned,
         .classes = {VarClass::Parameter},
         .label = "|en|VALUE 20mA|de|WERT 20mA|fr|VALEUR 20mA|it|VALORE 20mA",
         .access = Access::ReadWrite,
         .unit = &kUnitOfVolumeFlow,
         .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1e21, .max = 1e21}},
    Desc{.name = "CURROUTPTIMECONST",
         .valid = kCurrOutpAssigned,
         .classes = {VarClass::Parameter},
         .label = "|en|TIME CONSTANT|de|ZEITKONSTANTE|fr|CONSTANTE TEMPS|it|COSTANTE TEMPO",
         .access = Access::ReadWrite,
         .unit = "|en|s",
         .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0.01, .max = 100}},
    Desc{.name = "CURROUTPFAILSAFEMODE",
         .valid = kCurrOutpAssigned,
         .classes = {VarClass::Parameter},
         .label = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
         .access = Access::ReadWrite,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 3,
                  .entries = detail::kCurrOutpFailsafeEntries}},
    Desc{.name = "CURROUTPNOMINALCURR",
         .valid = kCurrOutpAssigned,
         .classes = {VarClass::Parameter, VarClass::Dynamic},
         .label = "|en|ACTUAL CURRENT|de|AKTUELLER STROM|fr|COURANT ACTUEL|it|CORRENTE ATTUALE",
         .access = Access::Read,
         .unit = "|en|mA",
         .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0, .max = 1e21}},
    Desc{.name = "CURROUTPSIMMODE",
         .valid = kCurrOutpAssigned,
         .classes = {VarClass::Parameter},
         .label = "|en|SIMULATION CURR.|de|SIMULATION STROM|fr|SIMULATION COUR.|it|SIMULAZ.CORRENTE",
         .access = kReadOnlyUnderCustodyTransfer,
         .post_edit = kGiveUpdateNotice,
         .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kOffOn}},
    Desc{.name = "CURROUTPSIMVAL",
         .valid = kCurrOutpSimulating,
         .classes = {VarClass::Parameter},
         .label = "|en|VALUE SIM.CURR.|de|WERT SIM.STROM|fr|VALEUR SIM.COUR.|it|VALORE SIM.CORR.",
         .access = kReadOnlyUnderCustodyTransfer,
         .unit = "|en|mA",
         .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 4, .max = 25}},
    Desc{.name = "CURROUTPADJSEL",
         .valid = kCurrOutpAdjustable,
         .classes = {VarClass::Parameter},
         .label = "|en|CURRENT ADJUST|de|STROMABGLEICH|fr|AJUSTAGE COURANT|it|TARATURA CORR.",
         .access = Access::ReadWrite,
         .post_edit = detail::kCurrOutpAdjSelPostEdit,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 2,
                  .entries = detail::kCurrOutpAdjSelEntries}},
    Desc{.name = "CURROUTPADJVAL",
         .valid = kCurrOutpAdjusting,
         .classes = {VarClass::Parameter},
         .label = "|en|VAL.CURR.ADJUST|de|WERT STROMABGL.|fr|VAL.AJUST.COUR.|it|VAL.TARAT.CORR.",
         .access = Access::ReadWrite,
         .unit = "|en|mA",
         .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0, .max = 25}},
};

}  // namespace kvx::var
