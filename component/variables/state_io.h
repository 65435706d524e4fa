// Status input and status output: the device's switching I/O. Each block is
// described only while the hardware block table reports it; within a block the
// assignment switches the rest off.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace state_io {

// Valid while the status input block is fitted and R holds; nothing else is
// read when the block is missing.
template <Rule R>
inline constexpr Rule WhileInputFitted = Gate<kStatusInputFitted, R>;
// Valid while the status output block is fitted and R holds; nothing else is
// read when the block is missing.
template <Rule R>
inline constexpr Rule WhileOutputFitted = Gate<kStatusOutputFitted, R>;

// The status input is assigned.
inline constexpr Rule kInputOn = WhileInputFitted<Ne<"STATEINPASSIGN", 0>>;
// The input's assignment can be simulated: totalizer reset, positive zero
// return or reset of fault messages.
inline constexpr Rule kInputSimulatable =
    WhileInputFitted<Any<Eq<"STATEINPASSIGN", 1>, Eq<"STATEINPASSIGN", 2>, Eq<"STATEINPASSIGN", 5>>>;
// The assigned status input is simulated.
inline constexpr Rule kInputSimulated = WhileInputFitted<All<Eq<"STATEINPSIM", 1>, Ne<"STATEINPASSIGN", 0>>>;

// The output switches at a flow value: flow direction or flow limit.
inline constexpr Rule kOutputSwitchesOnFlow =
    WhileOutputFitted<Any<Eq<"STATERELOUTPASSIGN", 6>, Eq<"STATERELOUTPASSIGN", 8>>>;
// The output signals a flow limit, with a switch-off point of its own.
inline constexpr Rule kOutputFlowLimit = WhileOutputFitted<Eq<"STATERELOUTPASSIGN", 8>>;
// The status output is assigned.
inline constexpr Rule kOutputOn = WhileOutputFitted<Ne<"STATERELOUTPASSIGN", 0>>;
// The assigned status output is simulated.
inline constexpr Rule kOutputSimulated =
    WhileOutputFitted<All<Eq<"STATERELOUTPSIMMODE", 1>, Ne<"STATERELOUTPASSIGN", 0>>>;

// Empty pipe detection needs the empty pipe electrode.
inline constexpr Rule kEmptyPipeElectrode = Ne<"SENSPARAEPD", 0>;

inline constexpr Flags kParameter{VarClass::Parameter};
inline constexpr Flags kDynamicParameter{VarClass::Parameter, VarClass::Dynamic};

// The display test is offered at administrator access, the reset of fault
// messages under custody transfer.
inline constexpr std::array<Entry, 5> kInputAssignments{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = "|en|RESET TOTALIZER|de|RUECKS.SUMMENZ.|fr|RAZ TOTALISATEUR|it|AZZER.TOTALIZZ."},
    {.value = 2, .text = "|en|POS. ZERO RETURN|de|MESSWERTUNTERDR.|fr|RETOUR ZERO POS.|it|RITORNO ZERO POS"},
    {.value = 3,
     .text = "|en|TEST DISPLAY|de|TEST ANZEIGE|fr|TEST AFFICHAGE|it|TEST DISPLAY",
     .when = kAtAdministratorAccess},
    {.value = 5,
     .text = "|en|RESET FAULTMESSG|de|RUECKS.STOERMELD|it|CANC.MESS.GUASTO|fr|RAZ MESS.DEFAUT",
     .when = kCustodyTransfer},
}};

inline constexpr std::array<Entry, 2> kLowHigh{{
    {.value = 0, .text = "|en|LOW|de|NIEDRIG|fr|BAS|it|BASSO"},
    {.value = 1, .text = "|en|HIGH|de|HOCH|fr|HAUT|it|ALTO"},
}};

// Empty pipe detection is offered only with the empty pipe electrode.
inline constexpr std::array<Entry, 8> kOutputAssignments{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = kOn},
    {.value = 2, .text = "|en|FAULT MESSAGE|de|STOERMELDUNG|fr|MESSAGE DEFAUT|it|MESSAGGIO GUASTO"},
    {.value = 3, .text = "|en|NOTICE MESSAGE|de|HINWEISMELDUNG|fr|MESSAGE AVERTIS.|it|MESSAGGIO AVVISO"},
    {.value = 4, .text = "|en|FAULT & NOTICE|de|STOER.& HINWEIS|fr|DEFAUT & AVERTIS|it|GUASTO & AVVISO"},
    {.value = 5,
     .text = "|en|EMPTY PIPE DET.|de|LEERROHRUEBERW.|fr|DETECT.TUBE VIDE|it|RIL.TUBO VUOTO",
     .when = kEmptyPipeElectrode},
    {.value = 6, .text = "|en|FLOW DIRECTION|de|FLIESSRICHTUNG|fr|SENS ECOULEMENT|it|DIREZIONE FLUSSO"},
    {.value = 8, .text = "|en|LIMIT VOL. FLOW|de|GRENZW.VOL.FLUSS|fr|SEUIL DEBIT VOL.|it|LIMITE PORT.VOL."},
}};

inline constexpr std::array<Entry, 2> kConductive{{
    {.value = 0, .text = "|en|NON CONDUCTIVE|de|NICHT LEITEND|fr|NON CONDUCTEUR|it|NON CONDUTTIVO"},
    {.value = 1, .text = "|en|CONDUCTIVE|de|LEITEND|fr|CONDUCTEUR|it|CONDUTTIVO"},
}};

// An enumerated parameter of one byte.
constexpr Type Enumerated(std::int32_t max_enum, std::span<const Entry> entries) {
  return Type{.code = TypeCode::Enumerated, .size = 1, .max_enum = max_enum, .entries = entries};
}
// A float parameter with its own format and range.
constexpr Type Float(std::string_view format, double min, double max) {
  return Type{.code = TypeCode::Float, .display = format, .edit = format, .min = min, .max = max};
}

}  // namespace state_io

// Status input and relay output parameters.
inline constexpr std::array kStateIo{
    Desc{.name = "STATEINPASSIGN",
         .valid = kStatusInputFitted,
         .classes = state_io::kParameter,
         .label = "|en|ASSIGN STATUS IN|de|ZUORD.STATUSEING|fr|AFFECT.ENTR.ETAT|it|ASSEGN.INGR.ST.",
         .access = kReadOnlyUnderCustodyTransfer,
         .post_edit = kGiveUpdateNotice,
         .type = state_io::Enumerated(8, state_io::kInputAssignments)},
    Desc{.name = "STATEINPACTIVELEVEL",
         .valid = state_io::kInputOn,
         .classes = state_io::kParameter,
         .label = "|en|ACTIVE LEVEL|de|AKTIVER PEGEL|fr|NIVEAU ACTIF|it|LIVELLO ATTIVO",
         .access = Access::ReadWrite,
         .type = state_io::Enumerated(1, state_io::kLowHigh)},
    Desc{.name = "STATEINPMINPULSEWIDTH",
         .valid = state_io::kInputOn,
         .classes = state_io::kParameter,
         .label = "|en|MIN.PULSE WIDTH|de|MIN.IMPULSBREITE|fr|LARG.IMPULS.MIN.|it|DURATA IMP. MIN.",
         .access = Access::ReadWrite,
         .unit = "|en|ms",
         .type = state_io::Float("7.6f", 20, 100)},
    Desc{.name = "STATEINPSIM",
         .valid = state_io::kInputSimulatable,
         .classes = state_io::kParameter,
         .label = "|en|SIM. STATUS IN|de|SIM. STATUSEING.|fr|SIM. ENTREE ETAT|it|SIM. INGR.STATO",
         .access = kReadOnlyUnderCustodyTransfer,
         .post_edit = kGiveUpdateNotice,
         .type = state_io::Enumerated(1, kOffOn)},
    Desc{.name = "STATEINPSIMVAL",
         .valid = state_io::kInputSimulated,
         .classes = state_io::kParameter,
         .label = "|en|VAL.SIM.STAT.IN|de|WERT SIM.STAT.E.|fr|VAL.SIM.ENTR.ET.|it|VAL.SIM.INGR.ST.",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = state_io::Enumerated(1, state_io::kLowHigh)},
    Desc{.name = "STATERELOUTPASSIGN",
         .valid = kStatusOutputFitted,
         .classes = state_io::kParameter,
         .label = "|en|ASSIGN STATUS|de|ZUORD. STATUS|fr|AFFECT. ETAT|it|ASSEGN. STATO",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = state_io::Enumerated(13, state_io::kOutputAssignments)},
    // The switch-on value names its post-edit action before its unit.
    Desc{.name = "STATERELOUTPVALON",
         .valid = state_io::kOutputSwitchesOnFlow,
         .classes = state_io::kParameter,
         .label = "|en|ON-VALUE|de|EINSCHALTPUNKT|fr|VAL. ENCLENCH.|it|VAL.ATTIVAZIONE",
         .access = Access::ReadWrite,
         .unit = Unit::AfterActions(&kUnitOfVolumeFlow),
         .post_edit = kGiveUpdateNotice,
         .type = state_io::Float("7.6f", -1e21, 1e21)},
    Desc{.name = "STATERELOUTPVALOFF",
         .valid = state_io::kOutputFlowLimit,
         .classes = state_io::kParameter,
         .label = "|en|OFF-VALUE|de|AUSSCHALTPUNKT|fr|VAL. DECLENCH.|it|VAL.DISATTIVAZ.",
         .access = Access::ReadWrite,
         .unit = &kUnitOfVolumeFlow,
         .post_edit = kGiveUpdateNotice,
         .type = state_io::Float("7.6f", -1e21, 1e21)},
    Desc{.name = "STATERELOUTPTIMECONST",
         .valid = state_io::kOutputSwitchesOnFlow,
         .classes = state_io::kParameter,
         .label = "|en|TIME CONSTANT|de|ZEITKONSTANTE|fr|CONSTANTE TEMPS|it|COSTANTE TEMPO",
         .access = Access::ReadWrite,
         .unit = "|en|s",
         .type = state_io::Float("5.2f", 0, 100)},
    Desc{.name = "STATERELOUTPNOMINALSTATE",
         .valid = state_io::kOutputOn,
         .classes = state_io::kDynamicParameter,
         .label = "|en|ACTUAL STATUS|de|AKTUELLER STATUS|fr|ETAT ACTUEL|it|STATO ATTUALE",
         .access = Access::Read,
         .type = state_io::Enumerated(1, state_io::kConductive)},
    Desc{.name = "STATERELOUTPSIMMODE",
         .valid = state_io::kOutputOn,
         .classes = state_io::kParameter,
         .label = "|en|SIM.SWITCH POINT|de|SIM.SCHALTPUNKT|fr|SIM.POINT COMMUT|it|SIM.PUNTO COMM.",
         .access = kReadOnlyUnderCustodyTransfer,
         .post_edit = kGiveUpdateNotice,
         .type = state_io::Enumerated(1, kOffOn)},
    Desc{.name = "STATERELOUTPSIMVAL",
         .valid = state_io::kOutputSimulated,
         .classes = state_io::kParameter,
         .label = "|en|VAL.SIM.SWIT.PNT|de|WERT SIM.SCH.PKT|fr|VAL.SIM.PT COMM.|it|VAL.SIM.PTO COMM",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = state_io::Enumerated(1, state_io::kConductive)},
};

}  // namespace kvx::var
