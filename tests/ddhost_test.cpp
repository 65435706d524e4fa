// ddhost end to end: the real program with the real component, run as a
// separate process; exit statuses, single-line errors and the outputs that
// other tools parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ddhost_process.h"

namespace kvx::ddhost {
namespace {

using test::Ddhost;
using test::Result;
using test::TempDir;

namespace fs = std::filesystem;
using nlohmann::json;

// One line on stderr, starting "ddhost: ", containing `part`.
void ExpectOneErrorLine(const Result& r, const std::string& part) {
  // rfind from position 0 can only match at the start, so this passes only when stderr begins with
  // "ddhost: ".
  EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err;
  ASSERT_FALSE(r.err.empty());
  // The first newline must be the last character, so stderr is exactly one line ending in a
  // newline; for "ddhost: x\n" (size 10) find gives 9.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

// Every case here must exit with status 1, leave stdout empty and give one error line containing
// the case's part. The three files are a cut-off JSON object, an array instead of an object, and a
// value of 300 under kind u8.
TEST(Ddhost, BadUsageAndBadInputExitOneWithOneLine) {
  TempDir dir;
  const auto malformed = dir.Write("bad.json", "{\"tag\": ");
  const auto not_object = dir.Write("list.json", "[1, 2]");
  // 300 is above 255, the largest u8, so loading this state must fail with "value of tag is out of
  // range".
  const auto bad_kind = dir.Write("kind.json", "{\"tag\": {\"u8\": 300}}");
  struct Case {
    std::vector<std::string> args;
    std::string part;
  };
  // The part is matched as a substring, so a case holds however the rest of the line is worded.
  const Case cases[] = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{}, "ddhost"},
      {{"--set", "tag", "items"}, "expected NAME=VALUE"},
      {{"--set", "CURROUTPADJSEL=abc", "items"}, "malformed value 'abc'"},
      {{"--set", "CURROUTPADJSEL=99999999999", "items"}, "does not fit a 32-bit integer"},
      {{"--lang", "xx", "items"}, "unknown language 'xx'"},
      {{"--state", (dir.path() / "missing.json").string(), "items"}, "cannot read state file"},
      {{"--state", malformed.string(), "items"}, "not valid JSON"},
      {{"--state", not_object.string(), "items"}, "JSON object"},
      {{"--state", bad_kind.string(), "items"}, "value of tag is out of range"},
      {{"--component", (dir.path() / "nothing.so").string(), "items"}, "no such file"},
      {{"--component", malformed.string(), "items"}, "cannot load component"},
      {{"--pcap", (dir.path() / "no" / "such" / "f.pcap").string(), "items"}, "No such file or directory"},
      {{"menu", "--depth", "x"}, "--depth: 'x' is not a number of levels"},
      {{"run", "NoSuchMethod"}, "unknown method 'NoSuchMethod'"},
  };
  for (const auto& c : cases) {
    // The case with no arguments has no front() or back() to name it, so it gets a fixed label.
    SCOPED_TRACE(c.args.empty() ? std::string("(no arguments)") : c.args.front() + " ... " + c.args.back());
    Result r = Ddhost(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    ExpectOneErrorLine(r, c.part);
  }
}

TEST(Ddhost, HelpListsEveryCommand) {
  // Each command name only has to appear somewhere in the help text, so the order and layout of
  // the help are free.
  Result r = Ddhost({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* command : {"identity", "items", "describe", "dump", "menu", "read", "edit", "run"}) {
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
}

// From here on the component must load.

TEST(Ddhost, UnknownItemsAndVariablesExitOne) {
  // A state file naming an unknown variable must be refused in the same words as --set with that
  // name.
  TempDir dir;
  const auto state = dir.Write("state.json", "{\"NO_SUCH_VARIABLE\": 1}");
  struct Case {
    std::vector<std::string> args;
    std::string part;
  };
  const Case cases[] = {
      {{"describe", "TAG"}, "unknown item 'TAG'"},
      {{"describe", "tag", "nope"}, "unknown item 'nope'"},
      {{"--set", "NO_SUCH_VARIABLE=1", "items"}, "unknown variable 'NO_SUCH_VARIABLE'"},
      {{"--set", "root_menu=1", "items"}, "unknown variable 'root_menu'"},
      {{"--state", state.string(), "items"}, "unknown variable 'NO_SUCH_VARIABLE'"},
      {{"items", "--kind", "widget"}, "unknown kind 'widget'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    Result r = Ddhost(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
    ExpectOneErrorLine(r, c.part);
  }
}

// Both the human and the JSON form must fail alike. Call 3, forced to fail, is the ComputeVarAttrs
// of the described variable, and the one error line must carry its code 0x80004005, the source
// "host" and the failure's description.
TEST(Ddhost, FailedRequestExitsTwoNamingOperationNumberSourceAndDescription) {
  for (bool json_output : {false, true}) {
    std::vector<std::string> args = {"--fail-call", "3", "describe", "SUPERVISIONRSTFCTBLOCKFAILURE"};
    if (json_output) args.push_back("--json");
    Result r = Ddhost(args);
    EXPECT_EQ(r.status, 2);
    ExpectOneErrorLine(r, "ComputeVarAttrs(SUPERVISIONRSTFCTBLOCKFAILURE)");
    for (const char* part : {"0x80004005", "host", "injected failure of call 3"}) {
      EXPECT_NE(r.err.find(part), std::string::npos) << part;
    }
    // Under --json a failed request prints no partial document, so a tool parsing stdout sees
    // nothing at all.
    if (json_output) {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

TEST(Ddhost, HumanOutputFollowsTheLanguage) {
  struct Case {
    const char* lang;
    const char* label;
  };
  // "kt" has no labels of its own and shows the English one, as its expected label shows.
  for (const Case& c :
       {Case{"en", "TROUBLESHOOTING"}, Case{"de", "FEHLERBEHEBUNG"}, Case{"kt", "TROUBLESHOOTING"}}) {
    Result r = Ddhost({"--lang", c.lang, "describe", "SUPERVISIONRSTFCTBLOCKFAILURE"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("label         ") + c.label + "\n"), std::string::npos) << c.lang << "\n"
                                                                                             << r.out;
  }
}

TEST(Ddhost, ItemsPerKind) {
  Result all = Ddhost({"items"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::map<std::string, int> count;
  std::istringstream lines(all.out);
  // Reading the output with >> assumes each line is "kind name" with no spaces inside a name. The
  // wanted counts add up to 300 (206+36+16+7+4+15+16), the item count that dump must report.
  std::string kind, name;
  while (lines >> kind >> name) ++count[kind];
  const std::map<std::string, int> want = {{"variable", 206}, {"menu", 36},    {"method", 16},  {"array", 7},
                                           {"collection", 4}, {"command", 15}, {"relation", 16}};
  EXPECT_EQ(count, want);
  // The listing must open with this variable, so its order is fixed and not only its counts.
  EXPECT_EQ(all.out.substr(0, all.out.find('\n')), "variable company_identification_code");

  Result menus = Ddhost({"items", "--kind", "menu"});
  ASSERT_EQ(menus.status, 0);
  // --kind menu prints one line per menu, so 36 newlines match the 36 menus in the full listing.
  EXPECT_EQ(std::count(menus.out.begin(), menus.out.end(), '\n'), 36);
}

TEST(Ddhost, DescribeJsonWithTraceAndSetValues) {
  // --set is applied before describe. With --trace, each described item's record must carry a
  // non-empty trace array and a log array.
  Result r = Ddhost({"--set", "HWBLOCKTABLEENTRY2=255", "describe", "HWBLOCKTABLEENTRY2", "root_menu",
                     "--json", "--trace"});
  ASSERT_EQ(r.status, 0) << r.err;
  json doc = json::parse(r.out);
  ASSERT_EQ(doc["items"].size(), 2u);
  EXPECT_EQ(doc["items"][0]["kind"], "variable");
  EXPECT_EQ(doc["items"][0]["name"], "HWBLOCKTABLEENTRY2");
  EXPECT_EQ(doc["items"][1]["kind"], "menu");
  for (const auto& record : doc["items"]) {
    ASSERT_TRUE(record["trace"].is_array());
    EXPECT_FALSE(record["trace"].empty());
    EXPECT_TRUE(record["log"].is_array());
  }
}

TEST(Ddhost, DumpJsonHoldsIdentityAndEveryItem) {
  Result r = Ddhost({"dump", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["identity"]["DeviceName"], "Corvan / 51 / V1.04.0x");
  // 300 is the same total as the per-kind counts in ItemsPerKind.
  EXPECT_EQ(doc["items"].size(), 300u);
}

TEST(Ddhost, IdentityJson) {
  TempDir dir;
  Result r = Ddhost({"identity", "--json", "--icons", (dir.path() / "icons").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  json id = json::parse(r.out);
  EXPECT_EQ(id["ManufacturerName"], "Brantell");
  // The leading space in the version string is part of the expected value, so output must not trim
  // it.
  EXPECT_EQ(id["GetLocalVersion"], " 1.4.188.39");
  EXPECT_EQ(id["StdMenuEntry"]["2"], "UPLOAD_MENU_DTM");
  // The icon's metadata is compared as a whole JSON object, so any extra field would make the test
  // fail.
  EXPECT_EQ(id["ManufacturerIcon"], json::parse(R"({"width": 32, "height": 32, "bitsPerPixel": 24})"));
  EXPECT_EQ(id["version"]["fileVersionText"], "1.04.0188");
  EXPECT_EQ(id["strings"]["1000"], "BRANTELL");
  EXPECT_EQ(id["resources"]["_IID_DDDATAMODEL"].get<std::string>().size(), 40u);
  // --icons also writes the images as PNG files into the given directory, and this one must be
  // among them.
  EXPECT_TRUE(fs::exists(dir.path() / "icons" / "device-101.png"));
}

}  // namespace
}  // namespace kvx::ddhost
