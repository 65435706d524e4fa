// Collections: the device variables with their standard members, and the
// connection data of the host's connection menu.
#pragma once

#include <array>
#include <string_view>

#include "commands/collection.h"

namespace kvx::coll {

// The four standard members of a device variable; only the digital value
// differs from one device variable to the next.
consteval std::array<Member, 4> DeviceVariable(std::string_view digital_value) {
  // Builds the members in a fixed order: DIGITAL_UNITS, DIGITAL_VALUE, ANALOG_VALUE,
  // PERCENT_RANGE. Describe adds them to the host list in that same order. Only DIGITAL_VALUE
  // takes its variable from the argument; the other three always refer to dummy_unit,
  // CURROUTPNOMINALCURR and flow_percent_range, so every device variable built here shares those
  // three. DIGITAL_VALUE sets no description, so the empty default is passed on. Being consteval,
  // the call needs a constant argument, so every view here points into a string literal with
  // static storage.
  return {
      Member{.name = "DIGITAL_UNITS",
             .variable = "dummy_unit",
             .description = "Unit|fr|Unité|de|Einheit|kt|Tan'i",
             .help =
                 "Field Device Variable Unit- Engineering unit to be displayed with the Digital Value "
                 "representation, Minimum Span, Upper Range Value, Lower Range Value, Lower Sensor Limit, "
                 "and Upper Sensor Limit."
                 "|fr|Unité de la variable de l'appareil de terrain- Unité physique affichée avec la valeur "
                 "numérique, l'étendue minimale, les valeurs haute et basse de l'échelle et les limites "
                 "inférieure et supérieure du capteur."
                 "|de|Einheit der Feldgerätevariablen- Physikalische Einheit, die mit dem Digitalwert, der "
                 "minimalen Spanne, dem Messende, dem Messanfang sowie der unteren und "
                 "oberen Sensorgrenze angezeigt wird."
                 "|kt|Fīrudo kiki hensū no tan'i- Dejitaru-chi, saishō supan, jōgen renji-chi, kagen "
                 "renji-chi, sensā kagen-chi oyobi sensā jōgen-chi to tomo ni hyōji sareru kōgaku tan'i."},
      Member{.name = "DIGITAL_VALUE",
             .variable = digital_value,
             .help =
                 "Field Device Variable Value- Digital value that changes magnitude with respect to time "
                 "with no user intervention."
                 "|fr|Valeur de la variable de l'appareil de terrain- Valeur numérique dont l'amplitude "
                 "évolue dans le temps sans intervention de l'utilisateur."
                 "|de|Wert der Feldgerätevariablen- Digitaler Wert, dessen Betrag sich ohne Eingriff des "
                 "Benutzers mit der Zeit ändert."
                 "|kt|Fīrudo kiki hensū no atai- Yūzā no sōsa nashi ni jikan to tomo ni ōkisa ga henka suru "
                 "dejitaru-chi."},
      Member{.name = "ANALOG_VALUE",
             .variable = "CURROUTPNOMINALCURR",
             .description = "AO|fr|SA|de|AA|kt|.b.AO.e.",
             .help =
                 "Analog Output Value- Value that tracks the Digital Value representation, under normal "
                 "operating modes."
                 "|fr|Valeur de la sortie analogique- Valeur qui suit la valeur numérique dans les modes de "
                 "fonctionnement normaux."
                 "|de|Wert des Analogausgangs- Wert, der im normalen Betrieb dem Digitalwert folgt."
                 "|kt|Anarogu shutsuryoku-chi- Tsūjō no dōsa mōdo de dejitaru-chi ni tsuijū suru atai."},
      Member{.name = "PERCENT_RANGE",
             .variable = "flow_percent_range",
             .description = "% rnge|fr|% éch.|de|% Ber.|kt|.b.%.e.renji",
             .help =
                 "Percent of Range- Variable that tracks the Digital Value representation with respect "
                 "to the range defined by the Lower Range Value and Upper Range Value, for normal "
                 "operating modes. The units of this variable are always in percent."
                 "|fr|Pourcentage d'échelle- Variable qui suit la valeur numérique par rapport à l'échelle "
                 "définie par la valeur basse et la valeur haute d'échelle, dans les modes de "
                 "fonctionnement normaux. Cette variable est toujours exprimée en pour cent."
                 "|de|Prozent des Messbereichs- Variable, die in den normalen Betriebsarten den Digitalwert "
                 "bezogen auf den durch Messanfang und Messende festgelegten Bereich wiedergibt. Die "
                 "Einheit dieser Variablen ist immer Prozent."
                 "|kt|Pāsento renji- Tsūjō no dōsa mōdo ni oite, kagen renji-chi to jōgen renji-chi de "
                 "teigi sareta renji ni taisuru dejitaru-chi o shimesu hensū desu. Kono hensū no tan'i wa "
                 "tsune ni pāsento desu."},
  };
}

// The device variable whose digital value is OFFVALUE. kCollections views this array through a
// span, so the array must keep static storage as a namespace-scope constant.
inline constexpr auto kOffMembers = DeviceVariable("OFFVALUE");
// The same four members with MEASVARVOLFLOW as the digital value, viewed by volumeflow_collection.
inline constexpr auto kVolumeFlowMembers = DeviceVariable("MEASVARVOLFLOW");
// The same four members with TOTSUM as the digital value, viewed by totsum_collection.
inline constexpr auto kTotSumMembers = DeviceVariable("TOTSUM");

// Tag and polling address for the host's connection menu.
inline constexpr std::array kDtmDataMembers{
    Member{.name = "TAG", .variable = "tag"},
    Member{.name = "ADDRESSNr", .variable = "polling_address"},
};

// Each row pairs a collection name with one of the arrays above through a span, so a row's members
// are that array's elements in order; changing a member array changes every row that views it. The
// three device-variable rows have four members and a label each, and the labels go to the host
// exactly as written. DTMData sets no label, so Describe makes no Label call for it, but it still
// builds DTMData's two-member list.
inline constexpr std::array kCollections{
    Desc{.name = "off_collection", .label = "|en|OFF_Collection", .members = kOffMembers},
    Desc{.name = "volumeflow_collection",
         .label = "Vol flo|fr|Déb. vol.|de|Vol.-Fluss|kt|Taiseki ryūryō",
         .members = kVolumeFlowMembers},
    Desc{.name = "totsum_collection", .label = "|en|Totsum_collection", .members = kTotSumMembers},
    Desc{.name = "DTMData", .members = kDtmDataMembers},
};

}  // namespace kvx::coll
