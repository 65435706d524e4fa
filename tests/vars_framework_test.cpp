// Framework and local helper variables: helpers, dummies, the hardware block
// table, the index variables, the communication block and the variables the
// host framework keeps for itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/framework.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// The service helper exists only while the pulse/frequency block is fitted
// and runs as a pulse output; without the block the mode is never read.
TEST(Framework, Service1ValidOnlyForFittedPulseOutput) {
  struct Case {
    int block, mode;
    bool valid;
    Names reads;
  };
  const Case cases[] = {
      {68, 0, true, {"HWBLOCKTABLEENTRY2", "PULSEFREQOUTPOPERATIONMODE"}},
      {68, 1, false, {"HWBLOCKTABLEENTRY2", "PULSEFREQOUTPOPERATIONMODE"}},
      {0, 0, false, {"HWBLOCKTABLEENTRY2"}},
      {255, 0, false, {"HWBLOCKTABLEENTRY2"}},
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set("HWBLOCKTABLEENTRY2", c.block).Set("PULSEFREQOUTPOPERATIONMODE", c.mode);
    EXPECT_EQ(dev.Valid("service1"), c.valid) << c.block << "/" << c.mode;
    const json r = dev.Record("service1");
    EXPECT_EQ(r["validity"], c.valid) << c.block << "/" << c.mode;
    EXPECT_EQ(dev.Reads(), c.reads) << c.block << "/" << c.mode;
  }
}

// After a failed communication the header status can be read and written;
// otherwise it stays read only whatever the header state, so the header menu
// can always show it.
TEST(Framework, HeaderStatusHandling) {
  struct Case {
    int last_comm, state;
    bool write;
    Names reads;
  };
  const Case cases[] = {
      {1, 0, true, {"__KVX__LASTCOMMUNICATIONSTATUS"}},
      {-1, 1, true, {"__KVX__LASTCOMMUNICATIONSTATUS"}},
      {0, 0, false, {"__KVX__LASTCOMMUNICATIONSTATUS", "header_state"}},
      {0, 1, false, {"__KVX__LASTCOMMUNICATIONSTATUS", "header_state"}},
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set("__KVX__LASTCOMMUNICATIONSTATUS", c.last_comm).Set("header_state", c.state);
    const json r = dev.Record("header_status");
    EXPECT_EQ(r["handling"], (json{{"read", true}, {"write", c.write}})) << c.last_comm << "/" << c.state;
    EXPECT_EQ(dev.Reads(), c.reads) << c.last_comm << "/" << c.state;
  }
}

// service1: a float that puts its own display format only;
// COMMHARTBUSADDRESS: an empty English unit, its own formats and a range;
// header_state, is_PulseOpMode: no handling step, the host keeps its own.
TEST(Framework, FullRecords) {
  for (const char* name : {"service1", "COMMHARTBUSADDRESS", "COMMHARTPROTOCOL", "COMMHARTTAGNAME",
                           "header_state", "is_PulseOpMode"}) {
    Device dev;
    ExpectGoldenRecord(dev.Record(name), name);
  }
}

TEST(Framework, HandlingClassAndValidityByVariable) {
  struct Case {
    const char* name;
    json handling;
    int cls;
  };
  const json rw = {{"read", true}, {"write", true}};
  const json ro = {{"read", true}, {"write", false}};
  const Case cases[] = {
      {"ALARMSELECTCODEDUMMY", rw, 2},      {"LOWERRANGEVALDUMMY", ro, 8},
      {"UPPERRANGEVALDUMMY", ro, 8},        {"HWBLOCKTABLEENTRY2", ro, 8},
      {"HWBLOCKTABLEENTRY4", ro, 8},        {"OFFVALUE", ro, 12},
      {"varSubIdx", nullptr, 12},           {"varIdx11", nullptr, 12},
      {"dummy_unit", nullptr, 12},          {"COMMHARTTAGDESCRIPTION", rw, 2},
      {"COMMHARTMANUFACTID", ro, 2},        {"COMMHARTDEVICEID", ro, 2},
      {"__KVX__PatchRev", ro, 12},          {"__KVX__LASTCOMMUNICATIONSTATUS", nullptr, 12},
      {"__KVX__DynAvailTime", nullptr, 12}, {"__KVX__InterfaceVersion", nullptr, 12},
  };
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["handling"], c.handling) << c.name;
    EXPECT_EQ(r["class"], json::array({c.cls})) << c.name;
    EXPECT_EQ(r["validity"], true) << c.name;
  }
}

// Entries in the order they are added, with the fixed upper bound and size.
TEST(Framework, Enumerations) {
  struct Case {
    const char* name;
    int size, max_enum;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"ALARMSELECTCODEDUMMY", 1, 253, {0, 1, 239, 250, 251, 252, 253}},
      {"dummy_unit", 1, 251, {251}},
      {"__KVX__PatchRev", 1, 0, {0}},
      {"header_status", 1, 1, {0, 1}},
      {"__KVX__DynAvailTime", 1, 60, {0, 5, 10, 20, 30, 60}},
      // The one two-byte enumeration: 3600 does not fit a byte.
      {"__KVX__StaticAvailTime", 2, 3600, {0, 120, 300, 600, 1200, 1800, 3600}},
      {"__KVX__RefreshOnConnect", 1, 1, {1, 0}},
      {"__KVX__InterfaceVersion", 1, 252, {252, 0, 1}},
  };
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["type"]["code"], 4) << c.name;
    EXPECT_EQ(r["type"]["size"], c.size) << c.name;
    EXPECT_EQ(r["type"]["maxEnumValue"], c.max_enum) << c.name;
    EXPECT_EQ(EnumValues(r), c.values) << c.name;
    for (const auto& e : r["type"]["enum"]) EXPECT_EQ(e["help"], "") << c.name << " " << e["value"];
  }
}

// Each index variable points into its own array and offers exactly that
// array's element indices, in element order; the block-table arrays hold the
// single element 2.
TEST(Framework, IndexVariablesFollowTheirArrays) {
  struct Case {
    const char* var;
    const char* array;
    std::optional<json> indices;
  };
  const Case cases[] = {
      {"varIdx11", "arrVarParams1SubIdx1", std::nullopt},
      {"varIdx12", "arrVarParams1SubIdx2", json::array({2})},
      {"varIdx13", "arrVarParams1SubIdx3", json::array({2})},
      {"varIdx14", "arrVarParams1SubIdx4", json::array({2})},
  };
  for (const auto& c : cases) {
    Device dev;
    const json arr = dev.Describe(c.array);
    json indices = json::array();
    if (arr.contains("elements") && arr["elements"].is_array())
      for (const auto& e : arr["elements"]) indices.push_back(e["index"]);
    const json r = dev.Record(c.var);
    EXPECT_EQ(r["type"]["code"], 6) << c.var;
    EXPECT_EQ(r["type"]["size"], 2) << c.var;
    EXPECT_EQ(r["type"]["indexedArray"], c.array) << c.var;
    EXPECT_EQ(r["type"]["indexValues"], indices) << c.var;
    if (c.indices) {
      EXPECT_EQ(r["type"]["indexValues"], *c.indices) << c.var;
    }
  }
}

TEST(Framework, Texts) {
  struct Case {
    const char* name;
    const char* field;
    const char* text;
  };
  const Case cases[] = {
      {"varIdx11", "label", "|en|Index 11"},
      {"ALARMSELECTCODEDUMMY", "label", "|en|ALARM SELECT CODE (dummy)"},
      {"HWBLOCKTABLEENTRY3", "label", "|en|HWBlockTableEntry3"},
      {"header_status", "label", "Device status|de|Gerätestatus"},
      {"__KVX__PatchRev", "label", "Patch Rev."},
      {"__KVX__LASTCOMMUNICATIONSTATUS", "label", "Last Communication Status"},
      {"__KVX__InterfaceVersion", "label", "Interface Version"},
  };
  for (const auto& c : cases) {
    Device dev;
    EXPECT_EQ(dev.Record(c.name)[c.field], c.text) << c.name;
  }

  // The English segments the host shows, and the texts that stay English only.
  Device dev;
  const json refresh = dev.Record("__KVX__RefreshOnConnect");
  const std::string help = refresh["help"];
  EXPECT_EQ(multitext::Segment(help, "en"),
            "Sets the behavior for the connect.\r\n"
            "If refresh is switched off, data that was loaded from the device in a previous session is not "
            "loaded from the device again. Update of the data is then dependend only from the refresh "
            "intervalls.\r\n"
            "If refresh is switched on, all data will be loaded from the device.");
  EXPECT_EQ(refresh["type"]["enum"][1]["description"], "No Refresh|de|keine Aktualisierung");
  const std::string dyn_help = dev.Record("__KVX__DynAvailTime")["help"];
  EXPECT_EQ(multitext::Segment(dyn_help, "en"), "timer interval for refresh of dynamic parameters");
  const json iface = dev.Record("__KVX__InterfaceVersion")["type"]["enum"];
  EXPECT_EQ(iface[0]["description"], "unknown");
  EXPECT_EQ(iface[1]["description"], "PACTware IDL");
  EXPECT_EQ(iface[2]["description"], "FDT 1.2");
  const json status = dev.Record("header_status")["type"]["enum"];
  EXPECT_EQ(status[0]["description"], "System OK");
  EXPECT_EQ(multitext::Segment(status[1]["description"].get<std::string>(), "en"),
            "Errors, see menu Diagnosis");
  EXPECT_EQ(dev.Record("__KVX__PatchRev")["type"]["enum"][0]["description"], "P1");
}

// Texts of the communication block fit the device display: the languages in
// their order, at most 16 characters each, no accents.
TEST(Framework, CommunicationBlockTextsFitTheDisplay) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> langs;
  };
  std::vector<Case> cases;
  const std::vector<std::string_view> en_de = {"en", "de"};
  const std::vector<std::string_view> all = {"en", "de", "fr", "it"};
  for (const auto& d : var::kFramework) {
    if (!d.name.starts_with("COMMHART")) continue;
    const bool four = d.name == "COMMHARTBUSADDRESS" || d.name == "COMMHARTPROTOCOL";
    cases.push_back({*d.label, four ? all : en_de});
    for (const auto& e : d.type.entries) cases.push_back({e.text, all});
  }
  ASSERT_EQ(cases.size(), 8u);
  for (const auto& c : cases) {
    std::vector<std::string_view> langs;
    multitext::ForEachSegment(c.text, [&](std::string_view lang, std::string_view content) {
      langs.push_back(lang);
      EXPECT_LE(content.size(), 16u) << c.text;
      for (char ch : content) EXPECT_EQ(static_cast<unsigned char>(ch) & 0x80, 0) << c.text;
      if (lang != "en") {
        EXPECT_NE(content, multitext::Segment(c.text, "en")) << c.text;
      }
    });
    EXPECT_EQ(langs, c.langs) << c.text;
  }
}

}  // namespace
}  // namespace kvx::test
