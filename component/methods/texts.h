// The messages that method bodies show the operator. A message shown through
// a display array fits the array in every language.
#pragma once

#include <cstddef>
#include <string_view>

#include "methods/body.h"
#include "model/multitext.h"

namespace kvx::method {

// Every segment of the text fits a display array.
consteval bool FitsDisplay(std::string_view text) {
  bool ok = multitext::WellFormed(text);
  multitext::ForEachSegment(text, [&](std::string_view, std::string_view content) {
    if (content.size() > static_cast<std::size_t>(kDisplaySize)) ok = false;
  });
  return ok;
}

// Shown before a parameter is sent so that dependent values follow it.
inline constexpr std::string_view kSendingNotice =
    "NOTICE - Sending Parameter to device to update dependencies."
    "|de|HINWEIS - Parameter wird an das Gerät gesendet, um abhängige Werte zu aktualisieren.";

// The current output trim and its abort method.
inline constexpr std::string_view kLoopMayReturnNote =
    "NOTE-Loop may be returned to automatic control"
    "|fr|NOTE-La boucle peut repasser en régulation automatique"
    "|de|HINWEIS-Regelkreis darf wieder automatisch regeln"
    "|kt|Chūi-Rūpu o jidō seigyo ni modoshite kamaimasen";
inline constexpr std::string_view kLoopRemoveWarning =
    "WARN-Loop should be removed from automatic control"
    "|fr|ATTENTION-Retirer la boucle de la régulation automatique"
    "|de|WARNUNG-Regelkreis aus dem Automatikbetrieb nehmen"
    "|kt|Keikoku-Rūpu o jidō seigyo kara hazushite kudasai";
inline constexpr std::string_view kConnectReference =
    "Connect reference meter"
    "|fr|Raccorder l'appareil de mesure de référence"
    "|de|Referenzmessgerät anschließen"
    "|kt|Kijun keiki o setsuzoku shite kudasai";
inline constexpr std::string_view kEnterMeterValue =
    "Enter meter value"
    "|fr|Saisir la valeur lue sur l'appareil de mesure"
    "|de|Messgerätewert eingeben"
    "|kt|Keiki no shiji-chi o nyūryoku shite kudasai";

static_assert(multitext::WellFormed(kSendingNotice));
static_assert(FitsDisplay(kLoopMayReturnNote) && FitsDisplay(kLoopRemoveWarning) &&
              FitsDisplay(kConnectReference) && FitsDisplay(kEnterMeterValue));

}  // namespace kvx::method
