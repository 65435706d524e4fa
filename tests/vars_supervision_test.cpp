// Supervision and system parameters: validity by assignment, access level and
// simulation; read only under custody transfer; the choices offered by access
// level and fitted outputs; the unit of the simulated value; and the records
// as the host receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Values = std::vector<std::pair<const char*, int>>;

// kAll holds the nineteen supervision and system parameters this file checks. The always-valid and
// label tests loop over it, so a variable added to the group is only covered once it is listed
// here.
const std::vector<std::string> kAll = {"SUPERVISIONPRESENTSYSCONDSTRING", "SUPERVISIONPREVIOUSSYSCONDSTRING",
                                       "SUPERVISIONASSIGNSYSERROR",       "SUPERVISIONCATEGORYSYSERROR",
                                       "SUPERVISIONASSIGNPROCERROR",      "SUPERVISIONCATEGORYPROCERROR",
                                       "SUPERVISIONALARMDELAY",           "SUPERVISIONRST",
                                       "SUPERVISIONRSTFCTBLOCKFAILURE",   "SUPERVISIONOPERATIONHOURS",
                                       "SUPERVISIONCUSTODYTRANS",         "SUPERVISIONSIMFAILSAFEMODE",
                                       "SUPERVISIONSIMMEASVAR",           "SUPERVISIONSIMVAL",
                                       "SYSPARAINSTALLEDDIRECTION",       "SYSPARAMEASURINGMODE",
                                       "SYSPARAPOSITIVEZERORETURN",       "SYSPARASYSTEMDAMPING",
                                       "SYSPARAINTEGRATIONTIME"};

// Customer access, nothing assigned or simulated, no output assigned to the
// pulse/frequency output, every optional block fitted.
void PrepareSupervision(Device& d, const Values& values) {
  // Each Set returns the device, so the defaults chain. The per-case values are written after them
  // so they can override a default. For example, {{"HMISTATELOCKING", 2}} replaces the customer
  // level 1 with the level that the cases below call service.
  d.Set("HMISTATELOCKING", 1)
      .Set("SUPERVISIONCUSTODYTRANS", 0)
      .Set("SUPERVISIONASSIGNSYSERROR", 0)
      .Set("SUPERVISIONASSIGNPROCERROR", 0)
      .Set("SUPERVISIONSIMMEASVAR", 0)
      .Set("is_FreqAssign", 0)
      .Set("is_PulseAssign", 0)
      .Set("is_RelSymmetry", 0)
      .Set("HWBLOCKTABLEENTRY2", 68)
      .Set("HWBLOCKTABLEENTRY3", 72)
      .Set("HWBLOCKTABLEENTRY4", 76)
      .Set("SYSUNITVOLFLOW", 0);
  for (const auto& [name, value] : values) d.Set(name, value);
}

// Each case starts from a fresh device with one override. It checks both the direct Valid query
// and the validity field of the described record, so the two paths must agree for every case.
TEST(Supervision, ValidityByAssignmentAccessAndSimulation) {
  struct Case {
    const char* name;
    Values values;
    bool valid;
  };
  // The system error category becomes valid with system error assignment 1 or 89, but not with a
  // process error assignment, and the reverse holds for the process category. Operation hours are
  // valid at levels 2 and 3 only, and the simulated value only once a measured variable is chosen
  // for simulation.
  const Case cases[] = {
      {"SUPERVISIONCATEGORYSYSERROR", {}, false},
      {"SUPERVISIONCATEGORYSYSERROR", {{"SUPERVISIONASSIGNSYSERROR", 1}}, true},
      {"SUPERVISIONCATEGORYSYSERROR", {{"SUPERVISIONASSIGNSYSERROR", 89}}, true},
      {"SUPERVISIONCATEGORYSYSERROR", {{"SUPERVISIONASSIGNPROCERROR", 1}}, false},
      {"SUPERVISIONCATEGORYPROCERROR", {}, false},
      {"SUPERVISIONCATEGORYPROCERROR", {{"SUPERVISIONASSIGNPROCERROR", 3}}, true},
      {"SUPERVISIONCATEGORYPROCERROR", {{"SUPERVISIONASSIGNSYSERROR", 1}}, false},
      // The troubleshooting reset needs exactly service access.
      {"SUPERVISIONRSTFCTBLOCKFAILURE", {{"HMISTATELOCKING", 0}}, false},
      {"SUPERVISIONRSTFCTBLOCKFAILURE", {{"HMISTATELOCKING", 1}}, false},
      {"SUPERVISIONRSTFCTBLOCKFAILURE", {{"HMISTATELOCKING", 2}}, true},
      {"SUPERVISIONRSTFCTBLOCKFAILURE", {{"HMISTATELOCKING", 3}}, false},
      {"SUPERVISIONOPERATIONHOURS", {{"HMISTATELOCKING", 0}}, false},
      {"SUPERVISIONOPERATIONHOURS", {{"HMISTATELOCKING", 1}}, false},
      {"SUPERVISIONOPERATIONHOURS", {{"HMISTATELOCKING", 2}}, true},
      {"SUPERVISIONOPERATIONHOURS", {{"HMISTATELOCKING", 3}}, true},
      {"SUPERVISIONOPERATIONHOURS", {{"HMISTATELOCKING", 4}}, false},
      {"SUPERVISIONSIMVAL", {}, false},
      {"SUPERVISIONSIMVAL", {{"SUPERVISIONSIMMEASVAR", 1}}, true},
  };
  // A new Device per case keeps values and recorded reads from leaking from one case into the
  // next.
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, c.values);
    // Several cases share a variable name, so the printed override list tells which case failed.
    EXPECT_EQ(d.Valid(c.name), c.valid) << c.name << " " << ::testing::PrintToString(c.values);
    EXPECT_EQ(d.Describe(c.name)["validity"], c.valid) << c.name;
  }
}

// Level 0 is used because it makes the access-dependent entries invalid. Every variable outside
// the five conditional ones must still be valid there.
TEST(Supervision, EveryOtherVariableIsAlwaysValid) {
  const std::vector<std::string> conditional = {"SUPERVISIONCATEGORYSYSERROR", "SUPERVISIONCATEGORYPROCERROR",
                                                "SUPERVISIONRSTFCTBLOCKFAILURE", "SUPERVISIONOPERATIONHOURS",
                                                "SUPERVISIONSIMVAL"};
  Device d;
  PrepareSupervision(d, {{"HMISTATELOCKING", 0}});
  for (const auto& name : kAll) {
    if (std::find(conditional.begin(), conditional.end(), name) != conditional.end()) continue;
    EXPECT_TRUE(d.Valid(name)) << name;
    // An empty read list after Valid means the validity of these variables does not consult any
    // device value.
    EXPECT_TRUE(d.Reads().empty()) << name;
    EXPECT_EQ(d.Describe(name)["validity"], true) << name;
  }
}

// For custody transfer 0 and then 1, the thirteen settings switch from read-write to read-only.
// The two assignments stay writable and the four displayed values stay read-only. Together the
// three lists hold all nineteen names of kAll.
TEST(Supervision, CustodyTransferMakesTheSettingsReadOnly) {
  const json read_only = {{"read", true}, {"write", false}};
  const json read_write = {{"read", true}, {"write", true}};
  // Writable unless custody transfer is on.
  const std::vector<std::string> custody = {"SUPERVISIONCATEGORYSYSERROR",   "SUPERVISIONCATEGORYPROCERROR",
                                            "SUPERVISIONALARMDELAY",         "SUPERVISIONRST",
                                            "SUPERVISIONRSTFCTBLOCKFAILURE", "SUPERVISIONSIMFAILSAFEMODE",
                                            "SUPERVISIONSIMMEASVAR",         "SUPERVISIONSIMVAL",
                                            "SYSPARAINSTALLEDDIRECTION",     "SYSPARAMEASURINGMODE",
                                            "SYSPARAPOSITIVEZERORETURN",     "SYSPARASYSTEMDAMPING",
                                            "SYSPARAINTEGRATIONTIME"};
  const std::vector<std::string> always_writable = {"SUPERVISIONASSIGNSYSERROR",
                                                    "SUPERVISIONASSIGNPROCERROR"};
  const std::vector<std::string> always_read_only = {"SUPERVISIONPRESENTSYSCONDSTRING",
                                                     "SUPERVISIONPREVIOUSSYSCONDSTRING",
                                                     "SUPERVISIONOPERATIONHOURS", "SUPERVISIONCUSTODYTRANS"};
  for (int on : {0, 1}) {
    Device d;
    PrepareSupervision(d, {{"SUPERVISIONCUSTODYTRANS", on}});
    for (const auto& name : custody)
      EXPECT_EQ(d.Describe(name)["handling"], on ? read_only : read_write) << name << " custody " << on;
    for (const auto& name : always_writable) EXPECT_EQ(d.Describe(name)["handling"], read_write) << name;
    for (const auto& name : always_read_only) EXPECT_EQ(d.Describe(name)["handling"], read_only) << name;
  }
}

TEST(Supervision, SystemErrorsOfferedByAccessLevelAndOutputs) {
  const std::vector<int> internal = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  // Builds the expected choices: 0 first, then the internal codes 1 to 17 when with_internal is
  // set, then the codes from 18 upward in ascending order. Five of those (23, 27, 64, 72, 84)
  // appear only when named in outputs. For example, list(false, {72, 84}) gives {0, 18, 19, 56,
  // 60, 72, 84, 88, 89}.
  auto list = [&](bool with_internal, std::vector<int> outputs) {
    std::vector<int> out = {0};
    if (with_internal) out.insert(out.end(), internal.begin(), internal.end());
    for (int v : {18, 19, 23, 27, 56, 60, 64, 72, 84, 88, 89}) {
      const bool optional = v == 23 || v == 27 || v == 64 || v == 72 || v == 84;
      if (!optional || std::find(outputs.begin(), outputs.end(), v) != outputs.end()) out.push_back(v);
    }
    return out;
  };
  struct Case {
    const char* what;
    Values values;
    std::vector<int> want;
  };
  // The internal codes need level 2 or 3. An assigned frequency output adds 23 and 64, and an
  // assigned pulse output adds 27. The default block entries add 72 and 84. Setting entry 3 to 0
  // drops 72, and setting entry 4 to 255 drops 84.
  const Case cases[] = {
      {"customer, status blocks fitted", {}, list(false, {72, 84})},
      {"locked", {{"HMISTATELOCKING", 0}}, list(false, {72, 84})},
      {"service", {{"HMISTATELOCKING", 2}}, list(true, {72, 84})},
      {"administrator", {{"HMISTATELOCKING", 3}}, list(true, {72, 84})},
      {"frequency output assigned", {{"is_FreqAssign", 1}}, list(false, {23, 64, 72, 84})},
      {"pulse output assigned", {{"is_PulseAssign", 1}}, list(false, {27, 72, 84})},
      {"no status output", {{"HWBLOCKTABLEENTRY3", 0}}, list(false, {84})},
      {"no status input", {{"HWBLOCKTABLEENTRY4", 255}}, list(false, {72})},
      {"everything",
       {{"HMISTATELOCKING", 3}, {"is_FreqAssign", 1}, {"is_PulseAssign", 1}},
       list(true, {23, 27, 64, 72, 84})},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, c.values);
    const json rec = d.Describe("SUPERVISIONASSIGNSYSERROR");
    EXPECT_EQ(EnumValues(rec), c.want) << c.what;
    // The upper bound stays 376 in every case, however many choices are offered.
    EXPECT_EQ(rec["type"]["maxEnumValue"], 376) << c.what;
  }
}

// The device-internal errors share one condition: the access level is read
// twice for all seventeen of them (= 2, = 3), then the outputs once each.
TEST(Supervision, SystemErrorsReadTheAccessLevelOnce) {
  Device d;
  PrepareSupervision(d, {{"HMISTATELOCKING", 2}});
  d.Describe("SUPERVISIONASSIGNSYSERROR");
  // After the two shared level reads, each optional code reads its own condition in ascending code
  // order. That is is_FreqAssign for 23, is_PulseAssign for 27, is_FreqAssign again for 64, then
  // block entries 3 and 4 for 72 and 84. The frequency flag is therefore read twice rather than
  // reused.
  EXPECT_EQ(d.Reads(),
            (std::vector<std::string>{"HMISTATELOCKING", "HMISTATELOCKING", "is_FreqAssign", "is_PulseAssign",
                                      "is_FreqAssign", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"}));
}

TEST(Supervision, ResetChoicesByAccessLevel) {
  struct Case {
    int level;
    std::vector<int> want;
  };
  // Levels 0 and 1 offer only 0 and 1, level 2 adds 3, and level 3 offers 0 through 4.
  const Case cases[] = {{0, {0, 1}}, {1, {0, 1}}, {2, {0, 1, 3}}, {3, {0, 1, 2, 3, 4}}};
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, {{"HMISTATELOCKING", c.level}});
    const json rec = d.Describe("SUPERVISIONRST");
    EXPECT_EQ(EnumValues(rec), c.want) << "level " << c.level;
    EXPECT_EQ(rec["type"]["maxEnumValue"], 9);
  }
}

// Each choice reads the access level anew: once for "ORIG.SENS.DATA", twice
// for "ORIG.TRANSM.DATA", once for "PRODUCTION RESET", after the custody
// transfer state of the handling.
TEST(Supervision, ResetChoicesReadTheAccessLevelAnew) {
  for (int level : {1, 2, 3}) {
    Device d;
    PrepareSupervision(d, {{"HMISTATELOCKING", level}});
    d.Describe("SUPERVISIONRST");
    // Levels 1, 2 and 3 produce the same read sequence. The level is therefore read for every
    // choice even when an earlier comparison already failed, and the custody transfer read comes
    // first.
    EXPECT_EQ(d.Reads(), (std::vector<std::string>{"SUPERVISIONCUSTODYTRANS", "HMISTATELOCKING",
                                                   "HMISTATELOCKING", "HMISTATELOCKING", "HMISTATELOCKING"}))
        << "level " << level;
  }
}

TEST(Supervision, TroubleshootingOffersTheFittedBlocks) {
  const std::vector<int> fixed_head = {0, 1, 2, 5, 6, 7};
  const std::vector<int> fixed_tail = {12, 13, 14, 15, 18, 19, 20, 21, 22};
  // The expected list is the fixed head, then the fitted block codes, then the fixed tail. For
  // example, clearing entry 3 gives {0, 1, 2, 5, 6, 7, 8, 10, 12, 13, 14, 15, 18, 19, 20, 21, 22}.
  auto list = [&](std::vector<int> fitted) {
    std::vector<int> out = fixed_head;
    out.insert(out.end(), fitted.begin(), fitted.end());
    out.insert(out.end(), fixed_tail.begin(), fixed_tail.end());
    return out;
  };
  struct Case {
    Values values;
    std::vector<int> want;
  };
  // Codes 8, 9 and 10 follow block entries 2, 3 and 4 respectively. Setting one entry to 0 removes
  // just its code, and clearing all three leaves only head and tail.
  const Case cases[] = {
      {{}, list({8, 9, 10})},
      {{{"HWBLOCKTABLEENTRY2", 0}}, list({9, 10})},
      {{{"HWBLOCKTABLEENTRY3", 0}}, list({8, 10})},
      {{{"HWBLOCKTABLEENTRY4", 0}}, list({8, 9})},
      {{{"HWBLOCKTABLEENTRY2", 0}, {"HWBLOCKTABLEENTRY3", 0}, {"HWBLOCKTABLEENTRY4", 0}}, list({})},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, c.values);
    const json rec = d.Describe("SUPERVISIONRSTFCTBLOCKFAILURE");
    EXPECT_EQ(EnumValues(rec), c.want) << ::testing::PrintToString(c.values);
    EXPECT_EQ(rec["type"]["maxEnumValue"], 49);
  }
}

// Choice 1 is offered only when is_RelSymmetry is nonzero. The upper bound stays 1 either way, so
// the bound does not shrink with the offered choices.
TEST(Supervision, SymmetryOnlyWhereTheSwitchPointsAllowIt) {
  for (int symmetric : {0, 1}) {
    Device d;
    PrepareSupervision(d, {{"is_RelSymmetry", symmetric}});
    const json rec = d.Describe("SYSPARAMEASURINGMODE");
    EXPECT_EQ(EnumValues(rec), (symmetric ? std::vector<int>{0, 1} : std::vector<int>{0}));
    EXPECT_EQ(rec["type"]["maxEnumValue"], 1);
  }
}

// SUPERVISIONSIMMEASVAR is set to 1 so the simulated value is valid. Codes 0 to 83 pick their
// text, while 84 and -1 lie outside the table and give an empty unit.
TEST(Supervision, SimulatedValueFollowsTheVolumeFlowUnit) {
  struct Case {
    int code;
    const char* unit;
  };
  const Case cases[] = {
      {0, "|en|cm³/s"}, {40, "|en|ozf/s"}, {83, "|en|imp.bbl/d PETR."}, {84, ""}, {-1, ""},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, {{"SYSUNITVOLFLOW", c.code}, {"SUPERVISIONSIMMEASVAR", 1}});
    EXPECT_EQ(d.Describe("SUPERVISIONSIMVAL")["constantUnit"], c.unit) << c.code;
  }
}

// Level 2 and an active simulation make operation hours and the simulated value valid. Bounds are
// compared together with their type tag, and one variable may mix tags. For example, the
// integration time runs from f64 3.3 to i16 65.
TEST(Supervision, UnitsFormatsAndRanges) {
  struct Case {
    const char* name;
    json unit, display, min, max;
  };
  // The edit format is expected to equal the display format for each of these variables.
  const Case cases[] = {
      {"SUPERVISIONALARMDELAY", "|en|s", "7.6f", {{"i16", 0}}, {{"i16", 100}}},
      {"SUPERVISIONOPERATIONHOURS", "|en|", "7.2f", {{"i16", 0}}, {{"f64", 1e21}}},
      {"SUPERVISIONSIMVAL", "|en|cm³/s", "7.6f", {{"f64", -1e21}}, {{"f64", 1e21}}},
      {"SYSPARASYSTEMDAMPING", "|en|", "5.0f", {{"i16", 0}}, {{"i16", 15}}},
      {"SYSPARAINTEGRATIONTIME", "|en|ms", "7.6f", {{"f64", 3.3}}, {{"i16", 65}}},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, {{"HMISTATELOCKING", 2}, {"SUPERVISIONSIMMEASVAR", 1}});
    const json rec = d.Describe(c.name);
    EXPECT_EQ(rec["constantUnit"], c.unit) << c.name;
    EXPECT_EQ(rec["type"]["code"], 0) << c.name;
    EXPECT_EQ(rec["type"]["displayFormat"], c.display) << c.name;
    EXPECT_EQ(rec["type"]["editFormat"], c.display) << c.name;
    EXPECT_EQ(rec["type"]["min"], c.min) << c.name;
    EXPECT_EQ(rec["type"]["max"], c.max) << c.name;
  }
}

// Seconds counted by the device are shown as hours with the factor 0.00027778
// exactly, which is not 1/3600.
TEST(Supervision, OperationHoursScaling) {
  Device d;
  PrepareSupervision(d, {{"HMISTATELOCKING", 3}});
  const json rec = d.Describe("SUPERVISIONOPERATIONHOURS");
  const double factor = rec["type"]["scalingFactor"]["f64"].get<double>();
  // EXPECT_EQ on doubles is exact, so the record must carry this very literal. 1/3600 is
  // 0.000277777..., about 2.2e-9 below it, so a factor computed as 1/3600 would fail the first
  // check.
  EXPECT_EQ(factor, 0.00027778);
  EXPECT_NE(factor, 1.0 / 3600.0);
  // The default factor 1 is written first, the own factor after the range.
  const auto& trace = d.Trace();
  // at gives the index of the first matching trace line, or the trace size when the line is
  // absent. Two absent lines therefore compare equal and fail EXPECT_LT.
  auto at = [&](const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) - trace.begin();
  };
  EXPECT_LT(at("HostTypeInfo.ScalingFactor(f64:1)"), at("HostTypeInfo.MaxValue(0, f64:1e+21)"));
  EXPECT_LT(at("HostTypeInfo.MaxValue(0, f64:1e+21)"), at("HostTypeInfo.ScalingFactor(f64:0.00027778)"));
}

TEST(Supervision, ActionLists) {
  struct Case {
    const char* name;
    std::vector<std::string> pre_edit, post_edit;
  };
  // Only the three assignment and selection variables get a post-edit update notice. Two of them
  // also run a pre-edit check, and the category and the simulated value have no actions.
  const Case cases[] = {
      {"SUPERVISIONASSIGNSYSERROR", {"IsPulseFreqAssign"}, {"give_update_notice"}},
      {"SUPERVISIONASSIGNPROCERROR", {}, {"give_update_notice"}},
      {"SUPERVISIONSIMMEASVAR", {}, {"give_update_notice"}},
      {"SYSPARAMEASURINGMODE", {"IsRelSymmetry"}, {}},
      {"SUPERVISIONCATEGORYSYSERROR", {}, {}},
      {"SUPERVISIONSIMVAL", {}, {}},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, {});
    const json rec = d.Describe(c.name);
    EXPECT_EQ(Actions(rec, "preEdit"), c.pre_edit) << c.name;
    EXPECT_EQ(Actions(rec, "postEdit"), c.post_edit) << c.name;
    // Every one of these variables must leave the post-read and post-write actions null.
    EXPECT_EQ(rec["actions"]["postRead"], nullptr) << c.name;
    EXPECT_EQ(rec["actions"]["postWrite"], nullptr) << c.name;
  }
}

// The system condition texts set Dynamic before Parameter; the operation
// hours set Parameter before Dynamic.
TEST(Supervision, ClassFlagOrder) {
  struct Case {
    const char* name;
    int first, second;
  };
  const Case cases[] = {
      {"SUPERVISIONPRESENTSYSCONDSTRING", 9, 2},
      {"SUPERVISIONPREVIOUSSYSCONDSTRING", 9, 2},
      {"SUPERVISIONOPERATIONHOURS", 2, 9},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareSupervision(d, {{"HMISTATELOCKING", 2}});
    const json rec = d.Describe(c.name);
    // The class lists 2 before 9 whichever order the flags were set in, so only the trace shows
    // the order. The filter keeps just the flag calls that end in ", -1)".
    EXPECT_EQ(rec["class"], json({2, 9})) << c.name;
    std::vector<std::string> set;
    for (const auto& line : d.Trace())
      if (line.starts_with("HostFlagSet.Flag(") && line.ends_with(", -1)")) set.push_back(line);
    EXPECT_EQ(set, (std::vector<std::string>{"HostFlagSet.Flag(" + std::to_string(c.first) + ", -1)",
                                             "HostFlagSet.Flag(" + std::to_string(c.second) + ", -1)"}))
        << c.name;
  }
}

// Labels hold English, German, French and Italian in that order; only the
// custody transfer label keeps Italian before French.
TEST(Supervision, LabelLanguages) {
  Device d;
  PrepareSupervision(d, {{"HMISTATELOCKING", 2}});
  for (const auto& name : kAll) {
    // The ASSERTs below end the whole test at the first label that lacks a tag, so later variables
    // go unchecked after such a failure.
    const std::string label = d.Describe(name)["label"];
    const auto en = label.find("|en|"), de = label.find("|de|"), fr = label.find("|fr|"),
               it = label.find("|it|");
    ASSERT_EQ(en, 0u) << name;
    ASSERT_NE(de, std::string::npos) << name;
    ASSERT_NE(fr, std::string::npos) << name;
    ASSERT_NE(it, std::string::npos) << name;
    EXPECT_LT(en, de) << name;
    if (name == "SUPERVISIONCUSTODYTRANS") {
      EXPECT_LT(de, it) << name;
      EXPECT_LT(it, fr) << name;
    } else {
      EXPECT_LT(de, fr) << name;
      EXPECT_LT(fr, it) << name;
    }
  }
}

TEST(Supervision, FullRecords) {
  Device d;
  // Level 2 and process error assignment 1 make operation hours and the process category valid, so
  // the golden records are taken from valid variables.
  PrepareSupervision(d, {{"HMISTATELOCKING", 2}, {"SUPERVISIONASSIGNPROCERROR", 1}});
  for (const char* name :
       {"SUPERVISIONPRESENTSYSCONDSTRING", "SUPERVISIONCATEGORYPROCERROR", "SUPERVISIONOPERATIONHOURS"})
    ExpectGoldenRecord(d.Record(name), name);
}

// English-only entries carry the English tag alone; the others all four
// languages.
TEST(Supervision, EnglishOnlyEntries) {
  Device d;
  // Level 3 with both outputs assigned offers every system error choice, including the internal
  // codes and 23, 27 and 64, so all English-only values are present.
  PrepareSupervision(d, {{"HMISTATELOCKING", 3}, {"is_FreqAssign", 1}, {"is_PulseAssign", 1}});
  struct Case {
    const char* name;
    std::vector<int> english_only;
  };
  const Case cases[] = {
      {"SUPERVISIONASSIGNSYSERROR", {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}},
      {"SUPERVISIONRST", {4}},
      {"SUPERVISIONRSTFCTBLOCKFAILURE", {18, 22}},
  };
  for (const auto& c : cases) {
    const json rec = d.Describe(c.name);
    // For each entry, the German and Italian tags are absent exactly when the value is listed as
    // English-only. French is not checked, and the help text must always be empty.
    for (const auto& e : rec["type"]["enum"]) {
      const std::string text = e["description"];
      const bool english = std::find(c.english_only.begin(), c.english_only.end(), e["value"].get<int>()) !=
                           c.english_only.end();
      EXPECT_TRUE(text.starts_with("|en|")) << c.name << " " << text;
      EXPECT_EQ(text.find("|de|") == std::string::npos, english) << c.name << " " << text;
      EXPECT_EQ(text.find("|it|") == std::string::npos, english) << c.name << " " << text;
      EXPECT_EQ(e["help"], "") << c.name;
    }
  }
}

}  // namespace
}  // namespace kvx::test
