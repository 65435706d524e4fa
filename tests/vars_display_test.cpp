// Local display block: which display parameters are shown, what can be
// written under custody transfer, the entries offered and the records built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/display.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// Lines of the last request's journal that start with `prefix`.
std::vector<std::string> CallsStartingWith(const Device& dev, std::string_view prefix) {
  // Matching lines keep their trace order, so a test can check which calls were made and in what
  // sequence; an empty result means no line had the prefix.
  std::vector<std::string> out;
  for (const auto& line : dev.Trace())
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// The table shows the 100% value valid when the first line is 2 or the second is 2 or 7, and the
// format valid when the first line is 1 or 2 or the second is 1 to 3; a first line of 3 enables
// neither.
TEST(DisplayValidity, FollowsWhatTheLinesShow) {
  struct Case {
    Tagged line1, line2;
    bool percent, format;
  };
  // The byte-tagged case gives the same outcome an integer tag would, so the tag type does not
  // affect either result.
  const Case cases[] = {
      {Tagged::I32(0), Tagged::I32(0), false, false},
      {Tagged::I32(1), Tagged::I32(0), false, true},
      {Tagged::I32(2), Tagged::I32(0), true, true},
      {Tagged::I32(0), Tagged::I32(1), false, true},
      {Tagged::I32(0), Tagged::I32(2), true, true},
      {Tagged::I32(0), Tagged::I32(3), false, true},  // the totalizer as a number
      {Tagged::I32(0), Tagged::I32(4), false, false},
      {Tagged::I32(0), Tagged::I32(6), false, false},
      {Tagged::I32(0), Tagged::I32(7), true, false},   // the bar graph has no number format
      {Tagged::I32(3), Tagged::I32(0), false, false},  // above the first line's bound
      {Tagged::Byte(1), Tagged::Byte(7), true, true},
      {Tagged(), Tagged(), false, false},  // empty counts as 0
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set("HMIASSIGNLINE", c.line1).Set("HMIASSIGNLINE2", c.line2);
    // The label names both inputs, so a failure inside the shared loop can be traced to its case.
    const std::string where =
        "line1 " + std::to_string(c.line1.as_double()) + ", line2 " + std::to_string(c.line2.as_double());
    // The record's validity field and the direct validity query must agree for every case.
    EXPECT_EQ(dev.Describe("HMIHUNDREDPERCENTVAL")["validity"], c.percent) << where;
    EXPECT_EQ(dev.Valid("HMIHUNDREDPERCENTVAL"), c.percent) << where;
    EXPECT_EQ(dev.Describe("HMIFORMAT")["validity"], c.format) << where;
    EXPECT_EQ(dev.Valid("HMIFORMAT"), c.format) << where;
  }
}

// The number format looks at the second line only when the first shows no
// flow, and then writes the validity a second time.
TEST(DisplayValidity, NumberFormatReadsTheSecondLineOnlyWhenNeeded) {
  // `reads` is the expected journal of variable reads, and `writes` lists the expected validity
  // calls in trace order.
  struct Case {
    int line1, line2;
    Names reads;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {1, 0, {"HMIASSIGNLINE", "HMIASSIGNLINE"}, {"HostVariable.Validity(-1)"}},
      {2, 7, {"HMIASSIGNLINE", "HMIASSIGNLINE"}, {"HostVariable.Validity(-1)"}},
      {0,
       3,
       {"HMIASSIGNLINE", "HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIASSIGNLINE2"},
       {"HostVariable.Validity(-1)", "HostVariable.Validity(-1)"}},
      {0,
       7,
       {"HMIASSIGNLINE", "HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIASSIGNLINE2"},
       {"HostVariable.Validity(-1)", "HostVariable.Validity(0)"}},
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set("HMIASSIGNLINE", c.line1).Set("HMIASSIGNLINE2", c.line2);
    // The returned record is discarded; only the reads journal and the trace are checked.
    dev.Describe("HMIFORMAT");
    EXPECT_EQ(dev.Reads(), c.reads) << c.line1 << "/" << c.line2;
    EXPECT_EQ(CallsStartingWith(dev, "HostVariable.Validity("), c.writes) << c.line1 << "/" << c.line2;
  }
}

// Even though the first line is already 2, the second line is still read twice and the volume-flow
// unit after it.
TEST(DisplayValidity, HundredPercentValueReadsAllThreeComparisons) {
  Device dev;
  dev.Set("HMIASSIGNLINE", 2).Set("HMIASSIGNLINE2", 2).Set("SYSUNITVOLFLOW", 10);
  dev.Describe("HMIHUNDREDPERCENTVAL");
  EXPECT_EQ(dev.Reads(), (Names{"HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIASSIGNLINE2", "SYSUNITVOLFLOW"}));
}

TEST(DisplayHandling, CustodyTransferLocksPulseApprovalAndSecondLine) {
  struct Case {
    Tagged custody;
    bool write;
  };
  // Only value 1 locks writing, whether tagged as I32 or Byte; 0, 2 and an empty value leave
  // writing open.
  const Case cases[] = {
      {Tagged::I32(0), true}, {Tagged::I32(1), false}, {Tagged::Byte(1), false},
      {Tagged::I32(2), true}, {Tagged(), true},
  };
  // Both variables run through the same five cases, and pulse mode 0 keeps the pulse approval at
  // its full two entries.
  for (const char* name : {"HMIPULSEOUTPCALIBRATION", "HMIASSIGNLINE2"}) {
    for (const auto& c : cases) {
      Device dev;
      dev.Set("is_PulseOpMode", 0).Set("SUPERVISIONCUSTODYTRANS", c.custody);
      const json rec = dev.Describe(name);
      EXPECT_EQ(rec["handling"], (json{{"read", true}, {"write", c.write}}))
          << name << " custody " << c.custody.as_double();
      // The entries do not depend on custody transfer.
      EXPECT_EQ(EnumValues(rec).size(), std::string_view(name) == "HMIASSIGNLINE2" ? 8u : 2u) << name;
    }
  }
}

TEST(DisplayHandling, FixedHandlings) {
  struct Case {
    const char* name;
    bool write;
  };
  const Case cases[] = {
      {"HMILANGUAGE", true},      {"HMIACCESSCODE", true}, {"HMIPRIVATECODE", true},
      {"HMISTATELOCKING", false}, {"HMIASSIGNLINE", true}, {"HMIHUNDREDPERCENTVAL", true},
      {"HMIFORMAT", true},        {"HMIDAMPING", true},    {"HMILCDCONTRAST", true},
      {"HMITST", true},
  };
  for (const auto& c : cases) {
    Device dev;
    // Custody transfer and state locking are set in every case to show these handlings do not
    // follow them; only HMISTATELOCKING itself comes out read only.
    dev.Set("SUPERVISIONCUSTODYTRANS", 1).Set("HMISTATELOCKING", 3);
    EXPECT_EQ(dev.Describe(c.name)["handling"], (json{{"read", true}, {"write", c.write}})) << c.name;
  }
}

TEST(DisplayEntries, PulseApprovalOfferedInPulseModeOnly) {
  struct Case {
    Tagged mode;
    std::vector<int> values;
  };
  // Mode 0 as I32, as Byte or empty offers both entries, while 1 and 2 offer only 0.
  const Case cases[] = {
      {Tagged::I32(0), {0, 1}}, {Tagged::Byte(0), {0, 1}}, {Tagged(), {0, 1}},
      {Tagged::I32(1), {0}},    {Tagged::I32(2), {0}},
  };
  for (const auto& c : cases) {
    Device dev;
    // Even while approved, frequency mode offers "NO" alone.
    dev.Set("HMIPULSEOUTPCALIBRATION", 1).Set("is_PulseOpMode", c.mode);
    const json rec = dev.Describe("HMIPULSEOUTPCALIBRATION");
    EXPECT_EQ(EnumValues(rec), c.values) << c.mode.as_double();
    // The upper bound stays 1 even when only entry 0 is offered.
    EXPECT_EQ(rec["type"]["maxEnumValue"], 1);
  }
}

TEST(DisplayEntries, ValuesOffered) {
  struct Case {
    const char* name;
    std::vector<int> values;
    int max;
  };
  // HMILANGUAGE skips values 5 to 10, so its bound of 11 is the largest offered value, not the
  // entry count.
  const Case cases[] = {
      {"HMILANGUAGE", {0, 1, 2, 3, 4, 11}, 11}, {"HMISTATELOCKING", {0, 1, 2, 3}, 3},
      {"HMIASSIGNLINE", {0, 1, 2}, 2},          {"HMIASSIGNLINE2", {0, 1, 2, 3, 4, 5, 6, 7}, 7},
      {"HMIFORMAT", {0, 1, 2, 3, 4}, 4},        {"HMITST", {0, 1}, 1},
  };
  // Each case is described on a fresh device with nothing set, so these lists are the defaults.
  for (const auto& c : cases) {
    Device dev;
    const json rec = dev.Describe(c.name);
    EXPECT_EQ(EnumValues(rec), c.values) << c.name;
    EXPECT_EQ(rec["type"]["maxEnumValue"], c.max) << c.name;
    EXPECT_EQ(rec["type"]["size"], 1) << c.name;
  }
}

TEST(DisplayEntries, EnglishOnlyTexts) {
  Device dev;
  // The entries are in value order {0, 1, 2, 3, 4, 11}, so index 5 is value 11 and index 2 is
  // value 2.
  const json language = dev.Describe("HMILANGUAGE")["type"]["enum"];
  EXPECT_EQ(language[5]["description"], "|en|JAPANESE");
  EXPECT_EQ(language[2]["description"], "|en|FRANCAIS");
  EXPECT_EQ(dev.Describe("HMIFORMAT")["type"]["enum"][0]["description"], "|en|xxxxx.");
  EXPECT_EQ(dev.Describe("HMISTATELOCKING")["type"]["enum"][3]["description"], "|en|ACCESS ADMINISTR");
}

TEST(DisplayUnit, HundredPercentValueFollowsTheVolumeFlowUnit) {
  struct Case {
    Tagged unit;
    json text;
  };
  // Units 0 to 83 give a text and 84 and -1 give an empty string; 10.5 also gives an empty string,
  // and byte 10 reads like integer 10.
  const Case cases[] = {
      {Tagged::I32(0), "|en|cm³/s"},  {Tagged::Byte(10), "|en|m³/h"},
      {Tagged::I32(40), "|en|ozf/s"}, {Tagged::I32(83), "|en|imp.bbl/d PETR."},
      {Tagged::I32(84), ""},          {Tagged::I32(-1), ""},
      {Tagged::F64(10.5), ""},
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set("SYSUNITVOLFLOW", c.unit);
    EXPECT_EQ(dev.Describe("HMIHUNDREDPERCENTVAL")["constantUnit"], c.text) << c.unit.as_double();
  }
}

TEST(DisplayRecords, FloatRanges) {
  struct Case {
    const char* name;
    const char* format;
    json min, max, unit;
  };
  // The integer-like variables use i16 bounds with "4.0f"; only the 100% value uses f64 bounds of
  // ±1e21 with "7.6f".
  const Case cases[] = {
      {"HMIACCESSCODE", "4.0f", {{"i16", 0}}, {{"i16", 9999}}, "|en|"},
      {"HMIPRIVATECODE", "4.0f", {{"i16", 0}}, {{"i16", 9999}}, "|en|"},
      {"HMIHUNDREDPERCENTVAL", "7.6f", {{"f64", -1e21}}, {{"f64", 1e21}}, "|en|m³/h"},
      {"HMIDAMPING", "4.0f", {{"i16", 0}}, {{"i16", 100}}, "|en|s"},
      {"HMILCDCONTRAST", "4.0f", {{"i16", 10}}, {{"i16", 100}}, "|en|%"},
  };
  for (const auto& c : cases) {
    Device dev;
    // Unit 10 gives the 100% value the unit m³/h, as the unit test above shows.
    dev.Set("SYSUNITVOLFLOW", 10);
    const json rec = dev.Describe(c.name);
    EXPECT_EQ(rec["type"]["displayFormat"], c.format) << c.name;
    EXPECT_EQ(rec["type"]["editFormat"], c.format) << c.name;
    EXPECT_EQ(rec["type"]["min"], c.min) << c.name;
    EXPECT_EQ(rec["type"]["max"], c.max) << c.name;
    // The two codes carry an empty English unit, which differs from the null unit of the pulse
    // approval record.
    EXPECT_EQ(rec["constantUnit"], c.unit) << c.name;
  }
}

TEST(DisplayRecords, AccessCodeRecord) {
  Device dev;
  // The float record has no "size" in its type and a null help, and equality requires every field
  // to match exactly.
  const json want = {
      {"kind", "variable"},
      {"name", "HMIACCESSCODE"},
      {"validity", true},
      {"label", "|en|ACCESS CODE|de|ZUGRIFFSCODE|fr|CODE D'ACCES|it|CODICE ACCESSO"},
      {"help", nullptr},
      {"class", {2}},
      {"handling", {{"read", true}, {"write", true}}},
      {"constantUnit", "|en|"},
      {"actions",
       {{"preEdit", nullptr},
        {"postEdit",
         {"send_HMIACCESSCODE", "rd_HMISTATELOCKING", "rd_HMIACCESSCODE", "rd_SUPERVISIONCUSTODYTRANS"}},
        {"postRead", nullptr},
        {"postWrite", nullptr}}},
      {"type",
       {{"code", 0},
        {"scalingFactor", {{"f64", 1}}},
        {"displayFormat", "4.0f"},
        {"editFormat", "4.0f"},
        {"unnamed", 0},
        {"min", {{"i16", 0}}},
        {"max", {{"i16", 9999}}}}},
      {"log", json::array()},
  };
  EXPECT_EQ(dev.Describe("HMIACCESSCODE"), want);
  // No other variable is read, so no attribute of the access code depends on device state.
  EXPECT_EQ(dev.Reads(), Names{});
}

TEST(DisplayRecords, PulseApprovalRecord) {
  Device dev;
  // Custody transfer 1 makes the record read only, and mode 0 keeps both entries.
  dev.Set("is_PulseOpMode", 0).Set("SUPERVISIONCUSTODYTRANS", 1);
  const json want = {
      {"kind", "variable"},
      {"name", "HMIPULSEOUTPCALIBRATION"},
      {"validity", true},
      {"label", "|en|PULSE CT APPROV.|de|IMPULS EICHZUL.|fr|HOMOLOG.IMPULS.|it|OMOLOG.IMP.FISC."},
      {"help", nullptr},
      {"class", {2}},
      {"handling", {{"read", true}, {"write", false}}},
      {"constantUnit", nullptr},
      {"actions",
       {{"preEdit", {"IsPulseOpMode"}},
        {"postEdit", {"give_update_notice"}},
        {"postRead", nullptr},
        {"postWrite", nullptr}}},
      {"type",
       {{"code", 4},
        {"size", 1},
        {"maxEnumValue", 1},
        {"enum",
         {{{"value", 0}, {"description", "|en|NO|de|NEIN|fr|NON|it|NO"}, {"help", ""}},
          {{"value", 1}, {"description", "|en|YES|de|JA|fr|OUI|it|SI"}, {"help", ""}}}}}},
      {"log", json::array()},
  };
  // The whole record must match, including the two entries offered in pulse mode.
  EXPECT_EQ(dev.Describe("HMIPULSEOUTPCALIBRATION"), want);
  // Custody transfer decides the handling before the entry reads the mode.
  EXPECT_EQ(dev.Reads(), (Names{"SUPERVISIONCUSTODYTRANS", "is_PulseOpMode"}));
}

TEST(DisplayRecords, PrivateCodeIsClearedAfterReadAndWrite) {
  Device dev;
  const json rec = dev.Describe("HMIPRIVATECODE");
  EXPECT_EQ(Actions(rec, "postRead"), Names{"SetFloatValToZero"});
  EXPECT_EQ(Actions(rec, "postEdit"), Names{"give_update_notice"});
  EXPECT_EQ(Actions(rec, "postWrite"), Names{"SetFloatValToZero"});
  EXPECT_EQ(rec["actions"]["preEdit"], nullptr);
  std::vector<std::string> lists;
  // Cutting at '(' drops the arguments, so only the list names are compared, in their call order:
  // read, edit, write.
  for (const auto& line : CallsStartingWith(dev, "HostVariable.Post"))
    lists.push_back(line.substr(0, line.find('(')));
  EXPECT_EQ(lists, (Names{"HostVariable.PostReadActions", "HostVariable.PostEditActions",
                          "HostVariable.PostWriteActions"}));
}

// Labels and entries are display texts: English alone, or English, German,
// French and Italian in that order, at most 16 characters each.
TEST(DisplayTexts, FitTheDisplay) {
  // Each segment is measured by `size()`, which counts bytes, so a multibyte character such as an
  // accent uses more than one of the 16.
  auto check = [](std::string_view text, std::string_view where) {
    std::vector<std::string> langs;
    multitext::ForEachSegment(text, [&](std::string_view lang, std::string_view content) {
      langs.emplace_back(lang);
      EXPECT_LE(content.size(), 16u) << where << ": " << content;
      EXPECT_FALSE(content.empty()) << where;
    });
    EXPECT_TRUE(text.starts_with("|en|")) << where;
    // Only English alone or the full four languages in this order pass; English with German alone,
    // for example, fails.
    EXPECT_TRUE(langs == Names{"en"} || langs == (Names{"en", "de", "fr", "it"})) << where << ": " << text;
  };
  // The label is dereferenced, so every row of the table must have one.
  for (const auto& row : var::kDisplay) {
    check(*row.label, row.name);
    // Labels must carry an Italian segment, while entries may stay English only, as the language
    // entries do.
    EXPECT_TRUE(multitext::Segment(*row.label, "it").has_value()) << row.name;  // labels are translated
    // The entries of every row are checked against the same length and language rules as its
    // label.
    for (const auto& e : row.type.entries) check(e.text, row.name);
  }
}

}  // namespace
}  // namespace kvx::test
