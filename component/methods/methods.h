// The methods, in routing order.
#pragma once

#include <array>

#include "methods/bodies.h"
#include "methods/method.h"

namespace kvx::method {

// Labels shared by the methods that move one block parameter.
inline constexpr std::string_view kSendLabel = "SEND_TO_DEVICE11";
// Rows that use either label set no help, so Describe writes only the label for them.
inline constexpr std::string_view kReadLabel = "READ_FROM_DEVICE11";

// Class flags as the host groups methods: the header status update, the
// transfer of one value, the helpers and actions, the diagnosis reset.
inline constexpr std::int8_t kStatusUpdateClass = 0;
// Set on every send_ and rd_ row; Describe runs the default routine on the record's class flags
// before setting this one to kTrue.
inline constexpr std::int8_t kTransferClass = 1;
// Shared by the five helper rows (SetFloatValToZero and the four Is rows), TrimmCurrOutp1 and
// reset_config_change_flag.
inline constexpr std::int8_t kHelperClass = 8;
// Used only by __KVX__ResetCCFMethod, while kStatusUpdateClass is used only by
// header_status_update.
inline constexpr std::int8_t kDiagnosisClass = 9;

// Methods in routing order.
inline constexpr std::array kMethods{
    Desc{.name = "return_to_normal",
         .label = "Aborting return to normal"
                  "|fr|Abandon : retour à la normale"
                  "|de|Abbruch: Rückkehr zum Normalbetrieb"
                  "|kt|Chūdan: tsūjō e no fukki",
         .body = ReturnToNormal},
    Desc{.name = "give_update_notice",
         .label = "Edit Notice",
         .help = "Note to the operator that this information must be sent before further editing.",
         .help_first = true,
         .body = GiveUpdateNotice},
    Desc{.name = "send_HMIACCESSCODE",
         .label = kSendLabel,
         .class_flag = kTransferClass,
         .body = SendAccessCode},
    Desc{.name = "rd_HMIACCESSCODE",
         .label = kReadLabel,
         .class_flag = kTransferClass,
         .body = ReadAccessCode},
    Desc{.name = "rd_HMISTATELOCKING",
         .label = kReadLabel,
         .class_flag = kTransferClass,
         .body = ReadStateLocking},
    Desc{.name = "rd_SUPERVISIONCUSTODYTRANS",
         .label = kReadLabel,
         .class_flag = kTransferClass,
         .body = ReadCustodyTransfer},
    Desc{.name = "SetFloatValToZero",
         .label = "SetFloatValToZero",
         .class_flag = kHelperClass,
         .body = SetFloatValToZero},
    Desc{.name = "IsPulseOutpCalibration",
         .label = "IsPulseOutpCalibration",
         .class_flag = kHelperClass,
         .body = IsPulseOutpCalibration},
    Desc{
        .name = "IsRelSymmetry", .label = "IsRelSymmetry", .class_flag = kHelperClass, .body = IsRelSymmetry},
    Desc{
        .name = "IsPulseOpMode", .label = "IsPulseOpMode", .class_flag = kHelperClass, .body = IsPulseOpMode},
    Desc{.name = "IsPulseFreqAssign",
         .label = "IsPulseFreqAssign",
         .class_flag = kHelperClass,
         .body = IsPulseFreqAssign},
    Desc{.name = "send_CURROUTPADJSEL",
         .label = kSendLabel,
         .class_flag = kTransferClass,
         .body = SendCurrOutpAdjSel},
    Desc{.name = "TrimmCurrOutp1",
         .label = "TrimmCurrOutp1",
         .help =
             "Digital to Analog Trim- Allows the calibration of a selected Analog Output with an external "
             "reference at the operating endpoints of the Analog Output."
             "|fr|Ajustage numérique/analogique- Permet d'étalonner une sortie analogique sélectionnée à "
             "l'aide d'une référence externe aux deux extrémités de sa plage de fonctionnement."
             "|de|Digital/Analog-Abgleich- Ermöglicht die Kalibrierung eines ausgewählten Analogausgangs "
             "mit einer externen Referenz an den Endpunkten seines Arbeitsbereichs."
             "|kt|Dejitaru/anarogu torimu- Sentaku shita anarogu shutsuryoku o, gaibu no kijunki o tsukatte "
             "dōsa renji no ryōtan de kōsei shimasu.",
         .class_flag = kHelperClass,
         .body = TrimmCurrOutp1},
    Desc{.name = "reset_config_change_flag",
         .label = "|en|Rst conf chgd flag",
         .class_flag = kHelperClass,
         .body = ResetConfigChangeFlag},
    Desc{.name = "__KVX__ResetCCFMethod",
         .label = "|en|Clear Configuration Changed Flag|de|Konfigurationsänderungs-Flag löschen",
         .help = "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually."
                 "|de|Löscht das Konfigurationsänderungs-Flag des Geräts. Es muss manuell gelöscht werden.",
         .class_flag = kDiagnosisClass,
         .body = ClearConfigChangedFlag},
    Desc{.name = "header_status_update",
         .label = "Updates header Status",
         .class_flag = kStatusUpdateClass,
         .body = HeaderStatusUpdate},
};

// Evaluated while compiling: a row with an empty or ill-formed label, an ill-formed help or a
// class flag outside -1 to 10 stops the build. Rows that omit class_flag keep kNoClassFlag (-1),
// which passes, and Describe then returns before touching their class flags, as for
// return_to_normal and give_update_notice. Names are not checked here; index.h flattens this array
// into the routing list and its name index.
static_assert(RowsComplete(kMethods));

}  // namespace kvx::method
