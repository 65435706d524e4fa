// Totalizer: what the access level and custody transfer allow, the units of
// the totals by the totalizer unit, the fixed units of the inventory counters,
// and the records as the host receives them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Values = std::vector<std::pair<const char*, int>>;

// The handling is compared as a whole object, so both the read and write flags must match.
const json kReadOnly = {{"read", true}, {"write", false}};
const json kReadWrite = {{"read", true}, {"write", true}};

// Defaults are customer level 1, custody transfer off and totalizer unit code 2. The per-case
// values are written after them so they can override one.
void PrepareTotalizer(Device& d, const Values& values) {
  d.Set("HMISTATELOCKING", 1).Set("SUPERVISIONCUSTODYTRANS", 0).Set("TOTUNITVOL", 2);
  for (const auto& [name, value] : values) d.Set(name, value);
}

TEST(Totalizer, AccessLevelDecidesTotalsInventoryAndFailsafeModes) {
  struct Case {
    int level;
    bool totals_writable, inventory_valid;
    std::vector<int> failsafe_modes;
  };
  // Level 2 makes the totals writable and the inventory counters valid. Level 3 keeps the totals
  // read-only but validates the inventory and adds failsafe mode 3. Levels 0, 1 and 4 allow none
  // of this.
  const Case cases[] = {
      {0, false, false, {0, 1, 2}},   {1, false, false, {0, 1, 2}}, {2, true, true, {0, 1, 2}},
      {3, false, true, {0, 1, 2, 3}}, {4, false, false, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareTotalizer(d, {{"HMISTATELOCKING", c.level}});
    for (const char* total : {"TOTSUM", "TOTOVERFLOW"}) {
      const json rec = d.Describe(total);
      EXPECT_EQ(rec["handling"], c.totals_writable ? kReadWrite : kReadOnly) << total << " level " << c.level;
      EXPECT_EQ(rec["validity"], true) << total;
    }
    for (const char* inventory : {"TOTSUMINVENT", "TOTOVERFLOWINVENT"}) {
      EXPECT_EQ(d.Valid(inventory), c.inventory_valid) << inventory << " level " << c.level;
      const json rec = d.Describe(inventory);
      EXPECT_EQ(rec["validity"], c.inventory_valid) << inventory;
      // The inventory counters stay read-only at every level, even where they are valid.
      EXPECT_EQ(rec["handling"], kReadOnly) << inventory;
    }
    const json failsafe = d.Describe("TOTFAILSAFEMODE");
    EXPECT_EQ(EnumValues(failsafe), c.failsafe_modes) << "level " << c.level;
    EXPECT_EQ(failsafe["type"]["maxEnumValue"], 3);
  }
}

// Custody transfer locks the settings, not the totals.
TEST(Totalizer, CustodyTransferLocksTheSettings) {
  for (int on : {0, 1}) {
    Device d;
    // Level 2 makes the totals writable by access level, so this shows that custody transfer
    // leaves them writable while locking the three settings.
    PrepareTotalizer(d, {{"SUPERVISIONCUSTODYTRANS", on}, {"HMISTATELOCKING", 2}});
    for (const char* name : {"TOTUNITVOL", "TOTRST", "TOTFAILSAFEMODE"})
      EXPECT_EQ(d.Describe(name)["handling"], on ? kReadOnly : kReadWrite) << name << " custody " << on;
    for (const char* name : {"TOTSUM", "TOTOVERFLOW"})
      EXPECT_EQ(d.Describe(name)["handling"], kReadWrite) << name << " custody " << on;
  }
}

TEST(Totalizer, UnitsOfTheTotals) {
  struct Case {
    int code;
    const char *sum, *overflow;
  };
  // Codes 0 to 20 pick the volume text, and the overflow counter prefixes it with "E7 ". Codes 21
  // and -1 lie outside the table and give empty units for both.
  const Case cases[] = {
      {0, "|en|cm³", "|en|E7 cm³"},
      {2, "|en|m³", "|en|E7 m³"},
      {10, "|en|ozf", "|en|E7 ozf"},
      {13, "|en|US bbl NORM.FL.", "|en|E7 US bbl NORM.FL."},
      {20, "|en|imp.bbl PETROCH.", "|en|E7 imp.bbl PETROCH."},
      {21, "", ""},
      {-1, "", ""},
  };
  for (const auto& c : cases) {
    Device d;
    PrepareTotalizer(d, {{"TOTUNITVOL", c.code}, {"HMISTATELOCKING", 2}});
    EXPECT_EQ(d.Describe("TOTSUM")["constantUnit"], c.sum) << c.code;
    EXPECT_EQ(d.Describe("TOTOVERFLOW")["constantUnit"], c.overflow) << c.code;
    // The inventory counters keep their units.
    EXPECT_EQ(d.Describe("TOTSUMINVENT")["constantUnit"], "|en|m³") << c.code;
    EXPECT_EQ(d.Describe("TOTOVERFLOWINVENT")["constantUnit"], "|en|E7 m³") << c.code;
  }
}

// The unit selection offers the volume units, where code 10 reads "oz f".
TEST(Totalizer, UnitSelectionOffersTheVolumeUnits) {
  Device d;
  PrepareTotalizer(d, {});
  const json rec = d.Describe("TOTUNITVOL");
  EXPECT_EQ(rec["type"]["maxEnumValue"], 20);
  const json& entries = rec["type"]["enum"];
  // Exactly 21 entries, each with its value equal to its index and an empty help.
  ASSERT_EQ(entries.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(entries[i]["value"], i);
    EXPECT_EQ(entries[i]["help"], "");
  }
  EXPECT_EQ(entries[0]["description"], "|en|cm³");
  EXPECT_EQ(entries[10]["description"], "|en|oz f");
  EXPECT_EQ(entries[20]["description"], "|en|imp.bbl PETROCH.");
  EXPECT_EQ(Actions(rec, "postEdit"), std::vector<std::string>{"give_update_notice"});
}

// Validity of the inventory counters reads the access level twice, whatever
// the first comparison gave; the totals read it once for their handling.
TEST(Totalizer, ReadsOfTheAccessLevel) {
  for (int level : {2, 3}) {
    Device d;
    PrepareTotalizer(d, {{"HMISTATELOCKING", level}});
    d.Valid("TOTSUMINVENT");
    EXPECT_EQ(d.Reads(), (std::vector<std::string>{"HMISTATELOCKING", "HMISTATELOCKING"})) << level;
    d.Describe("TOTSUM");
    // This list holds only the reads made for TOTSUM: the level for the handling, then the unit
    // code. The earlier validity reads are not carried into it.
    EXPECT_EQ(d.Reads(), (std::vector<std::string>{"HMISTATELOCKING", "TOTUNITVOL"})) << level;
  }
}

TEST(Totalizer, FullRecords) {
  Device d;
  // Level 2 with unit code 4 fixes the handling and the units held in the golden records.
  PrepareTotalizer(d, {{"HMISTATELOCKING", 2}, {"TOTUNITVOL", 4}});
  for (const char* name : {"TOTOVERFLOW", "TOTFAILSAFEMODE", "TOTOVERFLOWINVENT"})
    ExpectGoldenRecord(d.Record(name), name);
}

}  // namespace
}  // namespace kvx::test
