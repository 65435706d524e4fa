// System units and the measured value.
#pragma once

#include <array>

#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace detail {

// Selector entries for SYSUNITVOLFLOW, with codes 0 to 83 to match its max_enum of 83. Each code
// is 4 × the kVolumeUnits code + the time base. For example, code 10 = 4 × 2 + 2 is m³/h, and code
// 83 = 4 × 20 + 3 is imp.bbl PETR. per day.
inline constexpr auto kVolumeFlowUnitEntries = EntriesOf(kVolumeFlowUnits);
// Entries for SYSUNITVOL, codes 0 to 20. totalizer::kUnits builds an equal array from the same
// table, so both selectors offer identical codes and texts.
inline constexpr auto kVolumeUnitEntries = EntriesOf(kVolumeUnits);
// Two entries within SYSUNITNOMINALDIAMETER's max_enum of 1: MILLIMETER as 0 and INCH as 1. As
// inline constexpr variables, these arrays have a single definition shared by every translation
// unit that includes this header.
inline constexpr auto kLengthUnitEntries = EntriesOf(kLengthUnits);

}  // namespace detail

// The measured value.
inline constexpr std::array kMeasVar{
    // The unit follows the volume-flow selector.
    Desc{.name = "MEASVARVOLFLOW",
         .valid = kAlways,
         .classes = {VarClass::Parameter, VarClass::Dynamic},
         .label = "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUM.",
         .access = Access::Read,
         .unit = &kUnitOfVolumeFlow,
         .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1e21, .max = 1e21}},
};

// The unit selectors.
inline constexpr std::array kSysUnit{
    Desc{.name = "SYSUNITVOLFLOW",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|UNIT VOLUME FLOW|de|EINHT.VOL.FLUSS|fr|UNITE DEBIT VOL.|it|UNITA  PORT.VOL",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 83,
                  .entries = detail::kVolumeFlowUnitEntries}},
    // The volume unit is fixed while an approved pulse output runs under
    // custody transfer.
    Desc{.name = "SYSUNITVOL",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|UNIT VOLUME|de|EINHEIT VOLUMEN|fr|UNITE VOLUME|it|UNITA VOLUME",
         .access = kReadOnlyUnderApprovedPulseOutput,
         .post_edit = kGiveUpdateNotice,
         .type = {.code = TypeCode::Enumerated,
                  .size = 1,
                  .max_enum = 20,
                  .entries = detail::kVolumeUnitEntries}},
    Desc{.name = "SYSUNITNOMINALDIAMETER",
         .valid = kAlways,
         .classes = {VarClass::Parameter},
         .label = "|en|UNIT LENGTH|de|EINHEIT LAENGE|fr|UNITE LONGUEUR|it|UNITA LUNGHEZZA",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type =
             {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = detail::kLengthUnitEntries}},
};

}  // namespace kvx::var
