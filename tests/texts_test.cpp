// Terminology over every text the component gives the host: all items'
// records as the host computes them, in states that bring out every
// conditional entry. Display texts keep to the display's limits; translated
// texts are translated, except the words the glossary lists as the same in
// that language; the old variants of glossary terms are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/device.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/presentation/json.h"
#include "model/multitext.h"
#include "model/tagged.h"

namespace kvx::test {
namespace {

using nlohmann::json;

const char* const kTranslated[] = {"de", "fr", "it", "kt"};

// One multilingual text and where it was found.
struct Text {
  std::string where;
  std::string text;
  bool display = false;
};

// States that together offer every conditional entry: the built-in default,
// and every output fitted, every assignment made and the highest access
// level, with and without custody transfer.
std::vector<std::map<std::string, Tagged>> States() {
  std::map<std::string, Tagged> all_on = {
      {"HMISTATELOCKING", Tagged::I32(3)},         {"HWBLOCKTABLEENTRY2", Tagged::I32(68)},
      {"HWBLOCKTABLEENTRY3", Tagged::I32(72)},     {"HWBLOCKTABLEENTRY4", Tagged::I32(76)},
      {"is_FreqAssign", Tagged::I32(1)},           {"is_PulseAssign", Tagged::I32(1)},
      {"is_RelSymmetry", Tagged::I32(1)},          {"is_PulseOpMode", Tagged::I32(0)},
      {"is_PulseOutpCalibration", Tagged::I32(0)}, {"SENSPARAEPD", Tagged::I32(1)},
      {"SUPERVISIONCUSTODYTRANS", Tagged::I32(0)}};
  auto custody = all_on;
  custody["SUPERVISIONCUSTODYTRANS"] = Tagged::I32(1);
  return {{}, all_on, custody};
}

bool Multilingual(std::string_view s) {
  for (const char* lang : kTranslated)
    if (s.find("|" + std::string(lang) + "|") != std::string_view::npos) return true;
  return false;
}

// Every multilingual string anywhere in a record.
void Collect(const json& j, const std::string& where, std::vector<Text>& out) {
  if (j.is_string()) {
    if (Multilingual(j.get<std::string>())) out.push_back({where, j.get<std::string>()});
  } else if (j.is_array() || j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      Collect(*it, where + "/" + (j.is_object() ? it.key() : std::string()), out);
  }
}

bool UpperCaseName(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The display texts of a record: labels and entries of the block parameters,
// and the menu labels written for the display.
void CollectDisplay(const json& r, std::vector<Text>& out) {
  const std::string name = r.value("name", "");
  const std::string kind = r.value("kind", "");
  const bool block_parameter = kind == "variable" && UpperCaseName(name);
  const bool display_menu = kind == "menu" && r["label"].is_string() &&
                            multitext::Segment(r["label"].get<std::string>(), "it").has_value();
  if (!block_parameter && !display_menu) return;
  if (r["label"].is_string() && Multilingual(r["label"].get<std::string>()))
    out.push_back({name + "/label", r["label"].get<std::string>(), true});
  if (!block_parameter || !r.contains("type")) return;
  for (const auto& e : r["type"].value("enum", json::array()))
    if (Multilingual(e["description"].get<std::string>()))
      out.push_back({name + "/enum " + e["value"].dump(), e["description"].get<std::string>(), true});
}

// Every multilingual text of the component, each distinct text once; a text
// that is a display text anywhere counts as one.
const std::vector<Text>& Dump() {
  static const std::vector<Text> texts = [] {
    std::vector<Text> all;
    for (const auto& state : States()) {
      auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
      for (const auto& [name, value] : state) session->values()[name] = value;
      for (const auto& item : session->items()) {
        const host::Outcome out = session->Compute(item);
        if (out.error) ADD_FAILURE() << item->name() << " failed";
        const json r = json::parse(host::DumpJson(host::OutcomeJson(out, false)));
        std::vector<Text> display;
        CollectDisplay(r, display);
        all.insert(all.end(), display.begin(), display.end());
        Collect(r, item->name(), all);
      }
    }
    std::vector<Text> unique;
    std::map<std::string, std::size_t> seen;
    for (auto& t : all) {
      auto [it, fresh] = seen.emplace(t.text, unique.size());
      if (fresh)
        unique.push_back(t);
      else if (t.display)
        unique[it->second].display = true;
    }
    return unique;
  }();
  return texts;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Words: runs of letters and digits, upper-cased (bytes beyond ASCII count
// as letters, so accented words stay whole).
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(Upper(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(Upper(word));
  return words;
}

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(' ');
  const auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream in(row.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  return cells;
}

// The forms a glossary cell lists: separated by ", " or " / ", without a
// note in brackets; a dash lists none.
std::vector<std::string> Forms(std::string cell) {
  if (const auto bracket = cell.find(" ("); bracket != std::string::npos) cell = cell.substr(0, bracket);
  std::vector<std::string> forms;
  static const std::regex kSeparator(", | / ");
  for (std::sregex_token_iterator it(cell.begin(), cell.end(), kSeparator, -1), end; it != end; ++it) {
    const std::string form = Trim(*it);
    if (!form.empty() && form != "—") forms.push_back(Upper(form));
  }
  return forms;
}

// Per language, the texts and words the glossary writes the same as in
// English: a form of the language's columns that is also a form of the
// English columns.
struct SameAsEnglish {
  std::map<std::string, std::set<std::string>> texts, words;
};

SameAsEnglish ReadGlossary() {
  std::ifstream in(std::string(KVX_SOURCE_DIR) + "/docs/glossary.md");
  EXPECT_TRUE(in) << "docs/glossary.md";
  SameAsEnglish same;
  std::vector<std::string> header;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind('|', 0) != 0) {
      header.clear();
      continue;
    }
    const auto cells = Cells(line);
    if (header.empty()) {
      header = cells;
      continue;
    }
    if (cells.empty() || cells[0].rfind("---", 0) == 0) continue;
    std::set<std::string> english;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i)
      if (header[i] == "English" || header[i] == "en abbr.")
        for (const auto& f : Forms(cells[i])) english.insert(f);
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) {
      const std::string lang = header[i].substr(0, 2);
      if (header[i] == "English" || header[i] == "en abbr.") continue;
      for (const auto& f : Forms(cells[i])) {
        if (!english.count(f)) continue;
        same.texts[lang].insert(f);
        for (const auto& w : Words(f)) same.words[lang].insert(w);
      }
    }
  }
  return same;
}

TEST(Texts, DumpHoldsTheTranslatedTexts) {
  std::size_t display = 0;
  for (const auto& t : Dump()) display += t.display;
  // Every block holds translated display texts and the HART items their helps.
  EXPECT_GT(Dump().size(), 300u);
  EXPECT_GT(display, 150u);
}

// Display texts: at most 16 characters per language, printable ASCII, upper
// case except the unit symbols the English text carries too ("mA", "f").
TEST(Texts, DisplayTextsFitTheDisplay) {
  for (const auto& t : Dump()) {
    if (!t.display) continue;
    const std::string english(multitext::Segment(t.text, "en").value_or(""));
    multitext::ForEachSegment(t.text, [&](std::string_view lang, std::string_view s) {
      EXPECT_LE(s.size(), 16u) << t.where << " " << lang << ": " << s;
      for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u < 0x7F) << t.where << " " << lang << ": " << s;
      }
      const std::string text(s);
      static const std::regex lower_word("[A-Za-z]*[a-z][A-Za-z]*");
      for (std::sregex_iterator it(text.begin(), text.end(), lower_word), end; it != end; ++it) {
        const std::string w = it->str();
        const bool in_english = english.find(w) != std::string::npos;
        EXPECT_TRUE(in_english) << t.where << " " << lang << ": lower case in " << s;
      }
    });
  }
}

// A translated part equal to its English part is a word the language keeps.
TEST(Texts, TranslatedTextsAreTranslated) {
  SameAsEnglish same = ReadGlossary();
  ASSERT_FALSE(same.texts.empty()) << "no table read from docs/glossary.md";
  for (const auto& t : Dump()) {
    const auto english = multitext::Segment(t.text, "en");
    if (!english || english->empty()) continue;
    for (const char* lang : kTranslated) {
      const auto s = multitext::Segment(t.text, lang);
      if (!s || *s != *english) continue;
      bool known = same.texts[lang].count(Upper(std::string(*s))) > 0;
      if (!known) {
        known = true;
        for (const auto& w : Words(*s)) known = known && same.words[lang].count(w) > 0;
      }
      EXPECT_TRUE(known) << t.where << " " << lang << " is the English text: " << *s;
    }
  }
}

// One term per glossary entry: the variants the texts used before are gone.
TEST(Texts, OneTermPerGlossaryEntry) {
  struct Variant {
    const char* lang;
    const char* pattern;
  };
  const Variant variants[] = {
      {"de", "LEERROHRDETEKT"},
      {"de", "IMP\\./FREQ"},
      {"de", "SYSTEM NEUSTART"},
      {"de", "KRITISCH\\."},
      {"de", "Anwender"},
      {"de", "Messbereichs(anfang|ende)"},
      {"de", "(Hersteller|Feldgeräte)kennung"},
      {"de", "^EPD VOLL/"},
      {"fr", "\\bPV\\b"},
      {"fr", "\\bPROCESS\\b"},
      {"fr", "\\bpourcent\\b"},
      {"fr", "^PARAM\\. "},
      {"fr", "SORTIE IMP/"},
      {"fr", "AGREM"},
      {"fr", "Pourcentage de l'"},
      {"fr", "^EPD PLEIN/"},
      {"fr", "RAZ SYST"},
      {"fr", "^DEF\\.CODE"},
      {"fr", "\\bf HAUT\\b"},
      {"it", "\\bSPENTO\\b"},
      {"it", "\\bACCESO\\b"},
      {"it", "SUPERVISIONE"},
      {"it", "INTERFACCIA UT\\."},
      {"it", "USC\\.IMP\\./"},
      {"it", "USC\\.IMPULSO/"},
      {"it", "PORTATA VOLUME\\b"},
      {"it", "VALORE FINE"},
      {"it", "AZZERAM\\."},
      {"it", "SERVIZIO"},
      {"it", "ACCENSIONE"},
      {"it", "SPEGNIMENTO"},
      {"it", "CHECKSUM"},
      {"it", "RIPIEGO"},
      {"it", "^FISCALE$"},
      {"it", "^EPD PIENO/"},
      {"it", "ASSEGNAZ\\."},
      {"it", "\\bING\\."},
      {"it", "B\\.P\\b"},
      {"it", "\\bf ALTO\\b"},
      {"kt", "debaisu"},
      {"kt", "purimari"},
      {"kt", "[a-z'] chi\\b"},
      {"kt", "[a-z] ch(u|ū)( |$)"},
      {"kt", "hyakubunritsu"},
      {"kt", "unten m"},
      {"kt", "han'i"},
      {"kt", "(sokutei|shiji)chi"},
      {"kt", "kiki j(o|ō)tai-"},
      {"kt", "j(o|ō)tai j(o|ō)h(o|ō)"},
      {"kt", "kiki no shurui"},
  };
  for (const auto& v : variants) {
    const std::regex re(v.pattern, std::regex::ECMAScript | std::regex::icase);
    for (const auto& t : Dump()) {
      const auto s = multitext::Segment(t.text, v.lang);
      if (!s) continue;
      EXPECT_FALSE(std::regex_search(std::string(*s), re)) << t.where << " " << v.lang << ": " << *s;
    }
  }
}

// Where the English text uses a glossary term, the translation uses the
// glossary's word for it (and not a second one for the same thing).
TEST(Texts, GlossaryTermsKeepTheirTranslation) {
  struct Term {
    const char* english;
    const char* lang;
    const char* translation;
  };
  const Term terms[] = {
      {"^EPD FULLEMPTY$", "de", "^EPD VOLL=LEER$"},
      {"^EPD FULLEMPTY$", "fr", "^EPD PLEIN=VIDE$"},
      {"^EPD FULLEMPTY$", "it", "^EPD PIENO=VUOTO$"},
      {"^SYSTEM RESET$", "fr", "^REINIT\\. SYSTEME$"},
      {"^DEF\\.", "fr", "^DEFIN\\."},
      {"\\bf HIGH\\b", "fr", "\\bf HAUTE\\b"},
      {"\\bf HIGH\\b", "it", "\\bf ALTA\\b"},
      {"LF-CUTOFF", "it", "PORT\\.MIN\\."},
      {"^ASSIGN\\b", "it", "^ASSEGN\\."},
      {"STAT(US|\\.) ?IN(PUT|1)?$", "it", "INGR(\\.|ESSO )"},
      {"Upper Range Value", "de", "Messende"},
      {"Lower Range Value", "de", "Messanfang"},
      {"Manufacturer Identification", "de", "Hersteller-ID"},
      {"configuration", "kt", "settei"},
      {"calibration", "kt", "k(o|ō)sei"},
      {"\\blabel\\b", "kt", "raberu"},
      {"status (information|available)", "kt", "sut(e|ē)tasu j(o|ō)h(o|ō)"},
      {"type of Field Device|Device Type", "kt", "kiki taipu"},
      {"Device Description", "kt", "kiki kijutsu"},
  };
  for (const auto& term : terms) {
    const std::regex english(term.english, std::regex::ECMAScript | std::regex::icase);
    const std::regex translation(term.translation, std::regex::ECMAScript);
    std::size_t found = 0;
    for (const auto& t : Dump()) {
      const auto en = multitext::Segment(t.text, "en");
      const auto s = multitext::Segment(t.text, term.lang);
      if (!en || !s || !std::regex_search(std::string(*en), english)) continue;
      ++found;
      EXPECT_TRUE(std::regex_search(std::string(*s), translation))
          << t.where << " " << term.lang << ": " << *s << " (English: " << *en << ")";
    }
    EXPECT_GT(found, 0u) << "no text with " << term.english << " in " << term.lang;
  }
}

// English passages inside kt are marked: no run of two or more capital
// letters outside ".b." ... ".e.".
TEST(Texts, EnglishInsideKtIsMarked) {
  const std::regex marked("\\.b\\..*?\\.e\\.");
  const std::regex capitals("[A-Z]{2,}");
  for (const auto& t : Dump()) {
    const auto kt = multitext::Segment(t.text, "kt");
    if (!kt) continue;
    const std::string bare = std::regex_replace(std::string(*kt), marked, "");
    EXPECT_FALSE(std::regex_search(bare, capitals)) << t.where << ": " << *kt;
  }
}

}  // namespace
}  // namespace kvx::test
