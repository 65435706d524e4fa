// Pulse and frequency output block: which half is valid, when the pulse
// configuration is read only, the offered operation modes, the units that
// follow the system units, and the records as the host receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/pulse_freq.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Values = std::vector<std::pair<const char*, int>>;

// The ten variables the cases expect only while the block is fitted and the operation mode is 1;
// the expected sets are built from this list, so a name added here is checked in every validity
// case.
const std::vector<std::string> kFrequencyHalf = {
    "FREQOUTPASSIGN",    "FREQOUTPENDFREQ",      "FREQOUTPENDVAL",      "FREQOUTPSIGNAL",
    "FREQOUTPTIMECONST", "FREQOUTPFAILSAFEMODE", "FREQOUTPFAILSAFEVAL", "FREQOUTPNOMINALVAL",
    "FREQOUTPSIMMODE",   "FREQOUTPSIMVAL"};
// The five variables the cases expect only in operation mode 0; mode 2 hides them as well as the
// frequency half.
const std::vector<std::string> kPulseHalf = {"PULSEOUTPASSIGN", "PULSEOUTPVAL", "PULSEOUTPWIDTH",
                                             "PULSEOUTPSIGNAL", "PULSEOUTPFAILSAFEMODE"};

// The mode variable is in neither half because it stays valid whenever the block is fitted, even
// in mode 2; a variable missing from all three sources is never checked by the validity test.
std::vector<std::string> AllVariables() {
  std::vector<std::string> all{"PULSEFREQOUTPOPERATIONMODE"};
  all.insert(all.end(), kFrequencyHalf.begin(), kFrequencyHalf.end());
  all.insert(all.end(), kPulseHalf.begin(), kPulseHalf.end());
  return all;
}

// Everything switched on: both halves assigned, failsafe level and simulation
// selected; the cases below change what they test.
void PreparePulseFreq(Device& d, const Values& values) {
  // Set returns the device, so the base values chain. Mode 1 means frequency mode here, and
  // custody transfer and both approval settings start at 0, so nothing is read only and the
  // frequency entry is offered.
  d.Set("HWBLOCKTABLEENTRY2", 68)
      .Set("PULSEFREQOUTPOPERATIONMODE", 1)
      .Set("FREQOUTPASSIGN", 1)
      .Set("FREQOUTPFAILSAFEMODE", 1)
      .Set("FREQOUTPSIMMODE", 1)
      .Set("PULSEOUTPASSIGN", 1)
      .Set("SUPERVISIONCUSTODYTRANS", 0)
      .Set("HMIPULSEOUTPCALIBRATION", 0)
      .Set("is_PulseOutpCalibration", 0);
  // Overrides run after the base values, so each one replaces its base; a name given twice ends at
  // its last value.
  for (const auto& [name, value] : values) d.Set(name, value);
}

// A dropped name that is not in the list is ignored, since erasing a missing key does nothing; the
// list order is lost, which the set comparisons do not need.
std::set<std::string> Minus(std::vector<std::string> from, const std::set<std::string>& drop) {
  std::set<std::string> out(from.begin(), from.end());
  for (const auto& n : drop) out.erase(n);
  return out;
}

// Trace of the failsafe case: the base failsafe mode 1 shows FREQOUTPFAILSAFEVAL, the override 2
// hides it, and simulation mode 0 hides FREQOUTPSIMVAL, leaving eight frequency variables plus the
// mode.
TEST(PulseFreqOutput, ValidityFollowsBlockModeAndAssignment) {
  const std::set<std::string> frequency(kFrequencyHalf.begin(), kFrequencyHalf.end());
  const std::set<std::string> pulse(kPulseHalf.begin(), kPulseHalf.end());
  auto with_mode = [](std::set<std::string> s) {
    s.insert("PULSEFREQOUTPOPERATIONMODE");
    return s;
  };
  struct Case {
    const char* what;
    Values values;
    std::set<std::string> valid;
  };
  // Block entry 255 and 0 both count as missing: nothing is valid, not even the mode. With an
  // assignment at 0 only that assignment and the mode stay valid, and the rest of its half is
  // hidden.
  const Case cases[] = {
      {"block missing", {{"HWBLOCKTABLEENTRY2", 255}}, {}},
      {"block missing, pulse mode", {{"HWBLOCKTABLEENTRY2", 0}, {"PULSEFREQOUTPOPERATIONMODE", 0}}, {}},
      {"frequency mode, all on", {}, with_mode(frequency)},
      {"frequency mode, failsafe value only at failsafe level",
       {{"FREQOUTPFAILSAFEMODE", 2}, {"FREQOUTPSIMMODE", 0}},
       with_mode(Minus(kFrequencyHalf, {"FREQOUTPFAILSAFEVAL", "FREQOUTPSIMVAL"}))},
      {"frequency mode, frequency off",
       {{"FREQOUTPASSIGN", 0}},
       {"PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN"}},
      {"pulse mode, all on", {{"PULSEFREQOUTPOPERATIONMODE", 0}}, with_mode(pulse)},
      {"pulse mode, pulse off",
       {{"PULSEFREQOUTPOPERATIONMODE", 0}, {"PULSEOUTPASSIGN", 0}},
       {"PULSEFREQOUTPOPERATIONMODE", "PULSEOUTPASSIGN"}},
      {"unknown mode hides both halves", {{"PULSEFREQOUTPOPERATIONMODE", 2}}, {"PULSEFREQOUTPOPERATIONMODE"}},
  };
  // A fresh Device per case keeps one case's values out of the next; Valid and the "validity"
  // field of Describe must agree for every name.
  for (const auto& c : cases) {
    Device d;
    PreparePulseFreq(d, c.values);
    for (const auto& name : AllVariables()) {
      const bool want = c.valid.count(name) > 0;
      EXPECT_EQ(d.Valid(name), want) << c.what << ": " << name;
      EXPECT_EQ(d.Describe(name)["validity"], want) << c.what << ": " << name;
    }
  }
}

// Every expected list starts with the block entry, so the Set calls of PreparePulseFreq do not
// show up in Reads. A missing block stops all further reads, whichever variable is asked.
TEST(PulseFreqOutput, BlockGateIsReadFirstAndAloneWhenMissing) {
  struct Case {
    const char* name;
    Values values;
    std::vector<std::string> reads;
  };
  // The read order differs per variable: FREQOUTPSIMVAL reads the mode before the assignment,
  // while FREQOUTPSIGNAL and PULSEOUTPWIDTH read their assignment first. In the first fitted case
  // mode 0 already fails, yet FREQOUTPASSIGN and FREQOUTPSIMMODE are still read.
  const Case cases[] = {
      {"FREQOUTPSIMVAL", {{"HWBLOCKTABLEENTRY2", 255}}, {"HWBLOCKTABLEENTRY2"}},
      {"PULSEOUTPWIDTH", {{"HWBLOCKTABLEENTRY2", 255}}, {"HWBLOCKTABLEENTRY2"}},
      // Once the block is fitted every comparison is read, also after one
      // that already fails.
      {"FREQOUTPSIMVAL",
       {{"PULSEFREQOUTPOPERATIONMODE", 0}},
       {"HWBLOCKTABLEENTRY2", "PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN", "FREQOUTPSIMMODE"}},
      {"FREQOUTPFAILSAFEVAL",
       {{"FREQOUTPASSIGN", 0}},
       {"HWBLOCKTABLEENTRY2", "PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN", "FREQOUTPFAILSAFEMODE"}},
      {"FREQOUTPSIGNAL",
       {{"FREQOUTPASSIGN", 0}},
       {"HWBLOCKTABLEENTRY2", "FREQOUTPASSIGN", "PULSEFREQOUTPOPERATIONMODE"}},
      {"PULSEOUTPWIDTH", {}, {"HWBLOCKTABLEENTRY2", "PULSEOUTPASSIGN", "PULSEFREQOUTPOPERATIONMODE"}},
  };
  for (const auto& c : cases) {
    Device d;
    PreparePulseFreq(d, c.values);
    d.Valid(c.name);
    EXPECT_EQ(d.Reads(), c.reads) << c.name;
  }
}

// The approval here is HMIPULSEOUTPCALIBRATION, not the is_PulseOutpCalibration setting that
// governs the mode entries; mode 0 is set so the pulse half is valid.
TEST(PulseFreqOutput, PulseConfigurationReadOnlyOnlyUnderApprovedCustodyTransfer) {
  const char* const conditional[] = {"PULSEFREQOUTPOPERATIONMODE", "PULSEOUTPASSIGN", "PULSEOUTPVAL",
                                     "PULSEOUTPFAILSAFEMODE"};
  const char* const always_writable[] = {"FREQOUTPSIMMODE", "FREQOUTPSIMVAL", "PULSEOUTPWIDTH"};
  struct Case {
    int custody, approved;
    bool read_only;
  };
  // Only custody transfer 1 together with approval 1 makes the conditional set read only; either
  // setting alone leaves it writable.
  const Case cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
  for (const auto& c : cases) {
    Device d;
    PreparePulseFreq(d, {{"PULSEFREQOUTPOPERATIONMODE", 0},
                         {"SUPERVISIONCUSTODYTRANS", c.custody},
                         {"HMIPULSEOUTPCALIBRATION", c.approved}});
    for (const char* name : conditional) {
      const json want = {{"read", true}, {"write", !c.read_only}};
      EXPECT_EQ(d.Describe(name)["handling"], want) << name << " " << c.custody << c.approved;
    }
    for (const char* name : always_writable) {
      const json want = {{"read", true}, {"write", true}};
      EXPECT_EQ(d.Describe(name)["handling"], want) << name << " " << c.custody << c.approved;
    }
  }
}

// Custody transfer 0 already settles that the variable stays writable, yet the approval is still
// read after it; the block entry and mode reads come ahead of both handling settings.
TEST(PulseFreqOutput, HandlingReadsBothSettingsEvenWhenTheFirstFails) {
  Device d;
  PreparePulseFreq(d, {{"PULSEFREQOUTPOPERATIONMODE", 0}, {"SUPERVISIONCUSTODYTRANS", 0}});
  d.Describe("PULSEOUTPASSIGN");
  const std::vector<std::string> want = {"HWBLOCKTABLEENTRY2", "PULSEFREQOUTPOPERATIONMODE",
                                         "SUPERVISIONCUSTODYTRANS", "HMIPULSEOUTPCALIBRATION"};
  EXPECT_EQ(d.Reads(), want);
}

// Entry 1 depends on is_PulseOutpCalibration: at 0 both entries are offered, at 1 only entry 0.
// maxEnumValue stays 1 in every case, so it does not count the offered entries.
TEST(PulseFreqOutput, FrequencyModeOfferedOnlyWithoutPulseApproval) {
  struct Case {
    int approved, mode;
    std::vector<int> entries;
  };
  // The current mode does not bring its entry back.
  const Case cases[] = {{0, 0, {0, 1}}, {0, 1, {0, 1}}, {1, 0, {0}}, {1, 1, {0}}};
  for (const auto& c : cases) {
    Device d;
    PreparePulseFreq(d, {{"is_PulseOutpCalibration", c.approved}, {"PULSEFREQOUTPOPERATIONMODE", c.mode}});
    const json record = d.Describe("PULSEFREQOUTPOPERATIONMODE");
    EXPECT_EQ(EnumValues(record), c.entries) << c.approved << " " << c.mode;
    EXPECT_EQ(record["type"]["maxEnumValue"], 1);
  }
}

// PULSEOUTPVAL takes its unit from SYSUNITVOL with "/P" appended, FREQOUTPENDVAL from
// SYSUNITVOLFLOW. The cases probe the table ends: volume code 20 still has a unit while 21 and -1
// give an empty string; flow code 83 has one while 84 gives an empty string.
TEST(PulseFreqOutput, UnitsFollowTheSystemUnits) {
  struct Case {
    const char* name;
    const char* selector;
    int code;
    const char* unit;
  };
  const Case cases[] = {
      {"PULSEOUTPVAL", "SYSUNITVOL", 0, "|en|cm³/P"},
      {"PULSEOUTPVAL", "SYSUNITVOL", 6, "|en|Ml MEGA/P"},
      {"PULSEOUTPVAL", "SYSUNITVOL", 10, "|en|ozf/P"},
      {"PULSEOUTPVAL", "SYSUNITVOL", 13, "|en|US bbl NORM.FL./P"},
      {"PULSEOUTPVAL", "SYSUNITVOL", 20, "|en|imp.bbl PETROCH./P"},
      {"PULSEOUTPVAL", "SYSUNITVOL", 21, ""},
      {"PULSEOUTPVAL", "SYSUNITVOL", -1, ""},
      {"FREQOUTPENDVAL", "SYSUNITVOLFLOW", 0, "|en|cm³/s"},
      {"FREQOUTPENDVAL", "SYSUNITVOLFLOW", 40, "|en|ozf/s"},
      {"FREQOUTPENDVAL", "SYSUNITVOLFLOW", 83, "|en|imp.bbl/d PETR."},
      {"FREQOUTPENDVAL", "SYSUNITVOLFLOW", 84, ""},
  };
  for (const auto& c : cases) {
    Device d;
    // Pulse mode is set, yet FREQOUTPENDVAL still gets its unit, so the unit does not depend on
    // the variable being valid.
    PreparePulseFreq(d, {{"PULSEFREQOUTPOPERATIONMODE", 0}, {c.selector, c.code}});
    EXPECT_EQ(d.Describe(c.name)["constantUnit"], c.unit) << c.name << " " << c.code;
  }
}

// Float variables report type code 0 with no size key. Bounds carry a type tag: whole numbers
// appear as i16, ±1e21 and 0.5 as f64, and one variable can mix them, as PULSEOUTPVAL and
// PULSEOUTPWIDTH do.
TEST(PulseFreqOutput, FloatFormatsAndRanges) {
  struct Case {
    const char* name;
    const char* format;
    json min, max;
    json unit;
  };
  const Case cases[] = {
      {"FREQOUTPENDFREQ", "7.6f", {{"i16", 2}}, {{"i16", 1250}}, "|en|Hz"},
      {"FREQOUTPENDVAL", "7.6f", {{"f64", -1e21}}, {{"f64", 1e21}}, "|en|m³/h"},
      {"FREQOUTPTIMECONST", "5.2f", {{"i16", 0}}, {{"i16", 100}}, "|en|s"},
      {"FREQOUTPFAILSAFEVAL", "7.6f", {{"i16", 0}}, {{"i16", 1250}}, "|en|Hz"},
      {"FREQOUTPSIMVAL", "7.6f", {{"i16", 0}}, {{"i16", 1250}}, "|en|Hz"},
      {"PULSEOUTPVAL", "7.6f", {{"i16", 0}}, {{"f64", 1e21}}, "|en|m³/P"},
      {"PULSEOUTPWIDTH", "5.2f", {{"f64", 0.5}}, {{"i16", 2000}}, "|en|ms"},
  };
  for (const auto& c : cases) {
    Device d;
    // Flow code 10 and volume code 2 give the m³/h and m³/P units expected; the default mode 1
    // leaves the pulse half invalid, yet its records still carry formats and ranges.
    PreparePulseFreq(d, {{"SYSUNITVOLFLOW", 10}, {"SYSUNITVOL", 2}});
    const json record = d.Describe(c.name);
    const json& type = record["type"];
    EXPECT_EQ(type["code"], 0) << c.name;
    EXPECT_FALSE(type.contains("size")) << c.name;
    EXPECT_EQ(type["displayFormat"], c.format) << c.name;
    EXPECT_EQ(type["editFormat"], c.format) << c.name;
    EXPECT_EQ(type["min"], c.min) << c.name;
    EXPECT_EQ(type["max"], c.max) << c.name;
    EXPECT_EQ(record["constantUnit"], c.unit) << c.name;
  }
}

// The variables with a postEdit action are those whose values the validity cases use to show or
// hide others; the two signal settings and the pulse failsafe mode have none.
TEST(PulseFreqOutput, EnumeratedEntries) {
  struct Case {
    const char* name;
    int max_enum;
    std::vector<int> entries;
    std::vector<std::string> post_edit;
  };
  const Case cases[] = {
      {"FREQOUTPASSIGN", 1, {0, 1}, {"give_update_notice"}},
      {"FREQOUTPSIGNAL", 1, {0, 1}, {}},
      {"FREQOUTPFAILSAFEMODE", 3, {0, 1, 2, 3}, {"give_update_notice"}},
      {"FREQOUTPSIMMODE", 1, {0, 1}, {"give_update_notice"}},
      {"PULSEOUTPASSIGN", 1, {0, 1}, {"give_update_notice"}},
      {"PULSEOUTPSIGNAL", 1, {0, 1}, {}},
      // The pulse output has no failsafe level.
      {"PULSEOUTPFAILSAFEMODE", 3, {0, 2, 3}, {}},
  };
  for (const auto& c : cases) {
    Device d;
    PreparePulseFreq(d, {});
    const json record = d.Describe(c.name);
    EXPECT_EQ(record["type"]["code"], 4) << c.name;
    EXPECT_EQ(record["type"]["size"], 1) << c.name;
    // maxEnumValue is the highest value, not a count: the pulse failsafe mode keeps 3 while
    // offering three entries without 1.
    EXPECT_EQ(record["type"]["maxEnumValue"], c.max_enum) << c.name;
    EXPECT_EQ(EnumValues(record), c.entries) << c.name;
    EXPECT_EQ(Actions(record, "postEdit"), c.post_edit) << c.name;
  }
}

// The whole record is compared as one JSON value, so an extra key fails as well as a wrong one;
// absent help, unit and actions appear as null.
TEST(PulseFreqOutput, OperationModeRecord) {
  Device d;
  PreparePulseFreq(d, {});
  const json want = json::parse(R"({
    "kind": "variable", "name": "PULSEFREQOUTPOPERATIONMODE", "validity": true,
    "label": "|en|OPERATION MODE|de|BETRIEBSART|fr|MODE FONCTIONN.|it|MODO OPERATIVO",
    "help": null, "class": [2],
    "handling": {"read": true, "write": true},
    "constantUnit": null,
    "actions": {"preEdit": ["IsPulseOutpCalibration"], "postEdit": ["give_update_notice"],
                "postRead": null, "postWrite": null},
    "type": {"code": 4, "size": 1, "maxEnumValue": 1, "enum": [
      {"value": 0, "description": "|en|PULSE|de|IMPULS|fr|IMPULSION|it|IMPULSO", "help": ""},
      {"value": 1, "description": "|en|FREQUENCY|de|FREQUENZ|fr|FREQUENCE|it|FREQUENZA", "help": ""}]},
    "log": []})");
  EXPECT_EQ(d.Describe("PULSEFREQOUTPOPERATIONMODE"), want);
}

// The actual frequency is read only with class [2, 9], where the writable mode has [2]; its float
// type also carries scalingFactor and unnamed, which FloatFormatsAndRanges does not check.
TEST(PulseFreqOutput, ActualFrequencyRecord) {
  Device d;
  PreparePulseFreq(d, {});
  const json want = json::parse(R"({
    "kind": "variable", "name": "FREQOUTPNOMINALVAL", "validity": true,
    "label": "|en|ACTUAL FREQ.|de|AKT. FREQUENZ|fr|FREQ. ACTUELLE|it|FREQ. ATTUALE",
    "help": null, "class": [2, 9],
    "handling": {"read": true, "write": false},
    "constantUnit": "|en|Hz",
    "actions": {"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null},
    "type": {"code": 0, "scalingFactor": {"f64": 1}, "displayFormat": "7.6f", "editFormat": "7.6f",
             "unnamed": 0, "min": {"i16": 0}, "max": {"i16": 1250}},
    "log": []})");
  EXPECT_EQ(d.Describe("FREQOUTPNOMINALVAL"), want);
}

// Labels and entries are display texts: English, German, French, Italian in
// that order, at most 16 characters each, and translated.
TEST(PulseFreqOutput, DisplayTexts) {
  // Translation is checked only after English and only if it is longer than four characters: a
  // shorter English text may appear unchanged elsewhere, and a segment before English is never
  // compared because english is still empty.
  auto check = [](std::string_view text, std::string_view where) {
    std::vector<std::string_view> langs;
    std::string_view english;
    multitext::ForEachSegment(text, [&](std::string_view lang, std::string_view content) {
      langs.push_back(lang);
      EXPECT_LE(content.size(), 16u) << where << ": " << content;
      EXPECT_FALSE(content.empty()) << where;
      if (lang == "en") {
        english = content;
      } else if (english.size() > 4) {
        EXPECT_NE(content, english) << where << " " << lang;
      }
    });
    EXPECT_EQ(langs, (std::vector<std::string_view>{"en", "de", "fr", "it"})) << where << ": " << text;
  };
  // Walks the descriptor table itself rather than device records, so every descriptor is checked,
  // also any not in the lists above; a missing label ends the test at ASSERT_TRUE before the
  // dereference.
  for (const auto& desc : var::kPulseFreq) {
    ASSERT_TRUE(desc.label) << desc.name;
    EXPECT_FALSE(desc.help) << desc.name;
    check(*desc.label, desc.name);
    for (const auto& e : desc.type.entries) check(e.text, desc.name);
  }
}

}  // namespace
}  // namespace kvx::test
