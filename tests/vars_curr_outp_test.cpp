// Current output block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/curr_outp.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// The block's variables in a fixed order; each case's valid flags below are read by the same
// index, so a variable added here needs a flag added to every case.
const char* const kBlock[] = {
    "CURROUTPASSIGN",       "CURROUTPSPAN",        "CURROUTPASSIGNEDVAL20MA", "CURROUTPTIMECONST",
    "CURROUTPFAILSAFEMODE", "CURROUTPNOMINALCURR", "CURROUTPSIMMODE",         "CURROUTPSIMVAL",
    "CURROUTPADJSEL",       "CURROUTPADJVAL",
};

// Validity of the whole block by the values that decide it; the validity
// routine and the attribute routine agree.
TEST(CurrOutp, Validity) {
  // The four values set before each check: assign goes to CURROUTPASSIGN, sim to CURROUTPSIMMODE,
  // adjsel to CURROUTPADJSEL and locking to HMISTATELOCKING.
  struct Case {
    int assign, sim, adjsel, locking;
    // Valid flags in block order.
    std::vector<bool> valid;
  };
  // Read across, e.g. {1, 0, 0, 2}: the output is assigned and simulation is off, so
  // CURROUTPSIMVAL (index 7) is invalid; adjustment point 0 leaves CURROUTPADJSEL valid but
  // CURROUTPADJVAL (index 9) invalid. {1, 2, 2, 1} shows that simulation mode 2 does not make the
  // simulation value valid.
  const Case cases[] = {
      // Not assigned: nothing but the switch, whatever the other settings.
      {0, 1, 1, 2, {true, false, false, false, false, false, false, false, false, false}},
      {0, 0, 0, 0, {true, false, false, false, false, false, false, false, false, false}},
      {1, 0, 0, 0, {true, true, true, true, true, true, true, false, false, false}},
      {1, 1, 1, 2, {true, true, true, true, true, true, true, true, true, true}},
      // Administrator access does not adjust the output.
      {1, 1, 1, 3, {true, true, true, true, true, true, true, true, false, false}},
      // No adjustment point chosen.
      {1, 0, 0, 2, {true, true, true, true, true, true, true, false, true, false}},
      {1, 2, 2, 1, {true, true, true, true, true, true, true, false, false, false}},
  };
  for (const auto& c : cases) {
    // A new Device for each case, so the values set for one case are not the starting point of the
    // next.
    Device dev;
    dev.Set("CURROUTPASSIGN", c.assign)
        .Set("CURROUTPSIMMODE", c.sim)
        .Set("CURROUTPADJSEL", c.adjsel)
        .Set("HMISTATELOCKING", c.locking);
    for (std::size_t i = 0; i < std::size(kBlock); ++i) {
      const std::string where = std::string(kBlock[i]) + " at " + std::to_string(c.assign) + "/" +
                                std::to_string(c.sim) + "/" + std::to_string(c.adjsel) + "/" +
                                std::to_string(c.locking);
      // Validity is asked two ways, through the validity routine and through the record's
      // "validity" field, and both must give the table's flag.
      EXPECT_EQ(dev.Valid(kBlock[i]), c.valid[i]) << where;
      EXPECT_EQ(dev.Record(kBlock[i])["validity"], c.valid[i]) << where;
    }
  }
}

// Every operand of a compound condition is read, also once the result is
// known.
TEST(CurrOutp, CompoundValidityReadsEveryOperand) {
  struct Case {
    const char* name;
    Names reads;
  };
  const Case cases[] = {
      {"CURROUTPASSIGN", {}},
      {"CURROUTPSPAN", {"CURROUTPASSIGN"}},
      {"CURROUTPSIMVAL", {"CURROUTPASSIGN", "CURROUTPSIMMODE", "SUPERVISIONCUSTODYTRANS"}},
      {"CURROUTPADJSEL", {"CURROUTPASSIGN", "HMISTATELOCKING"}},
      {"CURROUTPADJVAL", {"CURROUTPASSIGN", "CURROUTPADJSEL", "HMISTATELOCKING"}},
  };
  for (const auto& c : cases) {
    Device dev;
    // Assignment 0 already makes every compound condition false, so the expected reads are the
    // operands still read after the result is known; a condition that stops early or reads in
    // another order fails.
    dev.Set("CURROUTPASSIGN", 0);
    dev.Record(c.name);
    // The read list is compared exactly, order included.
    EXPECT_EQ(dev.Reads(), c.reads) << c.name;
  }
}

// Simulation is read only under custody transfer; its validity does not
// change.
TEST(CurrOutp, SimulationReadOnlyUnderCustodyTransfer) {
  for (const char* name : {"CURROUTPSIMMODE", "CURROUTPSIMVAL"}) {
    // Of the three custody values only 1 takes away write access; 2 is treated like 0.
    for (int custody : {0, 1, 2}) {
      Device dev;
      dev.Set("CURROUTPASSIGN", 1).Set("CURROUTPSIMMODE", 1).Set("SUPERVISIONCUSTODYTRANS", custody);
      const json r = dev.Record(name);
      EXPECT_EQ(r["handling"], (json{{"read", true}, {"write", custody != 1}})) << name << " " << custody;
      EXPECT_EQ(r["validity"], true) << name << " " << custody;
    }
  }
}

TEST(CurrOutp, FullScaleUnitFollowsVolumeFlowSelector) {
  struct Case {
    int selector;
    const char* unit;
  };
  // 0 and 10 are table entries; 83 is the last entry that still gives a unit, while 84 (one past
  // it) and -1 give an empty unit rather than an error.
  const Case cases[] = {{0, "|en|cm³/s"}, {10, "|en|m³/h"}, {83, "|en|imp.bbl/d PETR."}, {84, ""}, {-1, ""}};
  for (const auto& c : cases) {
    Device dev;
    dev.Set("CURROUTPASSIGN", 1).Set("SYSUNITVOLFLOW", c.selector);
    EXPECT_EQ(dev.Record("CURROUTPASSIGNEDVAL20MA")["constantUnit"], c.unit) << c.selector;
    // Only the assignment and the selector are read for this record, whatever the selector.
    EXPECT_EQ(dev.Reads(), (Names{"CURROUTPASSIGN", "SYSUNITVOLFLOW"})) << c.selector;
  }
}

TEST(CurrOutp, HandlingUnitsRangesAndActions) {
  struct Case {
    const char* name;
    bool write;
    json unit;
    json min, max;
    Names post_edit;
  };
  const Case cases[] = {
      {"CURROUTPASSIGN", true, nullptr, nullptr, nullptr, {"give_update_notice"}},
      {"CURROUTPSPAN", true, nullptr, nullptr, nullptr, {}},
      {"CURROUTPASSIGNEDVAL20MA", true, "|en|m³/h", {{"f64", -1e21}}, {{"f64", 1e21}}, {}},
      {"CURROUTPTIMECONST", true, "|en|s", {{"f64", 0.01}}, {{"i16", 100}}, {}},
      {"CURROUTPFAILSAFEMODE", true, nullptr, nullptr, nullptr, {}},
      {"CURROUTPNOMINALCURR", false, "|en|mA", {{"i16", 0}}, {{"f64", 1e21}}, {}},
      {"CURROUTPSIMMODE", true, nullptr, nullptr, nullptr, {"give_update_notice"}},
      {"CURROUTPSIMVAL", true, "|en|mA", {{"i16", 4}}, {{"i16", 25}}, {}},
      // The new point is sent to the device before the trim runs.
      {"CURROUTPADJSEL", true, nullptr, nullptr, nullptr, {"send_CURROUTPADJSEL", "TrimmCurrOutp1"}},
      {"CURROUTPADJVAL", true, "|en|mA", {{"i16", 0}}, {{"i16", 25}}, {}},
  };
  for (const auto& c : cases) {
    Device dev;
    // Selector 10 gives the m³/h unit expected for the 20 mA value; custody 0 keeps the simulation
    // rows writable.
    dev.Set("CURROUTPASSIGN", 1).Set("SUPERVISIONCUSTODYTRANS", 0).Set("SYSUNITVOLFLOW", 10);
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["handling"], (json{{"read", true}, {"write", c.write}})) << c.name;
    // The actual current, the one read-only value, is also dynamic.
    EXPECT_EQ(r["class"], c.write ? json::array({2}) : json::array({2, 9})) << c.name;
    EXPECT_EQ(r["help"], nullptr) << c.name;
    EXPECT_EQ(r["constantUnit"], c.unit) << c.name;
    // Rows without a range are one-byte enumerations (code 4); ranged rows are code 0 with the
    // "7.6f" formats.
    if (c.min.is_null()) {
      EXPECT_EQ(r["type"]["code"], 4) << c.name;
      EXPECT_EQ(r["type"]["size"], 1) << c.name;
    } else {
      EXPECT_EQ(r["type"]["code"], 0) << c.name;
      EXPECT_EQ(r["type"]["displayFormat"], "7.6f") << c.name;
      EXPECT_EQ(r["type"]["editFormat"], "7.6f") << c.name;
      // min and max are compared as tagged values, so the type tag counts too: the time constant
      // runs from f64 0.01 to i16 100.
      EXPECT_EQ(r["type"]["min"], c.min) << c.name;
      EXPECT_EQ(r["type"]["max"], c.max) << c.name;
    }
    // A row without post-edit actions must give null here, not an empty list.
    if (c.post_edit.empty())
      EXPECT_EQ(r["actions"]["postEdit"], nullptr) << c.name;
    else
      EXPECT_EQ(Actions(r, "postEdit"), c.post_edit) << c.name;
  }
}

TEST(CurrOutp, Enumerations) {
  struct Case {
    const char* name;
    int max_enum;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"CURROUTPASSIGN", 1, {0, 1}},
      // Only the supported spans.
      {"CURROUTPSPAN", 9, {2, 5, 7, 9}},
      {"CURROUTPFAILSAFEMODE", 3, {0, 1, 2, 3}},
      {"CURROUTPSIMMODE", 1, {0, 1}},
      {"CURROUTPADJSEL", 2, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    Device dev;
    // Only the assignment is set; the values listed are the entries offered, e.g. CURROUTPSPAN
    // offers just 2, 5, 7 and 9 under a maximum of 9.
    dev.Set("CURROUTPASSIGN", 1);
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["type"]["maxEnumValue"], c.max_enum) << c.name;
    EXPECT_EQ(EnumValues(r), c.values) << c.name;
    // Every entry's help must be the empty string, not missing.
    for (const auto& e : r["type"]["enum"]) EXPECT_EQ(e["help"], "") << c.name << " " << e["value"];
  }
}

TEST(CurrOutp, FullRecord) {
  Device dev;
  // Locking level 2 with the output assigned makes CURROUTPADJSEL valid, as the Validity table
  // shows, so its golden record is the full one.
  dev.Set("CURROUTPASSIGN", 1).Set("HMISTATELOCKING", 2);
  for (const char* name : {"CURROUTPADJSEL", "CURROUTPTIMECONST"}) ExpectGoldenRecord(dev.Record(name), name);
}

// Labels and entries fit the device display: the languages in their order
// (English only where the block keeps English), at most 16 characters each,
// no accents, no copy of the English text.
TEST(CurrOutp, TextsFitTheDisplay) {
  const std::vector<std::string_view> all = {"en", "de", "fr", "it"};
  const std::vector<std::string_view> en = {"en"};
  struct Case {
    std::string_view text;
    const std::vector<std::string_view>* langs;
  };
  std::vector<Case> cases;
  // One case per row label and per entry text of the block's rows; the label is dereferenced, so
  // every row there needs a label.
  for (const auto& d : var::kCurrOutp) {
    cases.push_back({*d.label, &all});
    for (const auto& e : d.type.entries) {
      // All CURROUTPSPAN entries and every CURROUTPADJSEL entry except value 0 carry only the
      // English segment.
      const bool english_only = d.name == "CURROUTPSPAN" || (d.name == "CURROUTPADJSEL" && e.value != 0);
      cases.push_back({e.text, english_only ? &en : &all});
    }
  }
  for (const auto& c : cases) {
    std::vector<std::string_view> langs;
    multitext::ForEachSegment(c.text, [&](std::string_view lang, std::string_view content) {
      langs.push_back(lang);
      EXPECT_LE(content.size(), 16u) << c.text;
      // Any byte with the high bit set fails, so a UTF-8 accented letter is caught byte by byte.
      for (char ch : content) EXPECT_EQ(static_cast<unsigned char>(ch) & 0x80, 0) << c.text;
      if (lang != "en") {
        EXPECT_NE(content, multitext::Segment(c.text, "en")) << c.text;
      }
    });
    // The segments must come in exactly this order and number, so a missing, extra or reordered
    // language fails.
    EXPECT_EQ(langs, *c.langs) << c.text;
  }
}

}  // namespace
}  // namespace kvx::test
