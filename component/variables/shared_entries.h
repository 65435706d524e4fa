// Entry texts and entry tables that several blocks share, each written once.
#pragma once

#include <array>
#include <string_view>

#include "variables/variable.h"

namespace kvx::var {

inline constexpr std::string_view kOff = "|en|OFF|de|AUS|fr|ARRET|it|DISATTIVO";
inline constexpr std::string_view kOn = "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO";
inline constexpr std::string_view kNo = "|en|NO|de|NEIN|fr|NON|it|NO";
inline constexpr std::string_view kYes = "|en|YES|de|JA|fr|OUI|it|SI";
inline constexpr std::string_view kVolumeFlow =
    "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUM.";

// A switch: 0 "OFF", 1 "ON".
inline constexpr std::array<Entry, 2> kOffOn{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = kOn},
}};

// A question: 0 "NO", 1 "YES".
inline constexpr std::array<Entry, 2> kNoYes{{
    {.value = 0, .text = kNo},
    {.value = 1, .text = kYes},
}};

// An assignment to the volume flow: 0 "OFF", 1 "VOLUME FLOW".
inline constexpr std::array<Entry, 2> kOffOrVolumeFlow{{
    {.value = 0, .text = kOff},
    {.value = 1, .text = kVolumeFlow},
}};

}  // namespace kvx::var
