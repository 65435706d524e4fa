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

const json kReadOnly = {{"read", true}, {"write", false}};
const json kReadWrite = {{"read", true}, {"write", true}};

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
    EXPECT_EQ(d.Reads(), (std::vector<std::string>{"HMISTATELOCKING", "TOTUNITVOL"})) << level;
  }
}

TEST(Totalizer, FullRecords) {
  Device d;
  PrepareTotalizer(d, {{"HMISTATELOCKING", 2}, {"TOTUNITVOL", 4}});
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"TOTOVERFLOW", R"({
        "kind": "variable", "name": "TOTOVERFLOW", "validity": true,
        "label": "|en|OVERFLOW|de|UEBERLAUF|fr|DEBORDEMENT|it|TRABOCCO",
        "help": null, "class": [2, 9], "handling": {"read": true, "write": true}, "constantUnit": "|en|E7 l",
        "actions": {"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null},
        "type": {"code": 0, "scalingFactor": {"f64": 1}, "displayFormat": "7.6f", "editFormat": "7.6f",
                 "unnamed": 0, "min": {"f64": -1e21}, "max": {"f64": 1e21}},
        "log": []})"},
      {"TOTFAILSAFEMODE", R"({
        "kind": "variable", "name": "TOTFAILSAFEMODE", "validity": true,
        "label": "|en|FAILSAFE MODE|de|FEHLERVERHALTEN|fr|MODE DEFAUT|it|MODO SICUREZZA",
        "help": null, "class": [2], "handling": {"read": true, "write": true}, "constantUnit": null,
        "actions": {"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null},
        "type": {"code": 4, "size": 1, "maxEnumValue": 3, "enum": [
          {"value": 0, "description": "|en|STOP|de|STOPP|fr|BLOCAGE|it|FERMO", "help": ""},
          {"value": 1, "description": "|en|ACTUAL VALUE|de|AKTUELLER WERT|fr|VALEUR ACTUELLE|it|VALORE ATTUALE", "help": ""},
          {"value": 2, "description": "|en|HOLD VALUE|de|WERT HALTEN|fr|MAINTIEN VALEUR|it|MANTIENI VALORE", "help": ""}]},
        "log": []})"},
      {"TOTOVERFLOWINVENT", R"({
        "kind": "variable", "name": "TOTOVERFLOWINVENT", "validity": true,
        "label": "|en|OVERFL. INVENT.|de|UEBERL.INVENTAR|fr|DEBORD.INVENT.|it|TRABOC.INVENT.",
        "help": null, "class": [2, 9], "handling": {"read": true, "write": false}, "constantUnit": "|en|E7 m³",
        "actions": {"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null},
        "type": {"code": 0, "scalingFactor": {"f64": 1}, "displayFormat": "7.6f", "editFormat": "7.6f",
                 "unnamed": 0, "min": {"f64": -1e21}, "max": {"f64": 1e21}},
        "log": []})"},
  };
  for (const auto& c : cases) {
    json rec = d.Describe(c.name);
    rec.erase("trace");
    EXPECT_EQ(rec, json::parse(c.want)) << c.name << "\n" << rec.dump(1);
  }
}

}  // namespace
}  // namespace kvx::test
