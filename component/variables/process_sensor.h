// Process and sensor parameters.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace procsens {

// The low flow cut-off acts on the volume flow.
inline constexpr Rule kLowFlowCutOffOn = Eq<"PROCPARAASSIGNLOWFLOW", 1>;
// The response time applies while the empty pipe detection runs as "ON" or
// "OED" (both comparisons are read and evaluated).
inline constexpr Rule kEpdResponding = Any<Eq<"PROCPARAEPD", 1>, Eq<"PROCPARAEPD", 2>>;
// The nominal diameter unit selection decides which nominal diameter variable is valid: value 0
// validates SENSPARANOMINALDIAMETERMM and value 1 (next line) validates
// SENSPARANOMINALDIAMETERINCH, so at most one of the two is offered for any single value of the
// selection.
inline constexpr Rule kInMillimetres = Eq<"SYSUNITNOMINALDIAMETER", 0>;
inline constexpr Rule kInInches = Eq<"SYSUNITNOMINALDIAMETER", 1>;
// The sensor carries an empty pipe detection electrode.
inline constexpr Rule kHasEpdElectrode = Ne<"SENSPARAEPD", 0>;

// Whether `minuend` - `subtrahend` reaches `bound`. The difference is taken
// as in every comparison: the empty value counts as 0 and a truth value as
// -1 or 0. A text has no numeric value, so a difference with a text never
// reaches the bound.
inline Truth DifferenceReaches(const Tagged& minuend, const Tagged& subtrahend, double bound) {
  // Admits exactly three kinds (numbers, the empty value and truth values) and rejects text and
  // any other kind. For example, a minuend of 250 against an empty subtrahend gives 250 - 0 = 250,
  // which reaches a bound of 100.
  auto numeric = [](const Tagged& t) { return t.is_number() || t.empty() || t.kind() == TagKind::Bool; };
  // Rejecting first means as_double is only ever called on the three admitted kinds. A rejected
  // operand yields kFalse regardless of the bound, even a negative one.
  if (!numeric(minuend) || !numeric(subtrahend)) return kFalse;
  // The bound is inclusive. For example, full 340 minus empty 240 gives 100, which reaches 100,
  // while 320 minus 240 gives 80, which does not.
  return ToTruth(minuend.as_double() - subtrahend.as_double() >= bound);
}

// Two freshly read values compared with each other; the left one is read first.
inline Truth CompareValues(const Ctx& ctx, std::string_view left, Cmp op, std::string_view right) {
  // Both reads finish before Compare runs, so the comparison sees one snapshot of each value.
  const Tagged a = ReadValue(ctx, left);
  const Tagged b = ReadValue(ctx, right);
  // The operator applies as left op right. With Cmp::Lt, empty and full, the test therefore holds
  // when the empty coefficient is the smaller one.
  return Compare(a, op, b);
}

// Reads two values, the minuend first, and tests their difference.
inline Truth DifferenceOfValuesReaches(const Ctx& ctx, std::string_view minuend, std::string_view subtrahend,
                                       double bound) {
  // The minuend is read into a local before the subtrahend, so the reads happen in argument order
  // and not in whatever order a compiler picks for nested calls.
  const Tagged a = ReadValue(ctx, minuend);
  const Tagged b = ReadValue(ctx, subtrahend);
  // Passing the values on unchanged leaves all kind handling, including the text case, to
  // DifferenceReaches.
  return DifferenceReaches(a, b, bound);
}

// The empty pipe detection is adjusted: the sensor has the electrode, and the
// full pipe coefficient lies above the empty pipe coefficient, reaches 100
// and is at least 100 above it. Every operand is read anew and every
// comparison evaluated, in the order written.
inline Truth EmptyPipeAdjusted(const Ctx& ctx) {
  // Each test goes into its own local before any combining, so a failed electrode test still lets
  // the three coefficient tests below run. PROCPARAEPDFULLADJUST is read three times in total.
  const Truth electrode = kHasEpdElectrode(ctx);
  // Example: empty 150 and full 300 make this Lt test true.
  const Truth ordered = CompareValues(ctx, "PROCPARAEPDEMPTYADJUST", Cmp::Lt, "PROCPARAEPDFULLADJUST");
  // Only the full coefficient is held against 100 here; the empty one has no lower limit in this
  // test.
  const Truth full_reached = Ge<"PROCPARAEPDFULLADJUST", 100>(ctx);
  // Continuing the example, 300 - 150 = 150 reaches 100. With an empty coefficient of 250 the
  // difference would be 50, and this test alone would fail.
  const Truth apart = DifferenceOfValuesReaches(ctx, "PROCPARAEPDFULLADJUST", "PROCPARAEPDEMPTYADJUST", 100);
  // The four results are combined from the left: electrode, then order, then level, then distance.
  return And(And(And(electrode, ordered), full_reached), apart);
}

// The open electrode detection is adjusted: the empty value lies above the
// full value, reaches 100 and is at least 100 above it. Every operand is read
// anew and every comparison evaluated, in the order written.
inline Truth OpenElectrodeAdjusted(const Ctx& ctx) {
  // The direction is the reverse of the empty pipe test: here the empty value must be the larger.
  // Example: empty 400 and full 250 satisfy Gt.
  const Truth ordered = CompareValues(ctx, "PROCPARAOEDEMPTYADJUST", Cmp::Gt, "PROCPARAOEDFULLADJUST");
  // Continuing the example, 400 reaches 100. Unlike EmptyPipeAdjusted, no electrode rule is
  // evaluated here.
  const Truth empty_reached = Ge<"PROCPARAOEDEMPTYADJUST", 100>(ctx);
  // 400 - 250 = 150 reaches 100, so with these values all three tests hold.
  const Truth apart = DifferenceOfValuesReaches(ctx, "PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST", 100);
  // Two And steps, left to right, join the three results.
  return And(And(ordered, empty_reached), apart);
}

// The adjustment tests as rules, with the variables they read.
inline constexpr Rule kEmptyPipeAdjusted =
    Reading<&EmptyPipeAdjusted, "SENSPARAEPD", "PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST">;
// The names given to Reading are exactly the variables the function reads. kEmptyPipeAdjusted also
// lists SENSPARAEPD because kHasEpdElectrode reads it. Change a list whenever its function starts
// or stops reading a variable.
inline constexpr Rule kOpenElectrodeAdjusted =
    Reading<&OpenElectrodeAdjusted, "PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST">;

// These are the choices of PROCPARAEPD. OFF carries no condition. Both ON and ON ALT. need a
// completed empty pipe adjustment, while OED needs a completed open electrode adjustment. Values 1
// and 2 are the two that kEpdResponding tests to make the response time valid.
inline constexpr std::array<Entry, 4> kEpdModes{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = kOn, .when = kEmptyPipeAdjusted},
    {.value = 2, .text = "|en|OED|de|OED|fr|OED|it|OED", .when = kOpenElectrodeAdjusted},
    {.value = 3, .text = "|en|ON ALT.|de|EIN ALT.|fr|MARCHE ALT.|it|ATTIVO ALT.", .when = kEmptyPipeAdjusted},
}};

// These are the choices of PROCPARAEPDADJ. Value 1 depends on the sensor having the electrode.
// Value 2 has no condition of its own and sets with_previous instead. Values 3 and 4 carry neither
// a condition nor with_previous.
inline constexpr std::array<Entry, 5> kEpdAdjustments{{
    {.value = 0, .text = kOff},
    {.value = 1,
     .text = "|en|FULL PIPE ADJUST|de|VOLLROHRABGLEICH|fr|AJUST.TUBE PLEIN|it|TARAT.TUBO PIENO",
     .when = kHasEpdElectrode},
    {.value = 2,
     .text = "|en|EMPTY PIPE ADJ.|de|LEERROHRABGLEICH|fr|AJUST.TUBE VIDE|it|TARAT.TUBO VUOTO",
     .with_previous = true},
    {.value = 3, .text = "|en|OED FULL ADJUST|de|OED-VOLLABGLEICH|fr|AJUST.PLEIN OED|it|TARAT.PIENO OED"},
    {.value = 4, .text = "|en|OED EMPTY ADJ.|de|OED-LEERABGLEICH|fr|AJUST.VIDE OED|it|TARAT.VUOTO OED"},
}};

// An adjustment coefficient: read only, unbounded, no unit.
inline constexpr Type kCoefficient{
    .code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1e21, .max = 1e21};
// Both K-factors, positive and negative, share this type. It uses the same formats as
// kCoefficient, but edits are bounded to the range 0.5 to 2, both ends included.
inline constexpr Type kCalibrationFactor{
    .code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0.5, .max = 2};

}  // namespace procsens

// Process parameters.
inline constexpr std::array kProcPara{
    Desc{
        .name = "PROCPARAASSIGNLOWFLOW",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|ASSIGN LF-CUTOFF|de|ZUORD.SCHLEICHM.|fr|AFFECT.DEB.FUITE|it|ASSEGN.PORT.MIN.",
        .access = kReadOnlyUnderCustodyTransfer,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kOffOrVolumeFlow},
    },
    Desc{
        .name = "PROCPARALOWFLOWCUTONVAL",
        .valid = procsens::kLowFlowCutOffOn,
        .classes = {VarClass::Parameter},
        .label = "|en|ON-VAL.LF-CUTOFF|de|EIN-P.SCHLEICHM.|fr|ENCL.DEBIT FUITE|it|ATTIV.PORT.MIN.",
        .access = kReadOnlyUnderCustodyTransfer,
        .unit = &kUnitOfVolumeFlow,
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0, .max = 1e21},
    },
    Desc{
        .name = "PROCPARALOWFLOWCUTHYST",
        .valid = procsens::kLowFlowCutOffOn,
        .classes = {VarClass::Parameter},
        .label = "|en|OFFVAL.LF-CUTOFF|de|AUS-P.SCHLEICHM.|fr|DECL.DEBIT FUITE|it|DISATT.PORT.MIN.",
        .access = kReadOnlyUnderCustodyTransfer,
        .unit = "|en|%",
        .type = {.code = TypeCode::Float, .display = "4.0f", .edit = "4.0f", .min = 0, .max = 100},
    },
    Desc{
        .name = "PROCPARAEPD",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|EMPTY PIPE DET.|de|LEERROHRUEBERW.|fr|DETECT.TUBE VIDE|it|RIL.TUBO VUOTO",
        .access = Access::ReadWrite,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 6, .entries = procsens::kEpdModes},
    },
    Desc{
        .name = "PROCPARAEPDEMPTYADJUST",
        .valid = kServiceAccessOnly,
        .classes = {VarClass::Parameter},
        .label = "|en|EMPTY PIPE COEF.|de|KOEFF. LEERROHR|fr|COEF. TUBE VIDE|it|COEFF.TUBO VUOTO",
        .access = Access::Read,
        .unit = "|en|",
        .type = procsens::kCoefficient,
    },
    Desc{
        .name = "PROCPARAEPDFULLADJUST",
        .valid = kServiceAccessOnly,
        .classes = {VarClass::Parameter},
        .label = "|en|FULL PIPE COEF.|de|KOEFF. VOLLROHR|fr|COEF. TUBE PLEIN|it|COEFF.TUBO PIENO",
        .access = Access::Read,
        .unit = "|en|",
        .type = procsens::kCoefficient,
    },
    Desc{
        .name = "PROCPARAEPDRESPONSETIME",
        .valid = procsens::kEpdResponding,
        .classes = {VarClass::Parameter},
        .label = "|en|EPD RESPONSETIME|de|EPD-ANSPRECHZEIT|fr|TPS REPONSE EPD|it|TEMPO RISP. EPD",
        .access = Access::ReadWrite,
        .unit = "|en|s",
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 1, .max = 100},
    },
    Desc{
        .name = "PROCPARAEPDTIME",
        .valid = kServiceAccessOnly,
        .classes = {VarClass::Parameter},
        .label = "|en|EPD PERIOD|de|EPD-PERIODE|fr|PERIODE EPD|it|PERIODO EPD",
        .access = Access::ReadWrite,
        .unit = "|en|ms",
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 2, .max = 10},
    },
    Desc{
        .name = "PROCPARAOEDEMPTYADJUST",
        .valid = kServiceAccessOnly,
        .classes = {VarClass::Parameter},
        .label = "|en|OED EMPTY VALUE|de|OED-LEERWERT|fr|VALEUR VIDE OED|it|VALORE VUOTO OED",
        .access = Access::Read,
        .unit = "|en|",
        .type = procsens::kCoefficient,
    },
    Desc{
        .name = "PROCPARAOEDFULLADJUST",
        .valid = kServiceAccessOnly,
        .classes = {VarClass::Parameter},
        .label = "|en|OED FULL VALUE|de|OED-VOLLWERT|fr|VALEUR PLEIN OED|it|VALORE PIENO OED",
        .access = Access::Read,
        .unit = "|en|",
        .type = procsens::kCoefficient,
    },
    Desc{
        .name = "PROCPARAEPDADJ",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|EPD ADJUSTMENT|de|EPD-ABGLEICH|fr|AJUSTAGE EPD|it|TARATURA EPD",
        .access = kReadOnlyUnderCustodyTransfer,
        .type =
            {.code = TypeCode::Enumerated, .size = 1, .max_enum = 6, .entries = procsens::kEpdAdjustments},
    },
};

// Sensor parameters.
inline constexpr std::array kSensPara{
    Desc{
        .name = "SENSPARACALFACTORPOSITIVE",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|K-FACTOR POS.|de|K-FAKTOR POS.|fr|FACTEUR K POS.|it|FATTORE K POS.",
        .access = kWritableAtServiceAccess,
        .unit = "|en|",
        .type = procsens::kCalibrationFactor,
    },
    Desc{
        .name = "SENSPARACALFACTORNEGATIVE",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|K-FACTOR NEG.|de|K-FAKTOR NEG.|fr|FACTEUR K NEG.|it|FATTORE K NEG.",
        .access = kWritableAtServiceAccess,
        .unit = "|en|",
        .type = procsens::kCalibrationFactor,
    },
    Desc{
        .name = "SENSPARAZEROPOINT",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|ZEROPOINT|de|NULLPUNKT|fr|POINT ZERO|it|PUNTO ZERO",
        .access = kWritableAtServiceAccess,
        .unit = "|en|",
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1000, .max = 1000},
    },
    Desc{
        .name = "SENSPARANOMINALDIAMETERMM",
        .valid = procsens::kInMillimetres,
        .classes = {VarClass::Parameter},
        .label = "|en|NOMINAL DIAMETER|de|NENNWEITE|fr|DIAMETRE NOMINAL|it|DIAMETRO NOMIN.",
        .access = kWritableAtServiceAccess,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 138, .entries = kNominalDiametersMm},
    },
    Desc{
        .name = "SENSPARANOMINALDIAMETERINCH",
        .valid = procsens::kInInches,
        .classes = {VarClass::Parameter},
        .label = "|en|NOMINAL DIAMETER|de|NENNWEITE|fr|DIAMETRE NOMINAL|it|DIAMETRO NOMIN.",
        .access = kWritableAtServiceAccess,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 138, .entries = kNominalDiametersInch},
    },
    Desc{
        .name = "SENSPARAREALDIAMETER",
        .valid = kServiceAccessOnly,
        .classes = {VarClass::Parameter},
        .label = "|en|ACTUAL DIAMETER|de|INNENDURCHMESSER|fr|DIAMETRE REEL|it|DIAMETRO EFFETT.",
        .access = Access::Read,
        .unit = &kUnitOfDiameter,
        .type = {.code = TypeCode::Float, .display = "5.1f", .edit = "5.1f", .min = 0, .max = 1e21},
    },
    Desc{
        .name = "SENSPARAMEASURINGPERIOD",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|MEASURING PERIOD|de|MESSPERIODE|fr|PERIODE MESURE|it|PERIODO MISURA",
        .access = kWritableAtServiceAccess,
        .unit = "|en|ms",
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0, .max = 1000},
    },
    Desc{
        .name = "SENSPARASHOT",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|OVERVOLT. TIME|de|UEBERSPANN.ZEIT|fr|TEMPS SURTENSION|it|TEMPO SOVRATENS.",
        .access = kWritableAtServiceAccess,
        .unit = "|en|ms",
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = 0, .max = 500},
    },
    Desc{
        .name = "SENSPARAEPD",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|EPD ELECTRODE|de|EPD-ELEKTRODE|fr|ELECTRODE EPD|it|ELETTRODO EPD",
        .access = kWritableAtServiceAccess,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kNoYes},
    },
};

}  // namespace kvx::var
