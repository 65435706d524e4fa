// Status input and status output: validity by block and assignment, read
// only under custody transfer, the conditional assignments, the switch points'
// unit and actions, and the records as the host receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/state_io.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Values = std::vector<std::pair<const char*, int>>;

// The five status-input variables, all hidden when HWBLOCKTABLEENTRY4 says the block is missing.
const std::vector<std::string> kInput = {"STATEINPASSIGN", "STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH",
                                         "STATEINPSIM", "STATEINPSIMVAL"};
// The seven status-output variables, all hidden when HWBLOCKTABLEENTRY3 says the block is missing.
const std::vector<std::string> kOutput = {
    "STATERELOUTPASSIGN",       "STATERELOUTPVALON",   "STATERELOUTPVALOFF", "STATERELOUTPTIMECONST",
    "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE", "STATERELOUTPSIMVAL"};

// Both blocks fitted and assigned, both simulations on; the cases below change
// what they test.
void PrepareStateIo(Device& d, const Values& values) {
  // Entry 3 gates the output block and entry 4 the input block, as the "no status output" and "no
  // status input" cases show. Output assignment 8 leaves every output variable valid; access level
  // 1 and SENSPARAEPD 1 fix which assignment entries are offered.
  d.Set("HWBLOCKTABLEENTRY3", 72)
      .Set("HWBLOCKTABLEENTRY4", 76)
      .Set("STATEINPASSIGN", 1)
      .Set("STATEINPSIM", 1)
      .Set("STATERELOUTPASSIGN", 8)
      .Set("STATERELOUTPSIMMODE", 1)
      .Set("SUPERVISIONCUSTODYTRANS", 0)
      .Set("HMISTATELOCKING", 1)
      .Set("SENSPARAEPD", 1);
  // Overrides come after the base, so each replaces its base value.
  for (const auto& [name, value] : values) d.Set(name, value);
}

// Duplicates collapse and b defaults to empty, so Union(a) just turns one list into an ordered
// set.
std::set<std::string> Union(const std::vector<std::string>& a, const std::vector<std::string>& b = {}) {
  std::set<std::string> out(a.begin(), a.end());
  out.insert(b.begin(), b.end());
  return out;
}

TEST(StatusIo, ValidityFollowsBlocksAndAssignments) {
  struct Case {
    const char* what;
    Values values;
    std::set<std::string> valid;
  };
  // Block entry 0 and 255 both count as missing. Input assignment 0 leaves only the assignment
  // valid, while 2 and 5 keep the whole input; output assignment 2 hides the switch points and
  // time constant, and 6 hides only the switch-off point.
  const Case cases[] = {
      {"both fitted", {}, Union(kInput, kOutput)},
      {"no status output", {{"HWBLOCKTABLEENTRY3", 0}}, Union(kInput)},
      {"no status input", {{"HWBLOCKTABLEENTRY4", 0}}, Union(kOutput)},
      {"neither", {{"HWBLOCKTABLEENTRY3", 255}, {"HWBLOCKTABLEENTRY4", 255}}, {}},
      // Input assignments.
      {"input off", {{"STATEINPASSIGN", 0}}, Union({"STATEINPASSIGN"}, kOutput)},
      {"input zero return", {{"STATEINPASSIGN", 2}}, Union(kInput, kOutput)},
      {"input fault reset", {{"STATEINPASSIGN", 5}}, Union(kInput, kOutput)},
      // The simulated value follows the stored simulation switch, also while
      // the switch itself is hidden.
      {"display test cannot be simulated",
       {{"STATEINPASSIGN", 3}},
       Union({"STATEINPASSIGN", "STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH", "STATEINPSIMVAL"}, kOutput)},
      {"input not simulated",
       {{"STATEINPSIM", 0}},
       Union({"STATEINPASSIGN", "STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH", "STATEINPSIM"}, kOutput)},
      // Output assignments.
      {"output off", {{"STATERELOUTPASSIGN", 0}}, Union(kInput, {"STATERELOUTPASSIGN"})},
      {"output fault message",
       {{"STATERELOUTPASSIGN", 2}},
       Union(kInput, {"STATERELOUTPASSIGN", "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE",
                      "STATERELOUTPSIMVAL"})},
      {"flow direction has no switch-off point",
       {{"STATERELOUTPASSIGN", 6}},
       Union(kInput, {"STATERELOUTPASSIGN", "STATERELOUTPVALON", "STATERELOUTPTIMECONST",
                      "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE", "STATERELOUTPSIMVAL"})},
      {"output not simulated",
       {{"STATERELOUTPSIMMODE", 0}},
       Union(kInput, {"STATERELOUTPASSIGN", "STATERELOUTPVALON", "STATERELOUTPVALOFF",
                      "STATERELOUTPTIMECONST", "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE"})},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareStateIo(d, c.values);
    // Both blocks are checked in every case, so a case about one block also shows the other is
    // unaffected.
    for (const auto& name : Union(kInput, kOutput)) {
      const bool want = c.valid.count(name) > 0;
      EXPECT_EQ(d.Valid(name), want) << c.what << ": " << name;
      EXPECT_EQ(d.Describe(name)["validity"], want) << c.what << ": " << name;
    }
  }
}

// With the block missing only its entry is read. STATEINPSIM makes three comparisons on
// STATEINPASSIGN and the time constant two on STATERELOUTPASSIGN. STATEINPSIMVAL reads its
// simulation switch before the assignment, and a switch at 0 does not stop the assignment read.
TEST(StatusIo, BlockGateIsReadFirstAndEveryComparisonReadsAnew) {
  struct Case {
    const char* name;
    Values values;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"STATEINPSIM", {{"HWBLOCKTABLEENTRY4", 0}}, {"HWBLOCKTABLEENTRY4"}},
      {"STATERELOUTPSIMVAL", {{"HWBLOCKTABLEENTRY3", 0}}, {"HWBLOCKTABLEENTRY3"}},
      // The or reads its variable for every comparison, also after a match.
      {"STATEINPSIM",
       {{"STATEINPASSIGN", 1}},
       {"HWBLOCKTABLEENTRY4", "STATEINPASSIGN", "STATEINPASSIGN", "STATEINPASSIGN"}},
      {"STATERELOUTPTIMECONST",
       {{"STATERELOUTPASSIGN", 6}},
       {"HWBLOCKTABLEENTRY3", "STATERELOUTPASSIGN", "STATERELOUTPASSIGN"}},
      {"STATEINPSIMVAL", {{"STATEINPSIM", 0}}, {"HWBLOCKTABLEENTRY4", "STATEINPSIM", "STATEINPASSIGN"}},
      {"STATERELOUTPSIMVAL",
       {{"STATERELOUTPSIMMODE", 0}},
       {"HWBLOCKTABLEENTRY3", "STATERELOUTPSIMMODE", "STATERELOUTPASSIGN"}},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareStateIo(d, c.values);
    d.Valid(c.name);
    EXPECT_EQ(d.Reads(), c.reads) << c.name;
  }
}

// Unlike the pulse output, custody transfer alone decides; no approval setting is involved.
// STATERELOUTPNOMINALSTATE is read only at both values.
TEST(StatusIo, CustodyTransferMakesAssignmentAndSimulationsReadOnly) {
  const char* const conditional[] = {"STATEINPASSIGN", "STATEINPSIM", "STATEINPSIMVAL", "STATERELOUTPSIMMODE",
                                     "STATERELOUTPSIMVAL"};
  const char* const always_writable[] = {"STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH",
                                         "STATERELOUTPASSIGN",  "STATERELOUTPVALON",
                                         "STATERELOUTPVALOFF",  "STATERELOUTPTIMECONST"};
  for (int custody : {0, 1}) {
    Device d;
    PrepareStateIo(d, {{"SUPERVISIONCUSTODYTRANS", custody}});
    for (const char* name : conditional) {
      const json want = {{"read", true}, {"write", custody == 0}};
      EXPECT_EQ(d.Describe(name)["handling"], want) << name << " " << custody;
    }
    for (const char* name : always_writable) {
      const json want = {{"read", true}, {"write", true}};
      EXPECT_EQ(d.Describe(name)["handling"], want) << name << " " << custody;
    }
    const json read_only = {{"read", true}, {"write", false}};
    EXPECT_EQ(d.Describe("STATERELOUTPNOMINALSTATE")["handling"], read_only);
  }
}

TEST(StatusIo, InputAssignmentsByAccessAndCustodyTransfer) {
  struct Case {
    int locking, custody;
    std::vector<int> entries;
  };
  // Entry 3 needs access level 3 and entry 5 appears only under custody transfer 1; 0, 1 and 2 are
  // always offered. maxEnumValue stays 8 although 5 is the highest value offered.
  const Case cases[] = {
      {0, 0, {0, 1, 2}},    {2, 0, {0, 1, 2}},  // service access is not enough for the display test
      {3, 0, {0, 1, 2, 3}}, {1, 1, {0, 1, 2, 5}}, {3, 1, {0, 1, 2, 3, 5}},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareStateIo(d, {{"HMISTATELOCKING", c.locking}, {"SUPERVISIONCUSTODYTRANS", c.custody}});
    const json record = d.Describe("STATEINPASSIGN");
    EXPECT_EQ(EnumValues(record), c.entries) << c.locking << " " << c.custody;
    EXPECT_EQ(record["type"]["maxEnumValue"], 8);
    // Custody transfer is read for the handling and again for the entries.
    const std::vector<std::string> reads = {"HWBLOCKTABLEENTRY4", "SUPERVISIONCUSTODYTRANS",
                                            "HMISTATELOCKING", "SUPERVISIONCUSTODYTRANS"};
    // The assignment's validity reads only the block entry before the handling reads start.
    EXPECT_EQ(d.Reads(), reads);
  }
}

TEST(StatusIo, FaultResetEntryKeepsItsLanguageOrder) {
  Device d;
  // Under custody transfer the fault reset is offered as the last entry while the assignment's
  // handling is read only.
  PrepareStateIo(d, {{"SUPERVISIONCUSTODYTRANS", 1}});
  const json record = d.Describe("STATEINPASSIGN");
  const json& last = record["type"]["enum"].back();
  EXPECT_EQ(last["value"], 5);
  EXPECT_EQ(last["description"],
            "|en|RESET FAULTMESSG|de|RUECKS.STOERMELD|it|CANC.MESS.GUASTO|fr|RAZ MESS.DEFAUT");
  EXPECT_EQ(last["help"], "");
  EXPECT_EQ(record["handling"], json({{"read", true}, {"write", false}}));
}

TEST(StatusIo, EmptyPipeDetectionNeedsTheElectrode) {
  struct Case {
    int electrode;
    std::vector<int> entries;
  };
  const Case cases[] = {
      {0, {0, 1, 2, 3, 4, 6, 8}}, {1, {0, 1, 2, 3, 4, 5, 6, 8}}, {2, {0, 1, 2, 3, 4, 5, 6, 8}}};
  for (const auto& c : cases) {
    Device d;
    // SENSPARAEPD 0 removes entry 5, while 1 and 2 both keep it. Values 7 and 9 to 13 are never
    // offered although maxEnumValue is 13, and the assignment stays valid for each setting.
    PrepareStateIo(d, {{"SENSPARAEPD", c.electrode}});
    const json record = d.Describe("STATERELOUTPASSIGN");
    EXPECT_TRUE(record["validity"]);
    EXPECT_EQ(EnumValues(record), c.entries) << c.electrode;
    EXPECT_EQ(record["type"]["maxEnumValue"], 13);
  }
}

// Both switch points follow the volume-flow unit; the switch-on point writes
// its post-edit action before the unit, the switch-off point after it.
TEST(StatusIo, SwitchPointsUnitAndActionOrder) {
  // Returns the index of the first trace line containing op, or the trace size when none does; the
  // two ASSERT_LT lines turn a missing call into a failure instead of a misleading order.
  auto position = [](const std::vector<std::string>& trace, std::string_view op) {
    auto it = std::find_if(trace.begin(), trace.end(),
                           [&](const std::string& line) { return line.find(op) != std::string::npos; });
    return it - trace.begin();
  };
  struct Case {
    const char* name;
    bool actions_first;
  };
  const Case cases[] = {{"STATERELOUTPVALON", true}, {"STATERELOUTPVALOFF", false}};
  for (const auto& c : cases) {
    // Flow code 84 gives an empty unit, yet the unit call must still appear in the trace, so the
    // order check holds for both codes.
    for (auto [code, unit] : std::vector<std::pair<int, const char*>>{{10, "|en|m³/h"}, {84, ""}}) {
      Device d;
      PrepareStateIo(d, {{"SYSUNITVOLFLOW", code}});
      const json record = d.Describe(c.name);
      EXPECT_EQ(record["constantUnit"], unit) << c.name << " " << code;
      EXPECT_EQ(Actions(record, "postEdit"), std::vector<std::string>{"give_update_notice"});
      const auto& trace = d.Trace();
      const auto unit_at = position(trace, ".ConstantUnit(");
      const auto actions_at = position(trace, ".PostEditActions(");
      ASSERT_LT(unit_at, static_cast<long>(trace.size())) << c.name;
      ASSERT_LT(actions_at, static_cast<long>(trace.size())) << c.name;
      // With actions_first set, the post-edit call must come before the unit call; otherwise after
      // it.
      EXPECT_EQ(actions_at < unit_at, c.actions_first) << c.name;
    }
  }
}

TEST(StatusIo, FloatFormatsAndRanges) {
  struct Case {
    const char* name;
    const char* format;
    json min, max;
    const char* unit;
  };
  const Case cases[] = {
      {"STATEINPMINPULSEWIDTH", "7.6f", {{"i16", 20}}, {{"i16", 100}}, "|en|ms"},
      {"STATERELOUTPVALON", "7.6f", {{"f64", -1e21}}, {{"f64", 1e21}}, "|en|l/s"},
      {"STATERELOUTPVALOFF", "7.6f", {{"f64", -1e21}}, {{"f64", 1e21}}, "|en|l/s"},
      {"STATERELOUTPTIMECONST", "5.2f", {{"i16", 0}}, {{"i16", 100}}, "|en|s"},
  };
  for (const auto& c : cases) {
    Device d;
    // Flow code 16 gives l/s for both switch points; the pulse width and time constant keep their
    // own units.
    PrepareStateIo(d, {{"SYSUNITVOLFLOW", 16}});
    const json record = d.Describe(c.name);
    const json& type = record["type"];
    EXPECT_EQ(type["code"], 0) << c.name;
    EXPECT_EQ(type["displayFormat"], c.format) << c.name;
    EXPECT_EQ(type["editFormat"], c.format) << c.name;
    EXPECT_EQ(type["min"], c.min) << c.name;
    EXPECT_EQ(type["max"], c.max) << c.name;
    EXPECT_EQ(record["constantUnit"], c.unit) << c.name;
  }
}

// Only the two simulation switches carry give_update_notice, and their stored values decide
// whether the simulated values are valid.
TEST(StatusIo, EnumeratedEntries) {
  struct Case {
    const char* name;
    std::vector<int> entries;
    std::vector<std::string> post_edit;
  };
  const Case cases[] = {
      {"STATEINPACTIVELEVEL", {0, 1}, {}},
      {"STATEINPSIM", {0, 1}, {"give_update_notice"}},
      {"STATEINPSIMVAL", {0, 1}, {}},
      {"STATERELOUTPNOMINALSTATE", {0, 1}, {}},
      {"STATERELOUTPSIMMODE", {0, 1}, {"give_update_notice"}},
      {"STATERELOUTPSIMVAL", {0, 1}, {}},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareStateIo(d, {});
    const json record = d.Describe(c.name);
    EXPECT_EQ(record["type"]["code"], 4) << c.name;
    EXPECT_EQ(record["type"]["size"], 1) << c.name;
    EXPECT_EQ(record["type"]["maxEnumValue"], 1) << c.name;
    EXPECT_EQ(EnumValues(record), c.entries) << c.name;
    EXPECT_EQ(Actions(record, "postEdit"), c.post_edit) << c.name;
  }
}

// Flow code 10 gives the m³/h unit; the switch-off point has no pre-edit action but the update
// notice after editing.
TEST(StatusIo, SwitchOffValueRecord) {
  Device d;
  PrepareStateIo(d, {{"SYSUNITVOLFLOW", 10}});
  const json want = json::parse(R"({
    "kind": "variable", "name": "STATERELOUTPVALOFF", "validity": true,
    "label": "|en|OFF-VALUE|de|AUSSCHALTPUNKT|fr|VAL. DECLENCH.|it|VAL.DISATTIVAZ.",
    "help": null, "class": [2],
    "handling": {"read": true, "write": true},
    "constantUnit": "|en|m³/h",
    "actions": {"preEdit": null, "postEdit": ["give_update_notice"], "postRead": null, "postWrite": null},
    "type": {"code": 0, "scalingFactor": {"f64": 1}, "displayFormat": "7.6f", "editFormat": "7.6f",
             "unnamed": 0, "min": {"f64": -1e21}, "max": {"f64": 1e21}},
    "log": []})");
  EXPECT_EQ(d.Describe("STATERELOUTPVALOFF"), want);
}

// The actual status is read only with class [2, 9]; its two entries carry all four languages in
// the usual order.
TEST(StatusIo, ActualStatusRecord) {
  Device d;
  PrepareStateIo(d, {});
  const json want = json::parse(R"({
    "kind": "variable", "name": "STATERELOUTPNOMINALSTATE", "validity": true,
    "label": "|en|ACTUAL STATUS|de|AKTUELLER STATUS|fr|ETAT ACTUEL|it|STATO ATTUALE",
    "help": null, "class": [2, 9],
    "handling": {"read": true, "write": false},
    "constantUnit": null,
    "actions": {"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null},
    "type": {"code": 4, "size": 1, "maxEnumValue": 1, "enum": [
      {"value": 0, "description": "|en|NON CONDUCTIVE|de|NICHT LEITEND|fr|NON CONDUCTEUR|it|NON CONDUTTIVO",
       "help": ""},
      {"value": 1, "description": "|en|CONDUCTIVE|de|LEITEND|fr|CONDUCTEUR|it|CONDUTTIVO", "help": ""}]},
    "log": []})");
  EXPECT_EQ(d.Describe("STATERELOUTPNOMINALSTATE"), want);
}

// Labels and entries are display texts of at most 16 characters per language,
// English, German, French, Italian in that order; only the fault reset entry
// keeps Italian before French.
TEST(StatusIo, DisplayTexts) {
  // Unlike the pulse check, this one does not compare translations with English; the fault reset
  // text is recognized by its English segment through multitext::Segment.
  auto check = [](std::string_view text, std::string_view where) {
    std::vector<std::string_view> langs;
    multitext::ForEachSegment(text, [&](std::string_view lang, std::string_view content) {
      langs.push_back(lang);
      EXPECT_LE(content.size(), 16u) << where << ": " << content;
      EXPECT_FALSE(content.empty()) << where;
    });
    const bool fault_reset = multitext::Segment(text, "en") == "RESET FAULTMESSG";
    const std::vector<std::string_view> want = fault_reset
                                                   ? std::vector<std::string_view>{"en", "de", "it", "fr"}
                                                   : std::vector<std::string_view>{"en", "de", "fr", "it"};
    EXPECT_EQ(langs, want) << where << ": " << text;
  };
  // Walks var::kStateIo directly, so every descriptor is checked, also any missing from kInput and
  // kOutput; a missing label ends the test at ASSERT_TRUE before the dereference.
  for (const auto& desc : var::kStateIo) {
    ASSERT_TRUE(desc.label) << desc.name;
    EXPECT_FALSE(desc.help) << desc.name;
    check(*desc.label, desc.name);
    for (const auto& e : desc.type.entries) check(e.text, desc.name);
  }
}

}  // namespace
}  // namespace kvx::test
