// Supervision and system parameters: the system condition, the assignment of
// system and process errors to the error categories, the resets, the
// operation hours, custody transfer and the simulations; and the system
// parameters of the sensor and the measurement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace supervision {

// An error category is offered only for an error that is assigned.
inline constexpr Rule kSysErrorAssigned = Ne<"SUPERVISIONASSIGNSYSERROR", 0>;
// Value 0 in kProcErrors is CANCEL. Choosing it makes this rule false and hides
// SUPERVISIONCATEGORYPROCERROR, so a category is only offered once a real process error is
// selected.
inline constexpr Rule kProcErrorAssigned = Ne<"SUPERVISIONASSIGNPROCERROR", 0>;
// The simulated value is used while the measurand is simulated.
inline constexpr Rule kMeasurandSimulated = Eq<"SUPERVISIONSIMMEASVAR", 1>;
// The output ranges and simulations of the pulse/frequency output follow its
// assignment, as the pre-edit action found it.
inline constexpr Rule kFrequencyAssigned = Eq<"is_FreqAssign", 1>;
// Reads is_PulseAssign, a value that is not among the described parameters. It gates entry 27,
// RANGE PULSE 1, of kSysErrors. kFrequencyAssigned likewise gates entries 23 and 64.
inline constexpr Rule kPulseAssigned = Eq<"is_PulseAssign", 1>;
// Symmetric measuring needs the volume-flow limit with both switch points on
// one side of zero.
inline constexpr Rule kSymmetryPossible = Eq<"is_RelSymmetry", 1>;

// Plain parameter class for every setting and selection in kSupervision that is neither a
// condition string nor the operation hours.
inline constexpr Flags kParameter{VarClass::Parameter};
// Holds the same two classes as kDynamicParameter, written in the other order. It is used by the
// present and previous system condition strings, each 17 ASCII bytes and read only.
inline constexpr Flags kDynamicText{VarClass::Dynamic, VarClass::Parameter};
// Used only by SUPERVISIONOPERATIONHOURS, the read-only counter shown at service access.
inline constexpr Flags kDynamicParameter{VarClass::Parameter, VarClass::Dynamic};

// Pre-edit action of SUPERVISIONASSIGNSYSERROR. The entries 23, 27 and 64 of kSysErrors depend on
// is_FreqAssign and is_PulseAssign, so which output entries are offered follows the state that
// this action found.
inline constexpr std::array<std::string_view, 1> kAssignSysErrorPreEdit{"IsPulseFreqAssign"};
// Pre-edit action of SYSPARAMEASURINGMODE. The SYMMETRY entry of kMeasuringModes depends on
// is_RelSymmetry, so whether it is offered follows what this action found.
inline constexpr std::array<std::string_view, 1> kMeasuringModePreEdit{"IsRelSymmetry"};

// Value 0 of kSysErrors, kProcErrors and kFunctionBlocks. In the two error lists, choosing it
// leaves the assignment at 0, which hides the matching error category.
inline constexpr std::string_view kCancel = "|en|CANCEL|de|ABBRECHEN|fr|ANNULER|it|ANNULLA";
// Serves twice: as the text of entry 89 in kSysErrors and as the label of SUPERVISIONSIMMEASVAR.
// The error entry and the switch it refers to therefore read alike.
inline constexpr std::string_view kSimMeasurand =
    "|en|SIM. MEASURAND|de|SIM. MESSGROESSE|fr|SIM.GRAND.MESUR.|it|SIM.GRANDEZ.MIS.";
// One label for both SUPERVISIONCATEGORYSYSERROR and SUPERVISIONCATEGORYPROCERROR. Each of those
// is shown only while its own assignment is not 0.
inline constexpr std::string_view kErrorCategory =
    "|en|ERROR CATEGORY|de|FEHLERKATEGORIE|fr|CATEGORIE DEFAUT|it|CATEGORIA ERRORE";

// System errors; the device-internal ones only at service access, the output
// ones only where the output is assigned or fitted.
inline constexpr auto kSysErrors = std::to_array<Entry>({
    {.value = 0, .text = kCancel},
    {.value = 1,
     .text = "|en|CRITICAL FAIL.|de|KRIT. FEHLER|fr|DEFAUT CRITIQUE|it|ERRORE CRITICO",
     .when = kAtServiceAccess},
    {.value = 2, .text = "|en|AMP HW-EEPROM", .with_previous = true},
    {.value = 3, .text = "|en|AMP SW-EEPROM", .with_previous = true},
    {.value = 4, .text = "|en|COM HW-EEPROM", .with_previous = true},
    {.value = 5, .text = "|en|COM SW-EEPROM", .with_previous = true},
    {.value = 6, .text = "|en|SENSOR HW-DAT", .with_previous = true},
    {.value = 7, .text = "|en|SENSOR SW-DAT", .with_previous = true},
    {.value = 8, .text = "|en|TRANSM. HW-DAT", .with_previous = true},
    {.value = 9, .text = "|en|TRANSM. SW-DAT", .with_previous = true},
    {.value = 10,
     .text = "|en|A/C COMPATIB.|de|A/C KOMPATIBIL.|fr|COMPATIB. A/C|it|COMPATIBIL. A/C",
     .with_previous = true},
    {.value = 11, .text = "|en|HW-COMMODUL", .with_previous = true},
    {.value = 12, .text = "|en|HW-O.SUBMODUL", .with_previous = true},
    {.value = 13, .text = "|en|HW-I.SUBMODUL", .with_previous = true},
    {.value = 14,
     .text = "|en|CHECKSUM TOT.|de|PRUEFS.SUMMENZ.|fr|SOMME CONTR.TOT.|it|SOMMA CONTR.TOT.",
     .with_previous = true},
    {.value = 15,
     .text = "|en|LOAD K-MEM|de|K-MEM LADEN|fr|CHARGER K-MEM|it|CARICA K-MEM",
     .with_previous = true},
    {.value = 16,
     .text = "|en|SAVE K-MEM|de|K-MEM SPEICHERN|fr|SAUVER K-MEM|it|SALVA K-MEM",
     .with_previous = true},
    {.value = 17,
     .text = "|en|COMMUNIC.I/O|de|KOMMUNIK. E/A|fr|COMMUNIC. E/S|it|COMUNICAZ. I/O",
     .with_previous = true},
    {.value = 18, .text = "|en|TOL.COIL CURR.|de|TOL.SPULENSTROM|fr|TOL.COUR.BOBINE|it|TOL.CORR.BOBINA"},
    {.value = 19, .text = "|en|RANGE CUR.OUT1|de|BEREICH STROMA.1|fr|PLAGE SORT.COUR1|it|CAMPO USC.CORR.1"},
    {.value = 23,
     .text = "|en|RANGE FRQ.OUT1|de|BEREICH FREQA.1|fr|PLAGE SORT.FRQ.1|it|CAMPO USC.FREQ.1",
     .when = kFrequencyAssigned},
    {.value = 27,
     .text = "|en|RANGE PULSE 1|de|BEREICH IMPULS 1|fr|PLAGE IMPULS. 1|it|CAMPO IMPULSO 1",
     .when = kPulseAssigned},
    {.value = 56, .text = "|en|POS.ZERO-RET.|de|MESSWERTUNTERDR.|fr|RETOUR ZERO POS.|it|RITORNO ZERO POS"},
    {.value = 60, .text = "|en|SIM. CURR.OUT1|de|SIM. STROMAUSG.1|fr|SIM.SORT.COUR.1|it|SIM.USC.CORR.1"},
    {.value = 64,
     .text = "|en|SIM. FREQ.OUT1|de|SIM. FREQ.AUSG.1|fr|SIM.SORT.FREQ.1|it|SIM.USC.FREQ.1",
     .when = kFrequencyAssigned},
    {.value = 72,
     .text = "|en|SIM.STAT.OUT 1|de|SIM.STATUSAUSG.1|fr|SIM.SORT.ETAT 1|it|SIM.USC.STATO 1",
     .when = kStatusOutputFitted},
    {.value = 84,
     .text = "|en|SIM.STATUS IN1|de|SIM.STATUSEING.1|fr|SIM.ENTR.ETAT 1|it|SIM.INGR.STATO 1",
     .when = kStatusInputFitted},
    {.value = 88, .text = "|en|SIM.FAILSAFE|de|SIM.FEHLERVERH.|fr|SIM.MODE DEFAUT|it|SIM.MODO SICUR."},
    {.value = 89, .text = kSimMeasurand},
});

// Shared by both category parameters, each with max_enum 1. Value 0 marks a notice message and
// value 1 a fault message. Both parameters are read only under custody transfer.
inline constexpr auto kErrorCategories = std::to_array<Entry>({
    {.value = 0, .text = "|en|NOTICE MESSAGE|de|HINWEISMELDUNG|fr|MESSAGE AVERTIS.|it|MESSAGGIO AVVISO"},
    {.value = 1, .text = "|en|FAULT MESSAGE|de|STOERMELDUNG|fr|MESSAGE DEFAUT|it|MESSAGGIO GUASTO"},
});

// Values 0 to 3 are contiguous, and the max_enum of 3 passed by SUPERVISIONASSIGNPROCERROR is
// exactly the highest value. Unlike kSysErrors, no entry here carries a condition.
inline constexpr auto kProcErrors = std::to_array<Entry>({
    {.value = 0, .text = kCancel},
    {.value = 1, .text = "|en|EMPTY PIPE|de|LEERROHR|fr|TUBE VIDE|it|TUBO VUOTO"},
    {.value = 2, .text = "|en|EPD ADJ N.OK|de|EPD ABGL.N.OK|fr|AJUST.EPD N.OK|it|TARAT.EPD N.OK"},
    {.value = 3, .text = "|en|EPD FULLEMPTY|de|EPD VOLL=LEER|fr|EPD PLEIN=VIDE|it|EPD PIENO=VUOTO"},
});

// The factory data can be restored only at the higher access levels; each
// choice reads the access level anew.
inline constexpr auto kSystemResets = std::to_array<Entry>({
    {.value = 0, .text = kNo},
    {.value = 1, .text = "|en|RESTART SYSTEM|de|NEUSTART SYSTEM|fr|REDEMARR.SYSTEME|it|RIAVVIO SISTEMA"},
    {.value = 2,
     .text = "|en|ORIG.SENS.DATA|de|ORIG.SENSORDATEN|fr|DONN.CAPT.ORIG.|it|DATI SENS.ORIG.",
     .when = kAtAdministratorAccess},
    {.value = 3,
     .text = "|en|ORIG.TRANSM.DATA|de|ORIG.MESSUMF.DAT|fr|DONN.TRANSM.ORIG|it|DATI TRASM.ORIG.",
     .when = kAtServiceAccess},
    {.value = 4, .text = "|en|PRODUCTION RESET", .when = kAtAdministratorAccess},
});

// Function blocks whose failure can be reset; the optional outputs only where
// they are fitted.
inline constexpr auto kFunctionBlocks = std::to_array<Entry>({
    {.value = 0, .text = kCancel},
    {.value = 1, .text = "|en|MEASURING VALUES|de|MESSWERTE|fr|VALEURS MESUREES|it|VALORI MISURATI"},
    {.value = 2, .text = "|en|SYSTEM UNITS|de|SYSTEMEINHEITEN|fr|UNITES SYSTEME|it|UNITA SISTEMA"},
    {.value = 5, .text = "|en|USER INTERFACE|de|BEDIENOBERFL.|fr|INTERFACE UTIL.|it|INTERF.UTENTE"},
    {.value = 6, .text = "|en|TOTALIZER|de|SUMMENZAEHLER|fr|TOTALISATEUR|it|TOTALIZZATORE"},
    {.value = 7, .text = "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE"},
    {.value = 8,
     .text = "|en|PULS/FREQ.OUT.|de|IMPULS/FREQ.AUSG|fr|SORT.IMPULS/FREQ|it|USC.IMPULSI/FREQ",
     .when = kPulseFreqOutputFitted},
    {.value = 9,
     .text = "|en|STATUS OUTPUT|de|STATUSAUSGANG|fr|SORTIE ETAT|it|USCITA STATO",
     .when = kStatusOutputFitted},
    {.value = 10,
     .text = "|en|STATUS INPUT|de|STATUSEINGANG|fr|ENTREE ETAT|it|INGRESSO STATO",
     .when = kStatusInputFitted},
    {.value = 12, .text = "|en|COMMUNICATION|de|KOMMUNIKATION|fr|COMMUNICATION|it|COMUNICAZIONE"},
    {.value = 13, .text = "|en|PROCESSPARAMETER|de|PROZESSPARAMETER|fr|PARAMETRES PROC.|it|PARAMETRI PROC."},
    {.value = 14, .text = "|en|SYSTEM PARAMETER|de|SYSTEMPARAMETER|fr|PARAMETRES SYST.|it|PARAMETRI SIST."},
    {.value = 15, .text = "|en|SENSOR DATA|de|SENSORDATEN|fr|DONNEES CAPTEUR|it|DATI SENSORE"},
    {.value = 18, .text = "|en|AMP PARAMETERS"},
    {.value = 19, .text = "|en|SUPERVISION|de|UEBERWACHUNG|fr|SURVEILLANCE|it|SORVEGLIANZA"},
    {.value = 20, .text = "|en|VERSION-INFO|de|VERSIONSINFO|fr|INFO VERSION|it|INFO VERSIONE"},
    {.value = 21, .text = "|en|SERVICE&ANALYSIS|de|SERVICE&ANALYSE|fr|SERVICE&ANALYSE|it|ASSIST.&ANALISI"},
    {.value = 22, .text = "|en|PRODUCTION INFO"},
});

// Two fixed choices for SYSPARAINSTALLEDDIRECTION, which is read only under custody transfer. The
// values 0 and 1 fit its max_enum of 1.
inline constexpr auto kInstalledDirections = std::to_array<Entry>({
    {.value = 0, .text = "|en|NORMAL FORWARD|de|NORMAL VORWAERTS|fr|NORMAL AVANT|it|NORMALE AVANTI"},
    {.value = 1, .text = "|en|INVERS REVERSE|de|INVERS RUECKW.|fr|INVERSE ARRIERE|it|INVERSO INDIETRO"},
});

// STANDARD is always offered. SYMMETRY is offered only while kSymmetryPossible holds, that is,
// while is_RelSymmetry is 1 as the measuring mode's pre-edit action found it.
inline constexpr auto kMeasuringModes = std::to_array<Entry>({
    {.value = 0, .text = "|en|STANDARD|de|STANDARD|fr|STANDARD|it|STANDARD"},
    {.value = 1, .text = "|en|SYMMETRY|de|SYMMETRIE|fr|SYMETRIE|it|SIMMETRIA", .when = kSymmetryPossible},
});

// A selection of one byte with its fixed upper bound.
template <std::size_t N>
constexpr Type Enumerated(std::int32_t max_enum, const std::array<Entry, N>& entries) {
  // Takes the std::array by reference, so the to_array tables of this file bind without naming
  // their sizes. The resulting entries view refers to those static tables. max_enum need not equal
  // the highest entry value: SUPERVISIONASSIGNSYSERROR passes 376, while its highest entry is 89.
  return Type{.code = TypeCode::Enumerated, .size = 1, .max_enum = max_enum, .entries = entries};
}

// Adds a scaling factor that defaults to 1.0. SUPERVISIONOPERATIONHOURS passes 0.00027778, so 7200
// counted seconds scale to about 2.000016. With its "7.2f" format, that shows as 2.00 hours.
constexpr Type Float(std::string_view format, double min, double max, double scaling = 1.0) {
  // Display and edit share one format, as in the builders of pulse_freq.h and state_io.h. Only
  // scaling is new here.
  return Type{
      .code = TypeCode::Float, .display = format, .edit = format, .min = min, .max = max, .scaling = scaling};
}

}  // namespace supervision

// Supervision and system parameters.
inline constexpr std::array kSupervision{
    Desc{.name = "SUPERVISIONPRESENTSYSCONDSTRING",
         .valid = kAlways,
         .classes = supervision::kDynamicText,
         .label = "|en|ACTUAL SYS.COND|de|AKT.SYS.ZUSTAND|fr|ETAT SYS.ACTUEL|it|STATO SIST.ATT.",
         .access = Access::Read,
         .type = {.code = TypeCode::Ascii, .size = 17}},
    Desc{.name = "SUPERVISIONPREVIOUSSYSCONDSTRING",
         .valid = kAlways,
         .classes = supervision::kDynamicText,
         .label = "|en|PREV.SYS.COND|de|VORH.SYS.ZUSTAND|fr|ETAT SYS.PRECED.|it|STATO SIST.PREC.",
         .access = Access::Read,
         .type = {.code = TypeCode::Ascii, .size = 17}},
    Desc{.name = "SUPERVISIONASSIGNSYSERROR",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|ASSIGN SYS.ERROR|de|ZUORD.SYS.FEHLER|fr|AFFECT.DEF.SYS.|it|ASSEGN.ERR.SIST.",
         .access = Access::ReadWrite,
         .pre_edit = supervision::kAssignSysErrorPreEdit,
         .post_edit = kGiveUpdateNotice,
         .type = supervision::Enumerated(376, supervision::kSysErrors)},
    Desc{.name = "SUPERVISIONCATEGORYSYSERROR",
         .valid = supervision::kSysErrorAssigned,
         .classes = supervision::kParameter,
         .label = supervision::kErrorCategory,
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(1, supervision::kErrorCategories)},
    Desc{.name = "SUPERVISIONASSIGNPROCERROR",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|ASSIGN PROC.ERR.|de|ZUORD.PROZ.FEHL.|fr|AFFECT.DEF.PROC.|it|ASSEGN.ERR.PR.",
         .access = Access::ReadWrite,
         .post_edit = kGiveUpdateNotice,
         .type = supervision::Enumerated(3, supervision::kProcErrors)},
    Desc{.name = "SUPERVISIONCATEGORYPROCERROR",
         .valid = supervision::kProcErrorAssigned,
         .classes = supervision::kParameter,
         .label = supervision::kErrorCategory,
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(1, supervision::kErrorCategories)},
    Desc{.name = "SUPERVISIONALARMDELAY",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|ALARM DELAY|de|ALARMVERZOEGER.|fr|RETARD ALARME|it|RITARDO ALLARME",
         .access = kReadOnlyUnderCustodyTransfer,
         .unit = "|en|s",
         .type = supervision::Float("7.6f", 0, 100)},
    Desc{.name = "SUPERVISIONRST",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|SYSTEM RESET|de|RUECKS.SYSTEM|fr|REINIT. SYSTEME|it|RIPRIST.SISTEMA",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(9, supervision::kSystemResets)},
    Desc{.name = "SUPERVISIONRSTFCTBLOCKFAILURE",
         .valid = kServiceAccessOnly,
         .classes = supervision::kParameter,
         .label = "|en|TROUBLESHOOTING|de|FEHLERBEHEBUNG|fr|DEPANNAGE|it|RICERCA GUASTI",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(49, supervision::kFunctionBlocks)},
    // Counted in seconds, shown in hours.
    Desc{.name = "SUPERVISIONOPERATIONHOURS",
         .valid = kAtServiceAccess,
         .classes = supervision::kDynamicParameter,
         .label = "|en|OPERATION HOURS|de|BETRIEBSSTUNDEN|fr|HEURES FONCTION.|it|ORE FUNZIONAM.",
         .access = Access::Read,
         .unit = "|en|",
         .type = supervision::Float("7.2f", 0, 1e21, 0.00027778)},
    Desc{.name = "SUPERVISIONCUSTODYTRANS",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|CUSTODY TRANSFER|de|EICHBETRIEB|it|USO FISCALE|fr|TRANSAC.COMMERC.",
         .access = Access::Read,
         .type = supervision::Enumerated(1, kNoYes)},
    Desc{.name = "SUPERVISIONSIMFAILSAFEMODE",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|SIM.FAILSAFEMODE|de|SIM.FEHLERVERH.|fr|SIM.MODE DEFAUT|it|SIM.MODO SICUR.",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(1, kOffOn)},
    Desc{.name = "SUPERVISIONSIMMEASVAR",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = supervision::kSimMeasurand,
         .access = kReadOnlyUnderCustodyTransfer,
         .post_edit = kGiveUpdateNotice,
         .type = supervision::Enumerated(1, kOffOrVolumeFlow)},
    // The unit follows the volume-flow selector.
    Desc{.name = "SUPERVISIONSIMVAL",
         .valid = supervision::kMeasurandSimulated,
         .classes = supervision::kParameter,
         .label = "|en|VALUE SIM. MEAS.|de|WERT SIM.MESSGR.|fr|VALEUR SIM.MES.|it|VALORE SIM.MIS.",
         .access = kReadOnlyUnderCustodyTransfer,
         .unit = &kUnitOfVolumeFlow,
         .type = supervision::Float("7.6f", -1e21, 1e21)},
    Desc{.name = "SYSPARAINSTALLEDDIRECTION",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|INSTL.DIR.SENSOR|de|EINBAUR.SENSOR|fr|SENS MONT.CAPT.|it|DIR.INST.SENSORE",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(1, supervision::kInstalledDirections)},
    Desc{.name = "SYSPARAMEASURINGMODE",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|MEASURING MODE|de|MESSMODUS|fr|MODE MESURE|it|MODO MISURA",
         .access = kReadOnlyUnderCustodyTransfer,
         .pre_edit = supervision::kMeasuringModePreEdit,
         .type = supervision::Enumerated(1, supervision::kMeasuringModes)},
    Desc{.name = "SYSPARAPOSITIVEZERORETURN",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|POS. ZERO RETURN|de|MESSWERTUNTERDR.|fr|RETOUR ZERO POS.|it|RITORNO ZERO POS",
         .access = kReadOnlyUnderCustodyTransfer,
         .type = supervision::Enumerated(1, kOffOn)},
    Desc{.name = "SYSPARASYSTEMDAMPING",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|SYSTEM DAMPING|de|SYSTEMDAEMPFUNG|fr|AMORTISS.SYSTEME|it|SMORZAM.SISTEMA",
         .access = kReadOnlyUnderCustodyTransfer,
         .unit = "|en|",
         .type = supervision::Float("5.0f", 0, 15)},
    Desc{.name = "SYSPARAINTEGRATIONTIME",
         .valid = kAlways,
         .classes = supervision::kParameter,
         .label = "|en|INTEGRATION TIME|de|INTEGRATIONSZEIT|fr|TEMPS INTEGRAT.|it|TEMPO INTEGRAZ.",
         .access = kReadOnlyUnderCustodyTransfer,
         .unit = "|en|ms",
         .type = supervision::Float("7.6f", 3.3, 65)},
};

}  // namespace kvx::var
