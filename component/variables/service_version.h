// Service and version information: the identity of the device's hardware and
// software modules, and four measured values of the sensor electronics. All
// are read only; the service values and part of the identities are valid at
// service access only.
#pragma once

#include <array>
#include <string_view>

#include "variables/shared_rules.h"
#include "variables/variable.h"

namespace kvx::var {

namespace service_version {

// Class flags for every identity and for the enumerated I/O type. None of these values changes
// while the device runs in the way the test values do.
inline constexpr Flags kParameter{VarClass::Parameter};
// Adds the Dynamic class. Used only through TestValue, so the four measured values of kService
// carry it and no identity does.
inline constexpr Flags kDynamicParameter{VarClass::Parameter, VarClass::Dynamic};

// Every identity is 16 ASCII bytes. The only exception in kVersionInfo is VERSIONINFOINPOUTPTYPE,
// which is a one-byte enumeration over kIoTypes with max_enum 11, the highest value in that table.
inline constexpr Type kIdentity{.code = TypeCode::Ascii, .size = 16};

// One float type shared by all four test values. It uses "7.6f" for both display and edit, with
// the same -1e21 to 1e21 span that the volume-flow values use. The period, rise time and electrode
// potentials differ only in their units.
inline constexpr Type kTestValue{
    .code = TypeCode::Float, .display = "7.6f", .edit = "7.6f", .min = -1e21, .max = 1e21};

// The kinds of input/output module; the bus modules and the combined I/O
// modules keep their English names.
inline constexpr auto kIoTypes = std::to_array<Entry>({
    {.value = 0, .text = "|en|UNKNOWN|de|UNBEKANNT|fr|INCONNU|it|SCONOSCIUTO"},
    {.value = 1, .text = "|en|PROFIBUS DP"},
    {.value = 2, .text = "|en|PROFIBUS PA"},
    {.value = 3, .text = "|en|FF MODULE"},
    {.value = 4, .text = "|en|CURRENT OUTPUT|de|STROMAUSGANG|fr|SORTIE COURANT|it|USCITA CORRENTE"},
    {.value = 5, .text = "|en|PULS/FREQ.OUT.|de|IMPULS/FREQ.AUSG|fr|SORT.IMPULS/FREQ|it|USC.IMPULSI/FREQ"},
    {.value = 6, .text = "|en|STATUS/REL.OUT.|de|STATUS/REL.AUSG.|fr|SORT.ETAT/RELAIS|it|USC.STATO/RELE"},
    {.value = 7, .text = "|en|STATUS INPUT|de|STATUSEINGANG|fr|ENTREE ETAT|it|INGRESSO STATO"},
    {.value = 8, .text = "|en|CURRENT INPUT|de|STROMEINGANG|fr|ENTREE COURANT|it|INGRESSO CORR."},
    {.value = 9, .text = "|en|I/O Corvan23"},
    {.value = 10, .text = "|en|I/O X0"},
    {.value = 11, .text = "|en|I/O X3"},
});

// An identity shown at every access level.
constexpr Desc Identity(std::string_view name, std::string_view label) {
  // Reduces each always-visible line of kVersionInfo to a name and a label. Validity is kAlways,
  // access is read only, and the type is the 16-byte ASCII identity.
  return Desc{.name = name,
              .valid = kAlways,
              .classes = kParameter,
              .label = label,
              .access = Access::Read,
              .type = kIdentity};
}

// An identity shown at service access only.
constexpr Desc ServiceIdentity(std::string_view name, std::string_view label) {
  // Differs from Identity only in its validity, kAtServiceAccess, which holds when HMISTATELOCKING
  // is 2 or 3. At level 3 (administrator) these identities are shown. At any other level they are
  // hidden, while the Identity lines stay visible.
  return Desc{.name = name,
              .valid = kAtServiceAccess,
              .classes = kParameter,
              .label = label,
              .access = Access::Read,
              .type = kIdentity};
}

// A measured value of the sensor electronics, shown at service access only.
constexpr Desc TestValue(std::string_view name, std::string_view label, std::string_view unit) {
  // Valid at service access, like ServiceIdentity, but carries the Dynamic class and a unit of its
  // own. kService passes "ms" for the period and rise time and "V" for both electrode potentials.
  return Desc{.name = name,
              .valid = kAtServiceAccess,
              .classes = kDynamicParameter,
              .label = label,
              .access = Access::Read,
              .unit = unit,
              .type = kTestValue};
}

}  // namespace service_version

// Service test values.
inline constexpr std::array kService{
    service_version::TestValue("SERVICETSTPOINTACTUALPERIOD",
                               "|en|MEASURING PERIOD|de|MESSPERIODE|fr|PERIODE MESURE|it|PERIODO MISURA",
                               "|en|ms"),
    service_version::TestValue("SERVICETSTPOINTACTUALRISETIME",
                               "|en|RISETIME|de|ANSTIEGSZEIT|fr|TEMPS MONTEE|it|TEMPO SALITA", "|en|ms"),
    service_version::TestValue(
        "SERVICETSTACTELECTRODE1",
        "|en|ELECTRODE POT. 1|de|ELEKTRODENPOT. 1|fr|POT.ELECTRODE 1|it|POT.ELETTRODO 1", "|en|V"),
    service_version::TestValue(
        "SERVICETSTACTELECTRODE2",
        "|en|ELECTRODE POT. 2|de|ELEKTRODENPOT. 2|fr|POT.ELECTRODE 2|it|POT.ELETTRODO 2", "|en|V"),
};

// Version information.
inline constexpr std::array kVersionInfo{
    service_version::Identity("VERSIONINFODEVICEPRODID", "|en|SERIAL NUMBER|de|SERIENNUMMER"),
    service_version::Identity("VERSIONINFOSENSTYPE", "|en|SENSOR TYPE|de|SENSORTYP"),
    service_version::ServiceIdentity("VERSIONINFOSENSHWREV", "|en|HW-REV. SENSOR|de|HW-STAND SENSOR"),
    service_version::ServiceIdentity("VERSIONINFOSENSHWID", "|en|HW-IDENT. SENSOR|de|HW-KENNG. SENSOR"),
    service_version::ServiceIdentity("VERSIONINFOSENSPRODID", "|en|PROD-NO. SENSOR|de|FERT.-NR. SENSOR"),
    service_version::Identity("VERSIONINFOSENSDATSWREV", "|en|SW-REV. Q-MEM|de|SW-STAND Q-MEM"),
    service_version::Identity("VERSIONINFOAMPHWREV", "|en|HW-REV. AMP.|de|HW-STAND VERST."),
    service_version::ServiceIdentity("VERSIONINFOAMPHWID", "|en|HW-IDENT. AMP.|de|HW-KENNG. VERST."),
    service_version::Identity("VERSIONINFOAMPSWREV", "|en|SW-REV. AMP.|de|SW-STAND VERST."),
    service_version::ServiceIdentity("VERSIONINFOAMPSWID", "|en|SW-IDENT. AMP.|de|SW-KENNG. VERST."),
    service_version::ServiceIdentity("VERSIONINFOAMPPRODID", "|en|PROD-NO. AMP.|de|FERT.-NR. VERST."),
    Desc{.name = "VERSIONINFOINPOUTPTYPE",
         .valid = kAlways,
         .classes = service_version::kParameter,
         .label = "|en|I/O TYPE|de|E/A-TYP|fr|TYPE E/S|it|TIPO I/O",
         .access = Access::Read,
         .type =
             {.code = TypeCode::Enumerated, .size = 1, .max_enum = 11, .entries = service_version::kIoTypes}},
    service_version::Identity("VERSIONINFOINPOUTPHWREV", "|en|HW-REV. I/O|de|HW-STAND E/A"),
    service_version::ServiceIdentity("VERSIONINFOINPOUTPHWID", "|en|HW-IDENT. I/O|de|HW-KENNG. E/A"),
    service_version::Identity("VERSIONINFOINPOUTPSWREV", "|en|SW-REV. I/O|de|SW-STAND E/A"),
    service_version::ServiceIdentity("VERSIONINFOINPOUTPSWID", "|en|SW-IDENT. I/O|de|SW-KENNG. E/A"),
    service_version::ServiceIdentity("VERSIONINFOINPOUTPPRODID", "|en|PROD-NO. I/O|de|FERT.-NR. E/A"),
};

}  // namespace kvx::var
