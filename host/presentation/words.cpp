/*
 * Translates the host's own display words through a fixed table. DisplayWord scans for the English
 * word and returns the column for the language code. An unknown code gets English, and a word
 * missing from the table comes back as given.
 */
#include "host/presentation/words.h"

namespace kvx::host {

namespace {

// One row per word; each field is a text in one language.
struct Word {
  std::string_view en, de, fr, it, kt;
};
constexpr Word kDisplayWords[] = {
    {"read only", "schreibgeschützt", "lecture seule", "sola lettura", "yomitori senyō"},
    {"unresolved reference", "nicht aufgelöster Verweis", "référence non résolue", "riferimento non risolto",
     "mikaiketsu no sanshō"},
    {"already above", "schon weiter oben", "déjà plus haut", "già sopra", "sude ni ue ni ari"},
    {"component log", "Protokoll der Komponente", "journal du composant", "registro del componente",
     "konpōnento no kiroku"},
    {"unreadable", "nicht lesbar", "illisible", "non leggibile", "yomitori funō"},
};

}  // namespace

std::string_view DisplayWord(std::string_view english, std::string_view lang) {
  for (const auto& w : kDisplayWords) {
    if (w.en != english) continue;
    if (lang == "de") return w.de;
    if (lang == "fr") return w.fr;
    if (lang == "it") return w.it;
    if (lang == "kt") return w.kt;
    return w.en;
  }
  // The result then views the caller's own text, so it must not outlive the argument.
  return english;
}

}  // namespace kvx::host
