// Version information and service values: which are shown at which access
// level, how the access level is read, the languages of the texts, and the
// records as the host receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"

namespace kvx::test {
namespace {

using nlohmann::json;

// Eight version variables shown at every tested access level, -1 and 4 included; the I/O type
// among them reads nothing to decide this.
const std::vector<std::string> kAlways = {"VERSIONINFODEVICEPRODID", "VERSIONINFOSENSTYPE",
                                          "VERSIONINFOSENSDATSWREV", "VERSIONINFOAMPHWREV",
                                          "VERSIONINFOAMPSWREV",     "VERSIONINFOINPOUTPTYPE",
                                          "VERSIONINFOINPOUTPHWREV", "VERSIONINFOINPOUTPSWREV"};
// Nine version variables shown only at access levels 2 and 3, like the service values.
const std::vector<std::string> kServiceVersions = {
    "VERSIONINFOSENSHWREV",   "VERSIONINFOSENSHWID",    "VERSIONINFOSENSPRODID",
    "VERSIONINFOAMPHWID",     "VERSIONINFOAMPSWID",     "VERSIONINFOAMPPRODID",
    "VERSIONINFOINPOUTPHWID", "VERSIONINFOINPOUTPSWID", "VERSIONINFOINPOUTPPRODID"};
// The four service values: shown only at levels 2 and 3, and the only variables here with class
// [2, 9].
const std::vector<std::string> kServiceValues = {"SERVICETSTPOINTACTUALPERIOD",
                                                 "SERVICETSTPOINTACTUALRISETIME", "SERVICETSTACTELECTRODE1",
                                                 "SERVICETSTACTELECTRODE2"};

TEST(ServiceVersion, ValidityByAccessLevel) {
  struct Case {
    int level;
    bool service_valid;
  };
  // Levels 4 and -1 hide the service variables just as 0 and 1 do, so only 2 and 3 show them.
  const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {-1, false}};
  for (const auto& c : cases) {
    Device d;
    d.Set("HMISTATELOCKING", c.level);
    for (const auto& name : kAlways) {
      EXPECT_TRUE(d.Valid(name)) << name;
      EXPECT_EQ(d.Describe(name)["validity"], true) << name;
    }
    // Pointers let one loop cover both lists without copying them; both follow the same level
    // rule.
    for (const auto* group : {&kServiceVersions, &kServiceValues}) {
      for (const auto& name : *group) {
        EXPECT_EQ(d.Valid(name), c.service_valid) << name << " level " << c.level;
        EXPECT_EQ(d.Describe(name)["validity"], c.service_valid) << name << " level " << c.level;
      }
    }
  }
}

// The access level is read twice, also when the first comparison holds; the
// identities shown always read nothing.
TEST(ServiceVersion, ReadsOfTheAccessLevel) {
  const std::vector<std::string> twice = {"HMISTATELOCKING", "HMISTATELOCKING"};
  for (int level : {1, 2, 3}) {
    Device d;
    d.Set("HMISTATELOCKING", level);
    for (const char* name : {"VERSIONINFOAMPSWID", "SERVICETSTACTELECTRODE2"}) {
      d.Valid(name);
      // The reads of Valid are not carried over: after Describe the list again holds two entries,
      // not four.
      EXPECT_EQ(d.Reads(), twice) << name << " level " << level;
      d.Describe(name);
      EXPECT_EQ(d.Reads(), twice) << name << " level " << level;
    }
    // The I/O type's validity and attributes read no variable at all.
    d.Describe("VERSIONINFOINPOUTPTYPE");
    EXPECT_TRUE(d.Reads().empty());
  }
}

// Every variable is a read-only parameter without help or actions; only the
// service values are dynamic.
TEST(ServiceVersion, CommonAttributes) {
  Device d;
  // Level 3 makes the service variables valid, so every record is complete.
  d.Set("HMISTATELOCKING", 3);
  std::vector<std::string> all = kAlways;
  all.insert(all.end(), kServiceVersions.begin(), kServiceVersions.end());
  all.insert(all.end(), kServiceValues.begin(), kServiceValues.end());
  for (const auto& name : all) {
    const json rec = d.Describe(name);
    const bool value = std::find(kServiceValues.begin(), kServiceValues.end(), name) != kServiceValues.end();
    EXPECT_EQ(rec["handling"], json({{"read", true}, {"write", false}})) << name;
    EXPECT_EQ(rec["class"], value ? json({2, 9}) : json({2})) << name;
    EXPECT_EQ(rec["help"], nullptr) << name;
    EXPECT_EQ(
        rec["actions"],
        json({{"preEdit", nullptr}, {"postEdit", nullptr}, {"postRead", nullptr}, {"postWrite", nullptr}}))
        << name;
    // The I/O type is an enumeration and the service values have a type of their own, so only the
    // other version variables must be type code 7 with size 16 and no unit.
    if (name != "VERSIONINFOINPOUTPTYPE" && !value) {
      EXPECT_EQ(rec["type"], json({{"code", 7}, {"size", 16}})) << name;
      EXPECT_EQ(rec["constantUnit"], nullptr) << name;
    }
  }
}

// Version labels carry English and German; the I/O type and the service
// labels all four languages.
TEST(ServiceVersion, LabelLanguages) {
  Device d;
  d.Set("HMISTATELOCKING", 3);
  std::vector<std::string> versions = kAlways;
  versions.insert(versions.end(), kServiceVersions.begin(), kServiceVersions.end());
  for (const auto& name : versions) {
    const std::string label = d.Describe(name)["label"];
    const bool four = name == "VERSIONINFOINPOUTPTYPE";
    EXPECT_TRUE(label.starts_with("|en|")) << name;
    EXPECT_NE(label.find("|de|"), std::string::npos) << name;
    // French and Italian appear together only for the I/O type; every other version label has just
    // English and German.
    EXPECT_EQ(label.find("|fr|") != std::string::npos, four) << name;
    EXPECT_EQ(label.find("|it|") != std::string::npos, four) << name;
  }
  EXPECT_EQ(d.Describe("VERSIONINFODEVICEPRODID")["label"], "|en|SERIAL NUMBER|de|SERIENNUMMER");
  for (const auto& name : kServiceValues) {
    const std::string label = d.Describe(name)["label"];
    const auto de = label.find("|de|"), fr = label.find("|fr|"), it = label.find("|it|");
    EXPECT_TRUE(label.starts_with("|en|")) << name;
    // npos is the largest position, so the chain de < fr < it fails when any tag is missing, and
    // also when they are out of order.
    EXPECT_TRUE(de != std::string::npos && de < fr && fr < it && it != std::string::npos)
        << name << " " << label;
  }
}

// Twelve module kinds; the basic I/O kinds are translated, the bus and
// combined modules English only.
TEST(ServiceVersion, InputOutputTypes) {
  Device d;
  const json rec = d.Describe("VERSIONINFOINPOUTPTYPE");
  EXPECT_EQ(rec["type"]["code"], 4);
  EXPECT_EQ(rec["type"]["size"], 1);
  EXPECT_EQ(rec["type"]["maxEnumValue"], 11);
  // The twelve values run from 0 to 11 without gaps, so maxEnumValue 11 is also the last entry.
  EXPECT_EQ(EnumValues(rec), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  const std::vector<std::string> english = {"|en|PROFIBUS DP",  "|en|PROFIBUS PA", "|en|FF MODULE",
                                            "|en|I/O Corvan23", "|en|I/O X0",      "|en|I/O X3"};
  for (const auto& e : rec["type"]["enum"]) {
    const int value = e["value"];
    const std::string text = e["description"];
    EXPECT_EQ(e["help"], "") << value;
    // Values 0 and 4 to 8 must carry all four languages in order; the others must each match one
    // of the six English-only texts, which does not require them to differ.
    if (value == 0 || (value >= 4 && value <= 8)) {
      const auto de = text.find("|de|"), fr = text.find("|fr|"), it = text.find("|it|");
      EXPECT_TRUE(text.starts_with("|en|") && de != std::string::npos && de < fr && fr < it &&
                  it != std::string::npos)
          << text;
    } else {
      EXPECT_NE(std::find(english.begin(), english.end(), text), english.end()) << text;
    }
  }
  // Indices 0 and 5 equal their values because the entries run from 0 without gaps.
  EXPECT_TRUE(rec["type"]["enum"][0]["description"].get<std::string>().starts_with("|en|UNKNOWN|"));
  EXPECT_TRUE(rec["type"]["enum"][5]["description"].get<std::string>().starts_with("|en|PULS/FREQ.OUT.|"));
}

TEST(ServiceVersion, FullRecords) {
  Device d;
  // Level 2 is the lowest level that shows the service variables, so both service records here are
  // valid; the golden comparison uses Record rather than Describe.
  d.Set("HMISTATELOCKING", 2);
  for (const char* name : {"VERSIONINFOAMPHWID", "SERVICETSTPOINTACTUALRISETIME", "SERVICETSTACTELECTRODE1"})
    ExpectGoldenRecord(d.Record(name), name);
}

}  // namespace
}  // namespace kvx::test
