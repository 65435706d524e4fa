// The device's unit tables and the nominal diameter code table. Unit codes
// are the device's own coding, without gaps; every text is English only.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "variables/shared_rules.h"
#include "variables/variable.h"

namespace kvx::var {

// Volume-flow units: 4 x the volume code + time base (0 s, 1 min, 2 h, 3 d).
inline constexpr std::array<std::string_view, 84> kVolumeFlowUnits{
    "|en|cm³/s",            // 0
    "|en|cm³/m",            // 1
    "|en|cm³/h",            // 2
    "|en|cm³/d",            // 3
    "|en|dm³/s",            // 4
    "|en|dm³/m",            // 5
    "|en|dm³/h",            // 6
    "|en|dm³/d",            // 7
    "|en|m³/s",             // 8
    "|en|m³/m",             // 9
    "|en|m³/h",             // 10
    "|en|m³/d",             // 11
    "|en|ml/s",             // 12
    "|en|ml/m",             // 13
    "|en|ml/h",             // 14
    "|en|ml/d",             // 15
    "|en|l/s",              // 16
    "|en|l/m",              // 17
    "|en|l/h",              // 18
    "|en|l/d",              // 19
    "|en|hl/s",             // 20
    "|en|hl/m",             // 21
    "|en|hl/h",             // 22
    "|en|hl/d",             // 23
    "|en|Ml/s MEGA",        // 24
    "|en|Ml/m MEGA",        // 25
    "|en|Ml/h MEGA",        // 26
    "|en|Ml/d MEGA",        // 27
    "|en|cc/s",             // 28
    "|en|cc/m",             // 29
    "|en|cc/h",             // 30
    "|en|cc/d",             // 31
    "|en|af/s",             // 32
    "|en|af/m",             // 33
    "|en|af/h",             // 34
    "|en|af/d",             // 35
    "|en|ft³/s",            // 36
    "|en|ft³/m",            // 37
    "|en|ft³/h",            // 38
    "|en|ft³/d",            // 39
    "|en|ozf/s",            // 40
    "|en|ozf/m",            // 41
    "|en|ozf/h",            // 42
    "|en|ozf/d",            // 43
    "|en|US gal/s",         // 44
    "|en|US gal/m",         // 45
    "|en|US gal/h",         // 46
    "|en|US gal/d",         // 47
    "|en|US Mgal/s",        // 48
    "|en|US Mgal/m",        // 49
    "|en|US Mgal/h",        // 50
    "|en|US Mgal/d",        // 51
    "|en|US bbl/s NORM.",   // 52
    "|en|US bbl/m NORM.",   // 53
    "|en|US bbl/h NORM.",   // 54
    "|en|US bbl/d NORM.",   // 55
    "|en|US bbl/s BEER",    // 56
    "|en|US bbl/m BEER",    // 57
    "|en|US bbl/h BEER",    // 58
    "|en|US bbl/d BEER",    // 59
    "|en|US bbl/s PETR.",   // 60
    "|en|US bbl/m PETR.",   // 61
    "|en|US bbl/h PETR.",   // 62
    "|en|US bbl/d PETR.",   // 63
    "|en|US bbl/s TANK",    // 64
    "|en|US bbl/m TANK",    // 65
    "|en|US bbl/h TANK",    // 66
    "|en|US bbl/d TANK",    // 67
    "|en|imp.gal/s",        // 68
    "|en|imp.gal/m",        // 69
    "|en|imp.gal/h",        // 70
    "|en|imp.gal/d",        // 71
    "|en|imp.Mgal/s",       // 72
    "|en|imp.Mgal/m",       // 73
    "|en|imp.Mgal/h",       // 74
    "|en|imp.Mgal/d",       // 75
    "|en|imp.bbl/s BEER",   // 76
    "|en|imp.bbl/m BEER",   // 77
    "|en|imp.bbl/h BEER",   // 78
    "|en|imp.bbl/d BEER",   // 79
    "|en|imp.bbl/s PETR.",  // 80
    "|en|imp.bbl/m PETR.",  // 81
    "|en|imp.bbl/h PETR.",  // 82
    "|en|imp.bbl/d PETR.",  // 83
};

// Volume units.
inline constexpr std::array<std::string_view, 21> kVolumeUnits{
    "|en|cm³",               // 0
    "|en|dm³",               // 1
    "|en|m³",                // 2
    "|en|ml",                // 3
    "|en|l",                 // 4
    "|en|hl",                // 5
    "|en|Ml MEGA",           // 6
    "|en|cc",                // 7
    "|en|af",                // 8
    "|en|ft³",               // 9
    "|en|oz f",              // 10
    "|en|US gal",            // 11
    "|en|US Mgal",           // 12
    "|en|US bbl NORM.FL.",   // 13
    "|en|US bbl BEER",       // 14
    "|en|US bbl PETROCH.",   // 15
    "|en|US bbl TANK",       // 16
    "|en|imp.gal",           // 17
    "|en|imp.Mgal",          // 18
    "|en|imp.bbl BEER",      // 19
    "|en|imp.bbl PETROCH.",  // 20
};

// Length units of the nominal diameter selector.
inline constexpr std::array<std::string_view, 2> kLengthUnits{
    "|en|MILLIMETER",  // 0
    "|en|INCH",        // 1
};

// Unit of the actual diameter by the length selector.
inline constexpr std::array<std::string_view, 2> kDiameterUnits{
    "|en|mm",  // 0
    "|en|in",  // 1
};

// Unit of the pulse value by the volume selector.
inline constexpr std::array<std::string_view, 21> kPulseValueUnits{
    "|en|cm³/P",               // 0
    "|en|dm³/P",               // 1
    "|en|m³/P",                // 2
    "|en|ml/P",                // 3
    "|en|l/P",                 // 4
    "|en|hl/P",                // 5
    "|en|Ml MEGA/P",           // 6
    "|en|cc/P",                // 7
    "|en|af/P",                // 8
    "|en|ft³/P",               // 9
    "|en|ozf/P",               // 10
    "|en|US gal/P",            // 11
    "|en|US Mgal/P",           // 12
    "|en|US bbl NORM.FL./P",   // 13
    "|en|US bbl BEER/P",       // 14
    "|en|US bbl PETROCH./P",   // 15
    "|en|US bbl TANK/P",       // 16
    "|en|imp.gal/P",           // 17
    "|en|imp.Mgal/P",          // 18
    "|en|imp.bbl BEER/P",      // 19
    "|en|imp.bbl PETROCH./P",  // 20
};

// Unit of the totalized sum by the totalizer unit.
inline constexpr std::array<std::string_view, 21> kTotalUnits{
    "|en|cm³",               // 0
    "|en|dm³",               // 1
    "|en|m³",                // 2
    "|en|ml",                // 3
    "|en|l",                 // 4
    "|en|hl",                // 5
    "|en|Ml MEGA",           // 6
    "|en|cc",                // 7
    "|en|af",                // 8
    "|en|ft³",               // 9
    "|en|ozf",               // 10
    "|en|US gal",            // 11
    "|en|US Mgal",           // 12
    "|en|US bbl NORM.FL.",   // 13
    "|en|US bbl BEER",       // 14
    "|en|US bbl PETROCH.",   // 15
    "|en|US bbl TANK",       // 16
    "|en|imp.gal",           // 17
    "|en|imp.Mgal",          // 18
    "|en|imp.bbl BEER",      // 19
    "|en|imp.bbl PETROCH.",  // 20
};

// Unit of the totalizer overflow count by the totalizer unit.
inline constexpr std::array<std::string_view, 21> kTotalOverflowUnits{
    "|en|E7 cm³",               // 0
    "|en|E7 dm³",               // 1
    "|en|E7 m³",                // 2
    "|en|E7 ml",                // 3
    "|en|E7 l",                 // 4
    "|en|E7 hl",                // 5
    "|en|E7 Ml MEGA",           // 6
    "|en|E7 cc",                // 7
    "|en|E7 af",                // 8
    "|en|E7 ft³",               // 9
    "|en|E7 ozf",               // 10
    "|en|E7 US gal",            // 11
    "|en|E7 US Mgal",           // 12
    "|en|E7 US bbl NORM.FL.",   // 13
    "|en|E7 US bbl BEER",       // 14
    "|en|E7 US bbl PETROCH.",   // 15
    "|en|E7 US bbl TANK",       // 16
    "|en|E7 imp.gal",           // 17
    "|en|E7 imp.Mgal",          // 18
    "|en|E7 imp.bbl BEER",      // 19
    "|en|E7 imp.bbl PETROCH.",  // 20
};

// A unit table offered as the entries of its selector, codes ascending.
template <std::size_t N>
constexpr std::array<Entry, N> EntriesOf(const std::array<std::string_view, N>& texts) {
  // Starts from a value-initialized array, so each element already holds Entry's defaults before
  // the loop runs. The loop then sets only value and text, so every member it leaves out, such as
  // when, keeps the default that Entry declares. Selectors built from these tables therefore never
  // set when code by code, unlike the nominal diameter tables below, which restrict some codes to
  // administrator access by hand.
  std::array<Entry, N> out{};
  // The code of each entry is its position in the text table, which keeps the codes gapless and
  // ascending as the header requires. For example, position 2 of kVolumeUnits holds m³, so the
  // entry becomes value 2 with text m³. Inserting or reordering a text therefore renumbers every
  // later code and puts it out of step with the other tables that share the same selector. The
  // cast to std::int32_t loses nothing for the tables here, whose largest index is 83.
  for (std::size_t i = 0; i < N; ++i) out[i] = Entry{.value = static_cast<std::int32_t>(i), .text = texts[i]};
  // N is deduced from the table, so the entry count always equals the text count. The selector
  // Desc states its max_enum separately, and the tables here keep it at N - 1: 84 volume-flow
  // texts give codes 0 to 83, and SYSUNITVOLFLOW declares max_enum 83. Because the function is
  // constexpr and each caller is a constexpr variable, every table is built during compilation.
  return out;
}

// Nominal diameters, shown as DN sizes.
inline constexpr std::array<Entry, 44> kNominalDiametersMm{{
    {.value = 0, .text = "|en|DN01", .when = kAtAdministratorAccess},
    {.value = 1, .text = "|en|DN02"},
    {.value = 2, .text = "|en|DN03", .when = kAtAdministratorAccess},
    {.value = 3, .text = "|en|DN3.5", .when = kAtAdministratorAccess},
    {.value = 4, .text = "|en|DN04"},
    {.value = 5, .text = "|en|DN06", .when = kAtAdministratorAccess},
    {.value = 6, .text = "|en|DN08"},
    {.value = 7, .text = "|en|DN10", .when = kAtAdministratorAccess},
    {.value = 8, .text = "|en|DN15"},
    {.value = 9, .text = "|en|DN20", .when = kAtAdministratorAccess},
    {.value = 10, .text = "|en|DN25"},
    {.value = 11, .text = "|en|DN32"},
    {.value = 12, .text = "|en|DN40"},
    {.value = 13, .text = "|en|DN50"},
    {.value = 14, .text = "|en|DN65"},
    {.value = 15, .text = "|en|DN80"},
    {.value = 16, .text = "|en|DN100"},
    {.value = 17, .text = "|en|DN125"},
    {.value = 18, .text = "|en|DN150"},
    {.value = 19, .text = "|en|DN200"},
    {.value = 20, .text = "|en|DN250"},
    {.value = 21, .text = "|en|DN300"},
    {.value = 22, .text = "|en|DN350"},
    {.value = 23, .text = "|en|DN400"},
    {.value = 24, .text = "|en|DN450"},
    {.value = 25, .text = "|en|DN500"},
    {.value = 26, .text = "|en|DN600"},
    {.value = 27, .text = "|en|DN700"},
    {.value = 28, .text = "|en|30"},
    {.value = 29, .text = "|en|DN800"},
    {.value = 30, .text = "|en|DN900"},
    {.value = 31, .text = "|en|DN1000"},
    {.value = 32, .text = "|en|DN1050", .when = kAtAdministratorAccess},
    {.value = 33, .text = "|en|42"},
    {.value = 34, .text = "|en|DN1200"},
    {.value = 35, .text = "|en|DN1400"},
    {.value = 36, .text = "|en|54"},
    {.value = 37, .text = "|en|DN1500", .when = kAtAdministratorAccess},
    {.value = 38, .text = "|en|60"},
    {.value = 39, .text = "|en|DN1600"},
    {.value = 40, .text = "|en|66"},
    {.value = 41, .text = "|en|DN1800"},
    {.value = 42, .text = "|en|DN2000"},
    {.value = 43, .text = "|en|78"},
}};

// Nominal diameters, shown in inches.
inline constexpr std::array<Entry, 44> kNominalDiametersInch{{
    {.value = 0, .text = "|en|1/24", .when = kAtAdministratorAccess},
    {.value = 1, .text = "|en|1/12"},
    {.value = 2, .text = "|en|1/8", .when = kAtAdministratorAccess},
    {.value = 3, .text = "|en|9/64", .when = kAtAdministratorAccess},
    {.value = 4, .text = "|en|5/32"},
    {.value = 5, .text = "|en|1/4", .when = kAtAdministratorAccess},
    {.value = 6, .text = "|en|5/16"},
    {.value = 7, .text = "|en|3/8", .when = kAtAdministratorAccess},
    {.value = 8, .text = "|en|1/2"},
    {.value = 9, .text = "|en|3/4", .when = kAtAdministratorAccess},
    {.value = 10, .text = "|en|1"},
    {.value = 11, .text = "|en|DN32"},
    {.value = 12, .text = "|en|1 1/2"},
    {.value = 13, .text = "|en|2"},
    {.value = 14, .text = "|en|2 1/2"},
    {.value = 15, .text = "|en|3"},
    {.value = 16, .text = "|en|4"},
    {.value = 17, .text = "|en|DN125"},
    {.value = 18, .text = "|en|6"},
    {.value = 19, .text = "|en|8"},
    {.value = 20, .text = "|en|10"},
    {.value = 21, .text = "|en|12"},
    {.value = 22, .text = "|en|14"},
    {.value = 23, .text = "|en|16"},
    {.value = 24, .text = "|en|18"},
    {.value = 25, .text = "|en|20"},
    {.value = 26, .text = "|en|24"},
    {.value = 27, .text = "|en|28"},
    {.value = 28, .text = "|en|30"},
    {.value = 29, .text = "|en|32"},
    {.value = 30, .text = "|en|36"},
    {.value = 31, .text = "|en|40"},
    {.value = 32, .text = "|en|42", .when = kAtAdministratorAccess},
    {.value = 33, .text = "|en|42"},
    {.value = 34, .text = "|en|48"},
    {.value = 35, .text = "|en|DN1400"},
    {.value = 36, .text = "|en|54"},
    {.value = 37, .text = "|en|60", .when = kAtAdministratorAccess},
    {.value = 38, .text = "|en|60"},
    {.value = 39, .text = "|en|DN1600"},
    {.value = 40, .text = "|en|66"},
    {.value = 41, .text = "|en|72"},
    {.value = 42, .text = "|en|DN2000"},
    {.value = 43, .text = "|en|78"},
}};

// Units that follow a selector.
inline constexpr UnitBySelector kUnitOfVolumeFlow{"SYSUNITVOLFLOW", kVolumeFlowUnits};
// Pairs the pulse value unit with the SYSUNITVOL selector, whose codes come from kVolumeUnits. The
// selector's code picks the text at the same position here, so this table keeps the same 21
// entries in the same order, each with /P added; for example, SYSUNITVOL code 4 (l) shows l/P. The
// link to the selector is by name only, so the string must spell that Desc's name exactly.
inline constexpr UnitBySelector kUnitOfPulseValue{"SYSUNITVOL", kPulseValueUnits};
// Ties the actual diameter unit to SYSUNITNOMINALDIAMETER, whose two codes come from kLengthUnits:
// code 0 (MILLIMETER) shows mm and code 1 (INCH) shows in. The selector's max_enum of 1 keeps its
// code inside this two-entry table. The two nominal diameter tables above likewise hold the same
// 44 codes, once in DN form and once in inches.
inline constexpr UnitBySelector kUnitOfDiameter{"SYSUNITNOMINALDIAMETER", kDiameterUnits};
// The totalized sum TOTSUM follows TOTUNITVOL, which offers the 21 codes of kVolumeUnits through
// totalizer::kUnits with max_enum 20, so kTotalUnits keeps the same order; for example, TOTUNITVOL
// code 11 shows the sum in US gal. This selector is a Desc of its own, separate from SYSUNITVOL,
// so the totalizer unit can differ from the volume unit chosen for the pulse value.
inline constexpr UnitBySelector kUnitOfTotal{"TOTUNITVOL", kTotalUnits};
// Keyed on the same TOTUNITVOL selector as kUnitOfTotal, so one edit of that selector switches the
// units of TOTSUM and TOTOVERFLOW together, and the two always name the same base unit. Each text
// carries E7 because the overflow is counted in units of 1E7 of the totalizer unit. With code 4,
// the sum reads in l and the overflow in E7 l, so an overflow count of 3 stands for 3E7 l.
inline constexpr UnitBySelector kUnitOfTotalOverflow{"TOTUNITVOL", kTotalOverflowUnits};

}  // namespace kvx::var
