// Pulse and frequency output block: the second output works either as a
// pulse output or as a frequency output; the operation mode chooses the half
// of the block that is in use.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace pulse_freq {

// Valid while the pulse/frequency block is fitted and R holds; nothing else is
// read when the block is missing.
template <Rule R>
inline constexpr Rule WhileFitted = Gate<kPulseFreqOutputFitted, R>;

// The frequency half: operation mode "FREQUENCY".
inline constexpr Rule kFrequencyMode = WhileFitted<Eq<"PULSEFREQOUTPOPERATIONMODE", 1>>;
// The frequency output is in use: assigned and in frequency mode.
inline constexpr Rule kFrequencyOn =
    WhileFitted<All<Ne<"FREQOUTPASSIGN", 0>, Eq<"PULSEFREQOUTPOPERATIONMODE", 1>>>;
// The frequency output in use falls back to the failsafe level.
inline constexpr Rule kFrequencyFailsafeLevel = WhileFitted<
    All<Eq<"PULSEFREQOUTPOPERATIONMODE", 1>, Ne<"FREQOUTPASSIGN", 0>, Eq<"FREQOUTPFAILSAFEMODE", 1>>>;
// The frequency output in use is simulated.
inline constexpr Rule kFrequencySimulated =
    WhileFitted<All<Eq<"PULSEFREQOUTPOPERATIONMODE", 1>, Ne<"FREQOUTPASSIGN", 0>, Eq<"FREQOUTPSIMMODE", 1>>>;

// The pulse half: operation mode "PULSE".
inline constexpr Rule kPulseMode = WhileFitted<Eq<"PULSEFREQOUTPOPERATIONMODE", 0>>;
// The pulse output is in use: assigned and in pulse mode.
inline constexpr Rule kPulseOn =
    WhileFitted<All<Ne<"PULSEOUTPASSIGN", 0>, Eq<"PULSEFREQOUTPOPERATIONMODE", 0>>>;

// The frequency mode is offered only while the pulse output is not approved
// for custody transfer.
inline constexpr Rule kFrequencyOffered = Eq<"is_PulseOutpCalibration", 0>;

// The only pre-edit action listed for PULSEFREQOUTPOPERATIONMODE. The FREQUENCY entry of
// kOperationModes is gated by kFrequencyOffered, which reads is_PulseOutpCalibration and not a
// stored parameter. supervision.h pairs its own is_ values with pre-edit actions in the same way,
// so the action named here is the one run before the mode's choices are built.
inline constexpr std::array<std::string_view, 1> kOperationModePreEdit{"IsPulseOutpCalibration"};

// Class flags for every entry of kPulseFreq except the actual frequency. Settings and selections
// alike use this plain parameter class.
inline constexpr Flags kParameter{VarClass::Parameter};
// Adds the Dynamic class to the plain parameter class. In kPulseFreq only FREQOUTPNOMINALVAL, the
// read-only actual frequency, uses it.
inline constexpr Flags kDynamicParameter{VarClass::Parameter, VarClass::Dynamic};

// Value 0 PULSE is always offered, while value 1 FREQUENCY is offered only while kFrequencyOffered
// holds. With is_PulseOutpCalibration at 1, the list shrinks to PULSE alone. The half rules
// kPulseMode and kFrequencyMode then keep the pulse parameters in view. Both values fall within
// the max_enum of 1 that the operation mode passes to Enumerated.
inline constexpr std::array<Entry, 2> kOperationModes{{
    {.value = 0, .text = "|en|PULSE|de|IMPULS|fr|IMPULSION|it|IMPULSO"},
    {.value = 1, .text = "|en|FREQUENCY|de|FREQUENZ|fr|FREQUENCE|it|FREQUENZA", .when = kFrequencyOffered},
}};

// One signal table shared by FREQOUTPSIGNAL and PULSEOUTPSIGNAL, so both halves offer the same two
// choices. Its values 0 and 1 match the max_enum of 1 that both parameters pass.
inline constexpr std::array<Entry, 2> kSignals{{
    {.value = 0, .text = "|en|PASSIVE/POSITIVE|de|PASSIV/POSITIV|fr|PASSIF/POSITIF|it|PASSIVO/POSITIVO"},
    {.value = 1, .text = "|en|PASSIVE/NEGATIVE|de|PASSIV/NEGATIV|fr|PASSIF/NEGATIF|it|PASSIVO/NEGATIVO"},
}};

// Shared by both failsafe tables under the same value 0. The pulse and frequency halves therefore
// show one wording and store one number for this choice.
inline constexpr std::string_view kFallbackValue =
    "|en|FALLBACK VALUE|de|RUHEPEGEL|fr|VALEUR REPLI|it|LIVELLO RIPOSO";
// Shared by both failsafe tables under value 2. The value is kept in the pulse table even though
// value 1 is left out there.
inline constexpr std::string_view kHoldValue =
    "|en|HOLD VALUE|de|WERT HALTEN|fr|MAINTIEN VALEUR|it|MANTIENI VALORE";
// Shared by both failsafe tables under value 3, which is also the max_enum that both failsafe mode
// parameters pass.
inline constexpr std::string_view kActualValue =
    "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VALEUR ACTUELLE|it|VALORE ATTUALE";

// Value 1, FAILSAFE LEVEL, is the only choice that brings in a further parameter.
// kFrequencyFailsafeLevel makes FREQOUTPFAILSAFEVAL valid only while FREQOUTPFAILSAFEMODE is 1 and
// the frequency output is in use. If any other mode is selected, that value stays hidden.
inline constexpr std::array<Entry, 4> kFrequencyFailsafeModes{{
    {.value = 0, .text = kFallbackValue},
    {.value = 1, .text = "|en|FAILSAFE LEVEL|de|FEHLERPEGEL|fr|NIVEAU DEFAUT|it|LIVELLO SICUREZ."},
    {.value = 2, .text = kHoldValue},
    {.value = 3, .text = kActualValue},
}};

// The pulse output has no failsafe level.
inline constexpr std::array<Entry, 3> kPulseFailsafeModes{{
    {.value = 0, .text = kFallbackValue},
    {.value = 2, .text = kHoldValue},
    {.value = 3, .text = kActualValue},
}};

// Unit of the end frequency, the failsafe value, the actual frequency and the simulated frequency.
// Each of these four is a float capped at 1250. The end frequency alone starts at 2; the other
// three start at 0.
inline constexpr std::string_view kHertz = "|en|Hz";

// An enumerated parameter of one byte.
constexpr Type Enumerated(std::int32_t max_enum, std::span<const Entry> entries) {
  // Builds a one-byte enumerated type. max_enum is passed apart from the entries, so the bound can
  // leave gaps. For example, PULSEOUTPFAILSAFEMODE passes 3 with entries 0, 2 and 3, so 1 lies
  // within the bound but has no text. Any other Type fields keep their defaults.
  return Type{.code = TypeCode::Enumerated, .size = 1, .max_enum = max_enum, .entries = entries};
}
// A float parameter with its own format and range.
constexpr Type Float(std::string_view format, double min, double max) {
  // Uses the one format string for both display and edit, so a value is typed in the same layout
  // it is shown in. For example, FREQOUTPENDFREQ uses "7.6f" between 2 and 1250. Scaling is not
  // set here, unlike the float builder in supervision.h.
  return Type{.code = TypeCode::Float, .display = format, .edit = format, .min = min, .max = max};
}

}  // namespace pulse_freq

// Pulse/frequency output parameters.
inline constexpr std::array kPulseFreq{
    Desc{.name = "PULSEFREQOUTPOPERATIONMODE",
         .valid = kPulseFreqOutputFitted,
         .classes = pulse_freq::kParameter,
         .label = "|en|OPERATION MODE|de|BETRIEBSART|fr|MODE FONCTIONN.|it|MODO OPERATIVO",
         .access = kReadOnlyUnderApprovedPulseOutput,
         .pre_edit = pulse_freq::kOperationModePreEdit,
         .post_edit = kGiveUpdateNotice,
         .type = pulse_freq::Enumerated(1, pulse_freq::kOperationModes)},
    Desc{.name = "FREQOUTPASSIGN",
         .valid = pulse_freq::kFrequencyMode,
         .classes = pulse_freq::kParameter,
         .label = "|en|ASSIGN FREQUENCY|de|ZUORD. FREQUENZ|fr|AFFECT.FREQUENCE|it|ASSEGN.FREQUENZA",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = pulse_freq::Enumerated(1, kOffOrVolumeFlow)},
    Desc{.name = "FREQOUTPENDFREQ",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|END VALUE FREQ|de|ENDWERT FREQ.|fr|VALEUR FIN FREQ.|it|FONDO SCALA FREQ",
         .access = Access::ReadWrite,
         .unit = pulse_freq::kHertz,
         .type = pulse_freq::Float("7.6f", 2, 1250)},
    Desc{.name = "FREQOUTPENDVAL",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|VALUE f HIGH|de|WERT f HOCH|fr|VALEUR f HAUTE|it|VALORE f ALTA",
         .access = Access::ReadWrite,
         .unit = &kUnitOfVolumeFlow,
         .type = pulse_freq::Float("7.6f", -1e21, 1e21)},
    Desc{.name = "FREQOUTPSIGNAL",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|OUTPUT SIGNAL|de|AUSGANGSSIGNAL|fr|SIGNAL SORTIE|it|SEGNALE USCITA",
         .access = Access::ReadWrite,
         .type = pulse_freq::Enumerated(1, pulse_freq::kSignals)},
    Desc{.name = "FREQOUTPTIMECONST",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|TIME CONSTANT|de|ZEITKONSTANTE|fr|CONSTANTE TEMPS|it|COSTANTE TEMPO",
         .access = Access::ReadWrite,
         .unit = "|en|s",
         .type = pulse_freq::Float("5.2f", 0, 100)},
    Desc{.name = "FREQOUTPFAILSAFEMODE",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = pulse_freq::Enumerated(3, pulse_freq::kFrequencyFailsafeModes)},
    Desc{.name = "FREQOUTPFAILSAFEVAL",
         .valid = pulse_freq::kFrequencyFailsafeLevel,
         .classes = pulse_freq::kParameter,
         .label = "|en|FAILSAFE VALUE|de|FEHLERWERT|fr|VALEUR DEFAUT|it|VALORE SICUREZZA",
         .access = Access::ReadWrite,
         .unit = pulse_freq::kHertz,
         .type = pulse_freq::Float("7.6f", 0, 1250)},
    Desc{.name = "FREQOUTPNOMINALVAL",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kDynamicParameter,
         .label = "|en|ACTUAL FREQ.|de|AKT. FREQUENZ|fr|FREQ. ACTUELLE|it|FREQ. ATTUALE",
         .access = Access::Read,
         .unit = pulse_freq::kHertz,
         .type = pulse_freq::Float("7.6f", 0, 1250)},
    Desc{.name = "FREQOUTPSIMMODE",
         .valid = pulse_freq::kFrequencyOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|SIMULATION FREQ.|de|SIM. FREQUENZ|fr|SIM. FREQUENCE|it|SIM. FREQUENZA",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = pulse_freq::Enumerated(1, kOffOn)},
    Desc{.name = "FREQOUTPSIMVAL",
         .valid = pulse_freq::kFrequencySimulated,
         .classes = pulse_freq::kParameter,
         .label = "|en|VALUE SIM.FREQ.|de|WERT SIM.FREQ.|fr|VALEUR SIM.FREQ.|it|VALORE SIM.FREQ.",
         .access = Access::ReadWrite,
         .unit = pulse_freq::kHertz,
         .type = pulse_freq::Float("7.6f", 0, 1250)},
    Desc{.name = "PULSEOUTPASSIGN",
         .valid = pulse_freq::kPulseMode,
         .classes = pulse_freq::kParameter,
         .label = "|en|ASSIGN PULSE|de|ZUORD. IMPULS|fr|AFFECT.IMPULSION|it|ASSEGN. IMPULSO",
         .access = kReadOnlyUnderApprovedPulseOutput,
         .post_edit = kGiveUpdateNotice,
         .type = pulse_freq::Enumerated(1, kOffOrVolumeFlow)},
    Desc{.name = "PULSEOUTPVAL",
         .valid = pulse_freq::kPulseOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|PULSE VALUE|de|IMPULSWERTIGKEIT|fr|VALEUR IMPULSION|it|VALORE IMPULSO",
         .access = kReadOnlyUnderApprovedPulseOutput,
         .unit = &kUnitOfPulseValue,
         .type = pulse_freq::Float("7.6f", 0, 1e21)},
    Desc{.name = "PULSEOUTPWIDTH",
         .valid = pulse_freq::kPulseOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|PULSE WIDTH|de|IMPULSBREITE|fr|LARGEUR IMPULS.|it|DURATA IMPULSO",
         .access = Access::ReadWrite,
         .unit = "|en|ms",
         .type = pulse_freq::Float("5.2f", 0.5, 2000)},
    Desc{.name = "PULSEOUTPSIGNAL",
         .valid = pulse_freq::kPulseOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|OUTPUT SIGNAL|de|AUSGANGSSIGNAL|fr|SIGNAL SORTIE|it|SEGNALE USCITA",
         .access = Access::ReadWrite,
         .type = pulse_freq::Enumerated(1, pulse_freq::kSignals)},
    Desc{.name = "PULSEOUTPFAILSAFEMODE",
         .valid = pulse_freq::kPulseOn,
         .classes = pulse_freq::kParameter,
         .label = "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
         .access = kReadOnlyUnderApprovedPulseOutput,
         .type = pulse_freq::Enumerated(3, pulse_freq::kPulseFailsafeModes)},
};

}  // namespace kvx::var
