// `ddhost menu`: the menu tree as a person reads it, through the real program
// and the real component; the tree walk's guards against a small component
// written for these tests; the value texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost/menu.h"
#include "host/core/display_text.h"
#include "host/core/session.h"
#include "model/factory.h"
#include "tests/ddhost_process.h"
#include "tests/test_component.h"

namespace kvx::ddhost {
namespace {

using nlohmann::json;
using test::Ddhost;
using test::Result;

// Takes args by value so appending --json leaves the caller's vector untouched; parsing with
// exceptions off turns unparsable output into a discarded value instead of a throw, so the later
// lookups in the test fail rather than the parse.
json MenuJson(std::vector<std::string> args) {
  args.push_back("--json");
  Result r = Ddhost(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out, nullptr, false);
}

// The first node of the tree with this name, or null.
json FindNode(const json& node, const std::string& name) {
  // The null default of value() keeps a node without a name key, or with a null name such as an
  // unresolved entry, from matching any string.
  if (node.value("name", json()) == name) return node;
  // Depth first, parent before its children, so the node returned is the first match in that
  // order.
  for (const auto& child : node["children"]) {
    if (json found = FindNode(child, name); !found.is_null()) return found;
  }
  return nullptr;
}

// The levels below the root that the tree shows.
int Levels(const json& node) {
  int deepest = 0;
  // A leaf counts 0 and each step down adds 1: a root whose child menu holds plain items gives 2.
  for (const auto& child : node["children"]) deepest = std::max(deepest, 1 + Levels(child));
  return deepest;
}

TEST(DdhostMenu, EveryLanguageReadsWithoutTagsOrMarkers) {
  // Matches a language tag such as |en|, which must never reach either output.
  const std::regex tag(R"(\|[a-z]{2}\|)");
  struct Case {
    std::string lang, first_line, shows;
  };
  // Each case pairs the root's first line with a text from deeper in the tree; for "it" the root
  // falls back to English while the item below has its own Italian text.
  const Case cases[] = {
      {"en", "Online", "Dev id"},
      {"de", "Online-Betrieb", "ZUORDNUNG STROM"},
      {"fr", "En ligne", "Id instrument"},
      {"it", "Online", "PORTATA VOLUM."},  // root_menu has no Italian label: English
      {"kt", "Onrain", "Kiki ID"},
  };
  for (const auto& c : cases) {
    Result r = Ddhost({"--lang", c.lang, "menu"});
    ASSERT_EQ(r.status, 0) << c.lang << ": " << r.err;
    // When there is no newline, find gives npos and substr takes the whole output.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << c.lang;
    EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.lang;
    EXPECT_FALSE(std::regex_search(r.out, tag)) << c.lang;
    EXPECT_EQ(r.out.find(".b."), std::string::npos) << c.lang;
    EXPECT_EQ(r.out.find(".e."), std::string::npos) << c.lang;
    Result j = Ddhost({"--lang", c.lang, "menu", "--json"});
    ASSERT_EQ(j.status, 0) << c.lang;
    // Parsing first makes malformed JSON fail the test, and the regex then runs over the
    // re-serialized tree.
    EXPECT_FALSE(std::regex_search(json::parse(j.out).dump(), tag)) << c.lang;
  }
}

TEST(DdhostMenu, TextShowsTreeLinesAlignedValuesAndReadOnly) {
  Result r = Ddhost({"--set", "private_label_distributor=17", "--set", "tag=\"FT-101\"", "--set",
                     "descriptor=\"MAGMETER LINE 1\"", "--set", "message=", "--set", "date=0x0F0378", "--set",
                     "device_id=4820", "--set", "write_protect=0", "--set", "final_assembly_number=1051",
                     "menu", "DeviceData_Menu"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Labels are padded to one column width and values to another, so "read only" lines up; the
  // method entry carries ▶ and shows no value, and the empty message shows as —.
  EXPECT_EQ(r.out,
            "Device Data\n"
            "├── ▶ Rst conf chgd flag\n"
            "├── Distributor       Brantell  read only\n"
            "├── Tag               FT-101\n"
            "├── Descriptor        MAGMETER LINE 1\n"
            "├── Message           —\n"
            "├── Date              2020-03-15\n"
            "├── Dev id            4820      read only\n"
            "├── Write protect     No        read only\n"
            "└── Final asmbly num  1051      read only\n");
}

TEST(DdhostMenu, ValuesAsAPersonReadsThem) {
  struct Case {
    std::vector<std::string> sets;
    std::string lang, menu, name;
    json value, unit;
  };
  // An unknown enumeration code (7) comes back as the string "7"; bits 0xC0 give the texts of both
  // set bits joined by ", ", while 0 gives "0x00"; the contrast 55.4 prints as "55" through its
  // display format; the tag's trailing spaces are trimmed; an empty tag gives a null value.
  const Case cases[] = {
      // Enumerations by their text, in the chosen language; an unknown code as its number.
      {{}, "en", "currOutpBlock7_Menu", "CURROUTPASSIGN", "VOLUME FLOW", nullptr},
      {{}, "de", "currOutpBlock7_Menu", "CURROUTPASSIGN", "VOLUMENFLUSS", nullptr},
      {{"CURROUTPASSIGN=7"}, "en", "currOutpBlock7_Menu", "CURROUTPASSIGN", "7", nullptr},
      // Bit enumerations as the texts of the set bits.
      {{"xmtr_specific_status_10=0xC0"},
       "en",
       "flow_root_status",
       "xmtr_specific_status_10",
       "EMPTY PIPE, SIGNAL TOO LOW CH2 93",
       nullptr},
      {{"xmtr_specific_status_10=0"}, "en", "flow_root_status", "xmtr_specific_status_10", "0x00", nullptr},
      // Numbers in the display format, scaled, with the unit.
      {{}, "en", "measVarBlock5_Menu", "MEASVARVOLFLOW", "12.500000", "m³/h"},
      {{"HMILCDCONTRAST=55.4"}, "en", "hmiBlock10_Menu", "HMILCDCONTRAST", "55", "%"},
      {{"HMISTATELOCKING=3", "SUPERVISIONOPERATIONHOURS=7200"},
       "en",
       "supervisionBlock5_Menu",
       "SUPERVISIONOPERATIONHOURS",
       "2.00",
       nullptr},
      // Dates, texts, the empty value.
      {{"date=0x0F0378"}, "en", "DeviceData_Menu", "date", "2020-03-15", nullptr},
      {{"tag=\"FT-7   \""}, "en", "DeviceData_Menu", "tag", "FT-7", nullptr},
      {{"tag="}, "en", "DeviceData_Menu", "tag", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--lang", c.lang};
    // Each assignment becomes its own --set pair ahead of the subcommand, since these options come
    // before "menu".
    for (const auto& s : c.sets) args.insert(args.end(), {"--set", s});
    args.insert(args.end(), {"menu", c.menu});
    json node = FindNode(MenuJson(args), c.name);
    ASSERT_FALSE(node.is_null()) << c.name;
    // Comparing with a json null checks that the value or unit is absent or null in the node.
    EXPECT_EQ(node["value"], c.value) << c.name << " " << c.lang;
    EXPECT_EQ(node["unit"], c.unit) << c.name;
  }
}

TEST(DdhostMenu, InvalidVariablesAreLeftOut) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    bool shown;
  };
  // Setting CURROUTPASSIGN to 0 makes the span invalid, so it drops out while the selector itself
  // stays; a pulse or frequency mode decides which half of that output shows.
  const Case cases[] = {
      {{"menu", "currOutpBlock7_Menu"}, "CURROUTPSPAN", true},
      {{"--set", "CURROUTPASSIGN=0", "menu", "currOutpBlock7_Menu"}, "CURROUTPSPAN", false},
      {{"--set", "CURROUTPASSIGN=0", "menu", "currOutpBlock7_Menu"}, "CURROUTPASSIGN", true},
      {{"menu"}, "FREQOUTPNOMINALVAL", false},  // pulse mode: the frequency half is invalid
      {{"--set", "PULSEFREQOUTPOPERATIONMODE=1", "menu"}, "FREQOUTPNOMINALVAL", true},
  };
  for (const auto& c : cases) {
    json tree = MenuJson(c.args);
    EXPECT_EQ(!FindNode(tree, c.name).is_null(), c.shown) << c.name << " " << testing::PrintToString(c.args);
  }
  // The text form leaves the invalid item out too, so neither its name nor its label appears.
  Result text = Ddhost({"--set", "CURROUTPASSIGN=0", "menu", "currOutpBlock7_Menu"});
  EXPECT_EQ(text.out.find("CURRENT SPAN"), std::string::npos) << text.out;
}

TEST(DdhostMenu, DepthLimitsTheLevelsShown) {
  struct Case {
    std::vector<std::string> depth;
    int levels;
  };
  // With no --depth the whole tree shows, three levels; 9 is capped at those three, and 0 leaves
  // only the root.
  const Case cases[] = {
      {{}, 3}, {{"--depth", "0"}, 0}, {{"--depth", "1"}, 1}, {{"--depth", "2"}, 2}, {{"--depth", "9"}, 3}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"menu"};
    args.insert(args.end(), c.depth.begin(), c.depth.end());
    json tree = MenuJson(args);
    EXPECT_EQ(Levels(tree), c.levels) << testing::PrintToString(c.depth);
  }
  json one = MenuJson({"menu", "--depth", "1"});
  // A menu cut short by the limit stays in the tree, marked as collapsed for that reason.
  EXPECT_EQ(FindNode(one, "MainMenuCorvan51_Menu")["collapsed"], "depth");
  Result r = Ddhost({"menu", "--depth", "0"});
  // At depth 0 the text is the root label followed by an ellipsis, which marks the cut.
  EXPECT_EQ(r.out, "Online …\n");
}

TEST(DdhostMenu, UnresolvedEntryStaysInPlaceWithTheComponentsMessage) {
  // Depth 1 keeps the root's direct entries only, so the unresolved one can be found by position.
  json tree = MenuJson({"--set", "CURROUTPASSIGN=7", "menu", "--depth", "1"});
  ASSERT_EQ(tree["children"].size(), 6u);  // pulse mode hides the frequency value
  const json& entry = tree["children"][3];
  EXPECT_EQ(entry["kind"], "unresolved");
  EXPECT_EQ(entry["name"], nullptr);
  EXPECT_EQ(entry["readOnly"], true);
  // The component's message reaches the JSON log with its position and text.
  ASSERT_FALSE(tree["log"].empty());
  EXPECT_NE(tree["log"][0].get<std::string>().find("3814, 28: reference evaluates to Nothing"),
            std::string::npos);

  Result r = Ddhost({"--set", "CURROUTPASSIGN=7", "menu", "--depth", "1"});
  EXPECT_NE(r.out.find("├── ⚠ unresolved reference\n"), std::string::npos) << r.out;
  // In the text form the log follows the tree under its own heading, with each separator in the
  // expected path appearing as two backslashes.
  EXPECT_NE(r.out.find("\ncomponent log:\n  root_menu  11\\\\43\\\\0301\\\\bt430301:3814, 28: "),
            std::string::npos)
      << r.out;
}

TEST(DdhostMenu, BadNamesAndDepthsExitOneWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string part;
  };
  const Case cases[] = {
      {{"menu", "no_such_menu"}, "unknown menu 'no_such_menu'"},
      {{"menu", "ROOT_MENU"}, "unknown menu 'ROOT_MENU'"},
      {{"menu", "tag"}, "'tag' is a variable, not a menu"},
      {{"menu", "--depth", "-1"}, "--depth"},
      {{"menu", "--depth", "two"}, "--depth"},
  };
  for (const auto& c : cases) {
    Result r = Ddhost(c.args);
    EXPECT_EQ(r.status, 1) << c.part;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // rfind from position 0 checks that stderr starts with the prefix.
    EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err;
    // The first newline is the last character, so stderr holds exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
  }
}

TEST(DdhostMenu, FailedRequestExitsTwoBeforeAnythingIsPrinted) {
  struct Case {
    std::string call, operation;
  };
  // --fail-call picks which request fails: call 1 is the root menu's attributes, call 300 a
  // variable's.
  const Case cases[] = {{"1", "ComputeMenuAttrs(root_menu)"}, {"300", "ComputeVarAttrs(SYSUNITVOLFLOW)"}};
  for (const auto& c : cases) {
    // Both output forms are checked, so neither prints a partial tree before exiting with 2.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--fail-call", c.call, "menu"},
          std::vector<std::string>{"--fail-call", c.call, "menu", "--json"}}) {
      Result r = Ddhost(args);
      EXPECT_EQ(r.status, 2) << c.call;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_NE(r.err.find("request " + c.operation + " failed: error 0x80004005"), std::string::npos)
          << r.err;
    }
  }
}

// ---------------------------------------------------------------------------
// The walk's guards, against menus that name each other, an invalid method,
// an invalid variable and a name that is not registered.

class LoopComponent final : public test::TestComponentBase {
 public:
  void InitVariables(Model& cm, HostRefList&, HostRefList&) const override {
    // "ghost" is referred to by menu a but is never registered, which gives the unresolved entry.
    for (auto name : {"shown", "hidden"}) Register(cm, cm.Factory().NewVariable(), name, ItemKind::Variable);
  }
  void InitMenus(Model& cm, HostRefList&, HostRefList&) const override {
    for (auto name : {"a", "b"}) Register(cm, cm.Factory().NewMenu(), name, ItemKind::Menu);
  }
  void InitMethods(Model& cm, HostRefList&, HostRefList&) const override {
    for (auto name : {"go", "never"}) Register(cm, cm.Factory().NewMethod(), name, ItemKind::Method);
  }

  Ptr<HostVariable> ComputeVarAttrs(Kernel&, Model&, std::string_view name,
                                    Ptr<HostVariable>& obj) const override {
    // The Korean-style text carries .b./.e. markers and a CRLF, so the test shows both are
    // stripped; the unit "|en|" reads as empty and becomes null.
    obj->Label("|en|Shown\r\n|kt|.b.PV.e. hyouji");
    obj->ConstantUnit("|en|");
    // Only "shown" is valid, so "hidden" is left out of the tree.
    obj->Validity(ToTruth(name == "shown"));
    return obj;
  }
  // a: b, go, never, ghost, shown, hidden; b: a, shown.
  Ptr<HostMenu> ComputeMenuAttrs(Kernel&, Model& cm, std::string_view name,
                                 Ptr<HostMenu>& obj) const override {
    HostFactory& f = cm.Factory();
    obj->Label(name == "a" ? "A" : "B");
    obj->Items(f.NewMenuItemList());
    const std::vector<std::pair<const char*, std::int32_t>> a = {
        {"b", ItemKind::Menu},         {"go", ItemKind::Method},      {"never", ItemKind::Method},
        {"ghost", ItemKind::Variable}, {"shown", ItemKind::Variable}, {"hidden", ItemKind::Variable}};
    const std::vector<std::pair<const char*, std::int32_t>> b = {{"a", ItemKind::Menu},
                                                                 {"shown", ItemKind::Variable}};
    // Menus a and b list each other, which makes the cycle the walk must cut.
    for (const auto& [entry, kind] : name == "a" ? a : b) {
      auto item = f.NewMenuItem();
      item->Ref(NewRef(f, entry, kind));
      obj->Items()->Add(item, 0, 0);
    }
    return obj;
  }
  Ptr<HostMethod> ComputeMethodAttrs(Kernel&, Model&, std::string_view, Ptr<HostMethod>& obj) const override {
    obj->Label("Go");
    return obj;
  }
  Truth ComputeMethodValidity(Kernel&, Model&, std::string_view name, Ptr<HostMethod>&) const override {
    // Only "go" is valid, so "never" is left out while "go" shows as a method entry.
    return ToTruth(name == "go");
  }
};

TEST(DdhostMenuWalk, CyclesAreCutAndInvalidItemsLeftOut) {
  host::Session session(nullptr, std::make_shared<LoopComponent>(), host::Values{});
  session.Register();
  std::ostringstream text;
  PrintMenuTree(text, BuildMenuTree(session, "a", "kt", std::nullopt));
  // B's nested A is cut with ↻ and a note in the chosen language; ghost stays in place with its
  // name; both "shown" entries read "PV hyouji" with no value.
  EXPECT_EQ(text.str(),
            "A\n"
            "├── B\n"
            "│   ├── A ↻ (sude ni ue ni ari)\n"
            "│   └── PV hyouji  —\n"
            "├── ▶ Go\n"
            "├── ⚠ mikaiketsu no sanshō: ghost\n"
            "└── PV hyouji      —\n");
  // With "never" and "hidden" left out, a's children are b, go, ghost and shown at indices 0 to 3.
  json tree = MenuTreeJson(BuildMenuTree(session, "a", "en", std::nullopt));
  EXPECT_EQ(tree["children"][0]["children"][0]["collapsed"], "cycle");
  EXPECT_EQ(tree["children"][2]["kind"], "unresolved");
  EXPECT_EQ(tree["children"][2]["name"], "ghost");
  EXPECT_EQ(tree["children"][3]["label"], "Shown");
  EXPECT_EQ(tree["children"][3]["unit"], nullptr);
}

// ---------------------------------------------------------------------------
// Value texts

TEST(DisplayText, NumbersFollowTheDisplayFormat) {
  struct Case {
    double value;
    std::string format;
    bool integer_type;
    std::string want;
  };
  // The leading % is optional; %G on an integer type prints an exact whole number in full but
  // falls back to G form for 1234567.5; a negative value under u keeps its sign; padding is
  // trimmed, so "8u" gives "42"; an unusable format, %s, or the oversized width falls back to the
  // plain shortest form.
  const Case cases[] = {
      {12.5, "7.6f", false, "12.500000"},
      {12.5, "%7.6f", false, "12.500000"},
      {-0.25, "5.2f", false, "-0.25"},
      {1e21, "%G", false, "1E+21"},
      {0.5, "%G", false, "0.5"},
      {1234567, "%G", true, "1234567"},
      {1234567.5, "%G", true, "1.23457E+06"},
      {42, "8u", true, "42"},
      {-3, "u", true, "-3"},
      {255, "%02X", true, "FF"},
      {7, "%03d", true, "007"},
      {55.5, "4.0f", false, "56"},
      {2.5, "not a format", false, "2.5"},
      {2.5, "%s", false, "2.5"},
      {3, "%9999f", false, "3"},
      {1.0 / 3, ".4f", false, "0.3333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::FormatNumber(c.value, c.format, c.integer_type), c.want) << c.format << " " << c.value;
  }
}

TEST(DisplayText, TextsInOneLanguageOnOneLineWithoutMarkers) {
  struct Case {
    std::string text, lang, want;
  };
  // Text before the first tag counts as English; a missing language falls back to |en|; .b./.e.
  // pairs are removed, but a lone .b. with no closing .e. stays; CRLF becomes one space; an empty
  // English text gives "".
  const Case cases[] = {
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS", "de", "VOLUMENFLUSS"},
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS", "it", "VOLUME FLOW"},
      {"Dev id|fr|Id instrument|de|Geräte-ID|kt|Kiki .b.ID.e.", "kt", "Kiki ID"},
      {"PV % rnge|kt|.b.PV %.e.rennzi", "kt", "PV %rennzi"},
      {"a.b.c|kt|x", "en", "a.b.c"},
      {"|en|Sets the behavior.\r\nIf refresh is off", "en", "Sets the behavior. If refresh is off"},
      {"|en|", "de", ""},
      {"", "fr", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::ReadableText(c.text, c.lang), c.want) << c.text;
}

}  // namespace
}  // namespace kvx::ddhost
