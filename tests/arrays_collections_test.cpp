// Arrays and collections: the parameter arrays of the indexed access, the
// standard arrays with the primary variable that follows the current output,
// and the device-variable collections.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

std::string RefName(const json& ref) { return ref.is_null() ? "-" : ref["name"].get<std::string>(); }

Names Languages(const std::string& text) {
  Names out;
  multitext::ForEachSegment(text, [&](auto lang, auto) { out.emplace_back(lang); });
  return out;
}

// Element I of the first parameter array is the variable kept under index I:
// every element is a registered variable that the kernel resolves by its
// index, the indices are unique, and the blocks stand in the device's order
// (not sorted: group 40 before 38, positions out of order within blocks).
TEST(ParameterArrays, SubIndex1) {
  Device dev;
  const json r = dev.Describe("arrVarParams1SubIdx1");
  EXPECT_TRUE(r["help"].is_null());
  const json& elements = r["elements"];
  ASSERT_EQ(elements.size(), 127u);

  std::vector<int> indices;
  std::vector<int> groups;
  for (const auto& e : elements) {
    indices.push_back(e["index"]);
    if (groups.empty() || groups.back() != e["index"].get<int>() / 256)
      groups.push_back(e["index"].get<int>() / 256);
    EXPECT_EQ(e["ref"]["kind"], 0);
    EXPECT_EQ(e["description"], "");
    EXPECT_EQ(e["help"], "");
  }
  EXPECT_EQ(std::set<int>(indices.begin(), indices.end()).size(), 127u);
  EXPECT_EQ(groups, (std::vector<int>{2, 3, 6, 7, 11, 15, 19, 23, 31, 32, 33, 34, 40, 38, 39}));
  const std::pair<std::size_t, const char*> spots[] = {
      {0, "MEASVARVOLFLOW"},
      {1, "SYSUNITVOLFLOW"},
      {2, "SYSUNITVOL"},
      {3, "SYSUNITNOMINALDIAMETER"},
      {8, "HMIPULSEOUTPCALIBRATION"},
      {31, "CURROUTPADJSEL"},
      {126, "VERSIONINFOINPOUTPPRODID"},
  };
  for (const auto& [at, name] : spots) EXPECT_EQ(RefName(elements[at]["ref"]), name) << at;
  EXPECT_EQ(indices[8], 1704);

  // The index variable offers exactly these indices, in element order.
  const json idx = dev.Describe("varIdx11");
  EXPECT_EQ(idx["type"]["indexValues"], json(indices));

  // Each index reaches its variable through the kernel (the command's
  // record collects four transactions per request).
  for (const auto& e : elements) {
    dev.Set("varIdx11", e["index"].get<int>());
    const json record = dev.Describe("read_member_of_array");
    const json& t = record["transactions"];
    EXPECT_EQ(t[t.size() - 4]["reply"].back()["ref"], e["ref"]) << e["index"];
  }
}

// Sub-indices 2 to 4 hold one element each under index 2: the hardware block
// table entries.
TEST(ParameterArrays, HardwareBlockTable) {
  Device dev;
  for (int n = 2; n <= 4; ++n) {
    const json r = dev.Describe("arrVarParams1SubIdx" + std::to_string(n));
    const json expected = {{{"index", 2},
                            {"ref", {{"name", "HWBLOCKTABLEENTRY" + std::to_string(n)}, {"kind", 0}}},
                            {"description", ""},
                            {"help", ""}}};
    EXPECT_EQ(r["elements"], expected) << n;
    EXPECT_TRUE(r["help"].is_null());
    EXPECT_EQ(dev.Describe("varIdx1" + std::to_string(n))["type"]["indexValues"], json({2})) << n;
  }
}

// Element 1 of dynamic_variables is the device variable at the current
// output's assignment; element 2 is always the totalizer. A value without a
// device variable leaves element 1 without reference and reports it.
TEST(StandardArrays, DynamicVariablesFollowTheCurrentOutput) {
  struct Case {
    Tagged assign;
    const char* pv;
    Names log;
  };
  const Case cases[] = {
      {Tagged::I32(0), "off_collection", {}},
      {Tagged::I32(1), "volumeflow_collection", {}},
      {Tagged::I32(2), "totsum_collection", {}},
      {Tagged::I32(7), "-", {"11\\\\43\\\\0301\\\\bt430301:1273, 30: reference evaluates to Nothing"}},
      {Tagged::I32(-1), "-", {"11\\\\43\\\\0301\\\\bt430301:1273, 30: reference evaluates to Nothing"}},
      // No value counts as 0.
      {Tagged{}, "off_collection", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pv);
    Device dev;
    dev.Set("CURROUTPASSIGN", c.assign);
    const json r = dev.Describe("dynamic_variables");
    const json& e = r["elements"];
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["index"], 1);
    EXPECT_EQ(RefName(e[0]["ref"]), c.pv);
    if (!e[0]["ref"].is_null()) {
      EXPECT_EQ(e[0]["ref"]["kind"], 9);
    }
    EXPECT_EQ(e[1]["index"], 2);
    EXPECT_EQ(e[1]["ref"], json({{"name", "totsum_collection"}, {"kind", 9}}));
    EXPECT_EQ(r["log"], json(c.log));
    EXPECT_EQ(multitext::Segment(e[0]["description"].get<std::string>(), "en"), "PV");
    EXPECT_EQ(e[1]["description"], "|en|Tot.");
    EXPECT_TRUE(e[0]["help"].get<std::string>().starts_with("Primary Variable- Digital representation"));
    EXPECT_TRUE(e[1]["help"].get<std::string>().starts_with("Secondary Variable- Digital representation"));
  }
}

// The assignment is read between the look-up of transmitter_variables and
// its element; element 2 reads nothing.
TEST(StandardArrays, DynamicVariablesReads) {
  Device dev;
  dev.Set("CURROUTPASSIGN", 1).Describe("dynamic_variables");
  EXPECT_EQ(dev.Reads(), Names{"CURROUTPASSIGN"});
  Names kernel;
  for (const auto& line : dev.Trace())
    if (line.starts_with("HostKernel.")) kernel.push_back(line.substr(0, line.find('(')));
  EXPECT_EQ(kernel, (Names{"HostKernel.GetArray", "HostKernel.GetVariable", "HostKernel.GetArrayElement",
                           "HostKernel.GetArray", "HostKernel.GetArrayElement"}));
}

TEST(StandardArrays, FixedArrays) {
  Device dev;
  const json tv = dev.Describe("transmitter_variables");
  const json dv = dev.Describe("dynamic_variables");
  EXPECT_EQ(tv["help"], dv["help"]);
  EXPECT_TRUE(tv["help"].get<std::string>().starts_with(
      "Field Device Variable- Digital measurement that changes with respect to time without user "
      "intervention.|fr|"));
  const char* const collections[] = {"off_collection", "volumeflow_collection", "totsum_collection"};
  ASSERT_EQ(tv["elements"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tv["elements"][i], json({{"index", i},
                                       {"ref", {{"name", collections[i]}, {"kind", 9}}},
                                       {"description", ""},
                                       {"help", ""}}));
  }

  const json lw = dev.Describe("loop_warning_variables");
  EXPECT_TRUE(lw["help"].is_null());
  Names refs;
  for (const auto& e : lw["elements"]) {
    EXPECT_EQ(e["index"], refs.size());
    EXPECT_EQ(e["ref"]["kind"], 0);
    refs.push_back(RefName(e["ref"]));
  }
  EXPECT_EQ(refs,
            (Names{"CURROUTPASSIGN", "CURROUTPASSIGNEDVAL20MA", "CURROUTPTIMECONST", "CURROUTPSIMMODE"}));
}

// Every request writes a new element or member list.
TEST(StandardArrays, RecomputedListsAreNew) {
  Device dev;
  dev.Describe("loop_warning_variables");
  EXPECT_EQ(dev.Describe("loop_warning_variables")["elements"].size(), 4u);
  dev.Describe("DTMData");
  EXPECT_EQ(dev.Describe("DTMData")["members"].size(), 2u);
}

// The three device variables share their members; only the label and the
// digital value differ.
TEST(Collections, DeviceVariables) {
  struct Case {
    const char* collection;
    const char* label_en;  // the English segment
    const char* digital_value;
  };
  const Case cases[] = {
      {"off_collection", "OFF_Collection", "OFFVALUE"},
      {"volumeflow_collection", "Vol flo", "MEASVARVOLFLOW"},
      {"totsum_collection", "Totsum_collection", "TOTSUM"},
  };
  Device dev;
  json first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.collection);
    const json r = dev.Describe(c.collection);
    EXPECT_EQ(multitext::Segment(r["label"].get<std::string>(), "en"), c.label_en);
    Names names, refs;
    for (const auto& m : r["members"]) {
      names.push_back(m["name"]);
      refs.push_back(RefName(m["ref"]));
      EXPECT_EQ(m["ref"]["kind"], 0);
    }
    EXPECT_EQ(names, (Names{"DIGITAL_UNITS", "DIGITAL_VALUE", "ANALOG_VALUE", "PERCENT_RANGE"}));
    EXPECT_EQ(refs, (Names{"dummy_unit", c.digital_value, "CURROUTPNOMINALCURR", "flow_percent_range"}));
    json members = r["members"];
    members[1].erase("ref");
    if (first.is_null()) first = members;
    EXPECT_EQ(members, first);
  }
  EXPECT_EQ(dev.Describe("off_collection")["label"], "|en|OFF_Collection");
  EXPECT_EQ(dev.Describe("totsum_collection")["label"], "|en|Totsum_collection");

  Names descriptions;
  for (const auto& m : first)
    descriptions.emplace_back(*multitext::Segment(m["description"].get<std::string>(), "en"));
  EXPECT_EQ(descriptions, (Names{"Unit", "", "AO", "% rnge"}));
  EXPECT_EQ(first[1]["description"], "");
  EXPECT_TRUE(first[3]["help"].get<std::string>().starts_with(
      "Percent of Range- Variable that tracks the Digital Value representation with respect to the range "
      "defined by "
      "the Lower Range Value and Upper Range Value, for normal operating modes. The units of this variable "
      "are "
      "always in percent.|fr|"));
}

TEST(Collections, DtmData) {
  Device dev;
  const json r = dev.Describe("DTMData");
  EXPECT_TRUE(r["label"].is_null());
  const json expected = {
      {{"name", "TAG"}, {"ref", {{"name", "tag"}, {"kind", 0}}}, {"description", ""}, {"help", ""}},
      {{"name", "ADDRESSNr"},
       {"ref", {{"name", "polling_address"}, {"kind", 0}}},
       {"description", ""},
       {"help", ""}},
  };
  EXPECT_EQ(r["members"], expected);
  EXPECT_EQ(r["log"], json::array());
}

// The texts of the HART standard hold untagged English, then French, German
// and kt; the few English-only texts carry the English tag.
TEST(Collections, TextLanguages) {
  Device dev;
  Names texts;
  for (const char* name : {"transmitter_variables", "dynamic_variables"}) {
    const json r = dev.Describe(name);
    texts.push_back(r["help"]);
    for (const auto& e : r["elements"]) {
      texts.push_back(e["description"]);
      texts.push_back(e["help"]);
    }
  }
  const json vf = dev.Describe("volumeflow_collection");
  texts.push_back(vf["label"]);
  for (const auto& m : vf["members"]) {
    texts.push_back(m["description"]);
    texts.push_back(m["help"]);
  }
  for (const auto& t : texts) {
    if (t.empty()) continue;
    if (t.starts_with("|en|")) {
      EXPECT_EQ(Languages(t), Names{"en"}) << t;
      continue;
    }
    EXPECT_EQ(Languages(t), (Names{"en", "fr", "de", "kt"})) << t;
    // Translated, not copied; an abbreviation as short as "PV" is the same
    // in German.
    const std::string_view english = *multitext::Segment(t, "en");
    multitext::ForEachSegment(t, [&](auto lang, auto content) {
      if (lang != "en" && english.size() > 2) {
        EXPECT_NE(content, english) << t;
      }
    });
  }
}

}  // namespace
}  // namespace kvx::test
