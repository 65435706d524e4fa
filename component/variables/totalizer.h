// Totalizer: the totalized volume and its overflow count in the totalizer's
// own unit, the reset, the behaviour on a fault, and the inventory counters.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace totalizer {

inline constexpr Flags kParameter{VarClass::Parameter};
inline constexpr Flags kDynamicParameter{VarClass::Parameter, VarClass::Dynamic};

// The totalizer counts in one of the volume units.
inline constexpr auto kUnits = EntriesOf(kVolumeUnits);

// Counting can be switched off on a fault only at administrator access.
inline constexpr auto kFailsafeModes = std::to_array<Entry>({
    {.value = 0, .text = "|en|STOP|de|STOPP|fr|BLOCAGE|it|FERMO"},
    {.value = 1, .text = "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VALEUR ACTUELLE|it|VALORE ATTUALE"},
    {.value = 2, .text = "|en|HOLD VALUE|de|WERT HALTEN|fr|MAINTIEN VALEUR|it|MANTIENI VALORE"},
    {.value = 3, .text = kOff, .when = kAtAdministratorAccess},
});

inline constexpr Type kCounter{
    .code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1e21, .max = 1e21};

}  // namespace totalizer

// Totalizer parameters.
inline constexpr std::array kTotalizer{
    // The unit follows the totalizer unit.
    Desc{.name = "TOTSUM",
         .valid = kAlways,
         .classes = totalizer::kDynamicParameter,
         .label = "|en|SUM|de|SUMME|fr|SOMME|it|SOMMA",
         .access = kWritableAtServiceAccessOnly,
         .unit = &kUnitOfTotal,
         .type = totalizer::kCounter},
    // Counts the overflows of the sum, in units of 1E7 of the totalizer unit.
    Desc{.name = "TOTOVERFLOW",
         .valid = kAlways,
         .classes = totalizer::kDynamicParameter,
         .label = "|en|OVERFLOW|de|UEBERLAUF|fr|DEBORDEMENT|it|TRABOCCO",
         .access = kWritableAtServiceAccessOnly,
         .unit = &kUnitOfTotalOverflow,
         .type = totalizer::kCounter},
    Desc{.name = "TOTUNITVOL",
         .valid = kAlways,
         .classes = totalizer::kParameter,
         .label = "|en|UNIT TOTALIZER|de|EINHT.SUMMENZ.|fr|UNITE TOTALIS.|it|UNITA TOTALIZZ.",
         .access = kReadOnlyUnderCustodyTransfer,
         .post_edit = kGiveUpdateNotice,
         .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 20, .entries = totalizer::kUnits}},
    Desc{.name = "TOTRST",
         .valid = kAlways,
         .classes = totalizer::kParameter,
         .label = "|en|RESET TOTAL.|de|RUECKS.SUMMENZ.|fr|RAZ TOTALISATEUR|it|AZZER.TOTALIZZ.",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kNoYes}},
    Desc{.name = "TOTFAILSAFEMODE",
         .valid = kAlways,
         .classes = totalizer::kParameter,
         .label = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
         .access = kReadOnlyUnderCustodyTransfer,
         .type =
             {.code = TypeCode::Enumerated, .size = 1, .max_enum = 3, .entries = totalizer::kFailsafeModes}},
    // The inventory counters always count in cubic metres.
    Desc{.name = "TOTSUMINVENT",
         .valid = kAtServiceAccess,
         .classes = totalizer::kDynamicParameter,
         .label = "|en|SUM INVENTORY|de|SUMME INVENTAR|fr|SOMME INVENTAIRE|it|SOMMA INVENTARIO",
         .access = Access::Read,
         .unit = "|en|m³",
         .type = totalizer::kCounter},
    Desc{.name = "TOTOVERFLOWINVENT",
         .valid = kAtServiceAccess,
         .classes = totalizer::kDynamicParameter,
         .label = "|en|OVERFL. INVENT.|de|UEBERL.INVENTAR|fr|DEBORD.INVENT.|it|TRABOC.INVENT.",
         .access = Access::Read,
         .unit = "|en|E7 m³",
         .type = totalizer::kCounter},
};

}  // namespace kvx::var
