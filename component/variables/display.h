// Local display (HMI) block.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_entries.h"
#include "variables/shared_rules.h"
#include "variables/unit_tables.h"
#include "variables/variable.h"

namespace kvx::var {

namespace hmi {

// A display line shows the flow in percent or as a bar graph: the 100 % value
// is then needed. All three comparisons are read and evaluated.
inline constexpr Rule kLineShowsPercent =
    Any<Eq<"HMIASSIGNLINE", 2>, Eq<"HMIASSIGNLINE2", 2>, Eq<"HMIASSIGNLINE2", 7>>;

// The number format matters while a line shows a flow or the totalizer as a
// number. The first line is tested first, reading it once for each bound;
// when it shows a flow the validity stays true and the second line is not
// read. Otherwise the second line's two bounds decide.
inline void NumberFormatValidity(const Ctx& ctx, HostVariable& record) {
  const Truth line1_from = Ge<"HMIASSIGNLINE", 1>(ctx);
  const Truth line1_to = Le<"HMIASSIGNLINE", 2>(ctx);
  if (IsTrue(And(line1_from, line1_to))) return;
  const Truth line2_from = Ge<"HMIASSIGNLINE2", 1>(ctx);
  const Truth line2_to = Le<"HMIASSIGNLINE2", 3>(ctx);
  record.Validity(And(line2_from, line2_to));
}

// The pulse output can be approved only while the output runs in pulse mode.
inline constexpr Rule kInPulseMode = Eq<"is_PulseOpMode", 0>;

// Entering the access code sends it, then reads back the access level, the
// code as the device now holds it and the custody transfer state.
inline constexpr std::array<std::string_view, 4> kAccessCodeEntered{
    "send_HMIACCESSCODE", "rd_HMISTATELOCKING", "rd_HMIACCESSCODE", "rd_SUPERVISIONCUSTODYTRANS"};
// The private code is cleared in the host after every read and write, so it
// is never shown.
inline constexpr std::array<std::string_view, 1> kClearCode{"SetFloatValToZero"};
inline constexpr std::array<std::string_view, 1> kReadPulseMode{"IsPulseOpMode"};

inline constexpr std::array<Entry, 6> kLanguages{{
    {.value = 0, .text = "|en|ENGLISH"},
    {.value = 1, .text = "|en|DEUTSCH"},
    {.value = 2, .text = "|en|FRANCAIS"},
    {.value = 3, .text = "|en|ESPANOL"},
    {.value = 4, .text = "|en|ITALIANO"},
    {.value = 11, .text = "|en|JAPANESE"},
}};

inline constexpr std::array<Entry, 4> kAccessLevels{{
    {.value = 0, .text = "|en|LOCKED|de|VERRIEGELT|fr|VERROUILLE|it|BLOCCATO"},
    {.value = 1, .text = "|en|ACCESS CUSTOMER|de|FREIGABE KUNDE|fr|ACCES CLIENT|it|ACCESSO CLIENTE"},
    {.value = 2, .text = "|en|ACCESS SERVICE|de|FREIGABE SERVICE|fr|ACCES SERVICE|it|ACCESSO ASSIST."},
    {.value = 3, .text = "|en|ACCESS ADMINISTR"},
}};

inline constexpr std::array<Entry, 2> kPulseApproval{{
    {.value = 0, .text = kNo},
    {.value = 1, .text = kYes, .when = kInPulseMode},
}};

inline constexpr std::array<Entry, 3> kLine1{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = kVolumeFlow},
    {.value = 2, .text = "|en|VOLUME FLOW IN %|de|VOL.FLUSS IN %|fr|DEBIT VOL. EN %|it|PORT.VOL. IN %"},
}};

inline constexpr std::array<Entry, 8> kLine2{{
    kLine1[0],
    kLine1[1],
    kLine1[2],
    {.value = 3, .text = "|en|TOTALIZER|de|SUMMENZAEHLER|fr|TOTALISATEUR|it|TOTALIZZATORE"},
    {.value = 4, .text = "|en|TAG NAME|de|MESSSTELLE|fr|REPERE|it|NOME TAG"},
    {.value = 5, .text = "|en|OPER/SYS.CONDIT.|de|BETR./SYS.ZUST.|fr|ETAT FONCT./SYS.|it|COND.FUNZ./SIS."},
    {.value = 6, .text = "|en|DISPL. FLOW DIR.|de|ANZ.FLIESSRICHT.|fr|AFF.SENS ECOUL.|it|DISPL.DIR.FLUSSO"},
    {.value = 7, .text = "|en|VOL.FLOW BARGR.%|de|VOL.FLUSS BALK.%|fr|DEBIT VOL.BARG.%|it|PORT.VOL.BARGR.%"},
}};

inline constexpr std::array<Entry, 5> kNumberFormats{{
    {.value = 0, .text = "|en|xxxxx."},
    {.value = 1, .text = "|en|xxxx.x"},
    {.value = 2, .text = "|en|xxx.xx"},
    {.value = 3, .text = "|en|xx.xxx"},
    {.value = 4, .text = "|en|x.xxxx"},
}};

// A code entered on the display: four digits, no decimals.
inline constexpr Type kCode{
    .code = TypeCode::Float, .display = "4.0f", .edit = "4.0f", .min = 0, .max = 9999};

}  // namespace hmi

// Local display parameters.
inline constexpr std::array kDisplay{
    Desc{
        .name = "HMILANGUAGE",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|LANGUAGE|de|SPRACHE|fr|LANGUE|it|LINGUA",
        .access = Access::ReadWrite,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 11, .entries = hmi::kLanguages},
    },
    Desc{
        .name = "HMIACCESSCODE",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|ACCESS CODE|de|ZUGRIFFSCODE|fr|CODE D'ACCES|it|CODICE ACCESSO",
        .access = Access::ReadWrite,
        .unit = "|en|",
        .post_edit = hmi::kAccessCodeEntered,
        .type = hmi::kCode,
    },
    Desc{
        .name = "HMIPRIVATECODE",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|DEF.PRIVATE CODE|de|DEF.PRIVATCODE|fr|DEFIN.CODE PRIVE|it|DEF.COD.PRIVATO",
        .access = Access::ReadWrite,
        .unit = "|en|",
        .post_read = hmi::kClearCode,
        .post_edit = kGiveUpdateNotice,
        .post_write = hmi::kClearCode,
        .type = hmi::kCode,
    },
    Desc{
        .name = "HMISTATELOCKING",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|STATUS ACCESS|de|STATUS ZUGRIFF|fr|ETAT ACCES|it|STATO ACCESSO",
        .access = Access::Read,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 3, .entries = hmi::kAccessLevels},
    },
    Desc{
        .name = "HMIPULSEOUTPCALIBRATION",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|PULSE CT APPROV.|de|IMPULS EICHZUL.|fr|HOMOLOG.IMPULS.|it|OMOLOG.IMP.FISC.",
        .access = kReadOnlyUnderCustodyTransfer,
        .pre_edit = hmi::kReadPulseMode,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = hmi::kPulseApproval},
    },
    Desc{
        .name = "HMIASSIGNLINE",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|ASSIGN LINE 1|de|ZUORD. ZEILE 1|fr|AFFECT. LIGNE 1|it|ASSEGN. RIGA 1",
        .access = Access::ReadWrite,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 2, .entries = hmi::kLine1},
    },
    Desc{
        .name = "HMIASSIGNLINE2",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|ASSIGN LINE 2|de|ZUORD. ZEILE 2|fr|AFFECT. LIGNE 2|it|ASSEGN. RIGA 2",
        .access = kReadOnlyUnderCustodyTransfer,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 7, .entries = hmi::kLine2},
    },
    Desc{
        .name = "HMIHUNDREDPERCENTVAL",
        .valid = hmi::kLineShowsPercent,
        .classes = {VarClass::Parameter},
        .label = "|en|100%-VALUE|de|100%-WERT|fr|VALEUR 100%|it|VALORE 100%",
        .access = Access::ReadWrite,
        .unit = &kUnitOfVolumeFlow,
        .type = {.code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1e21, .max = 1e21},
    },
    Desc{
        .name = "HMIFORMAT",
        .valid = ValidityBy<&hmi::NumberFormatValidity, "HMIASSIGNLINE", "HMIASSIGNLINE2">,
        .classes = {VarClass::Parameter},
        .label = "|en|FORMAT|de|FORMAT|fr|FORMAT|it|FORMATO",
        .access = Access::ReadWrite,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 4, .entries = hmi::kNumberFormats},
    },
    Desc{
        .name = "HMIDAMPING",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|DISPLAY DAMPING|de|ANZEIGEDAEMPFUNG|fr|AMORTISS.AFFICH.|it|SMORZAM. DISPLAY",
        .access = Access::ReadWrite,
        .unit = "|en|s",
        .type = {.code = TypeCode::Float, .display = "4.0f", .edit = "4.0f", .min = 0, .max = 100},
    },
    Desc{
        .name = "HMILCDCONTRAST",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|CONTRAST LCD|de|KONTRAST LCD|fr|CONTRASTE LCD|it|CONTRASTO LCD",
        .access = Access::ReadWrite,
        .unit = "|en|%",
        .type = {.code = TypeCode::Float, .display = "4.0f", .edit = "4.0f", .min = 10, .max = 100},
    },
    Desc{
        .name = "HMITST",
        .valid = kAlways,
        .classes = {VarClass::Parameter},
        .label = "|en|TEST DISPLAY|de|TEST ANZEIGE|fr|TEST AFFICHAGE|it|TEST DISPLAY",
        .access = Access::ReadWrite,
        .post_edit = kGiveUpdateNotice,
        .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 1, .entries = kOffOn},
    },
};

}  // namespace kvx::var
