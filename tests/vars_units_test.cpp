// System unit selectors and the measured volume flow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/unit_tables.h"
#include "variables/units.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// The unit of the measured flow follows the selector's current value; a value
// outside the table leaves it empty, not the last text.
TEST(Units, MeasuredFlowUnitFollowsSelector) {
  struct Case {
    Tagged selector;
    const char* unit;
  };
  // The selector is given as a 32-bit integer, a byte, a double or an empty value. Byte 10 and
  // double 10.0 map to the same text as integer 10.
  const Case cases[] = {
      {Tagged::I32(0), "|en|cm³/s"},
      {Tagged::I32(40), "|en|ozf/s"},
      {Tagged::I32(83), "|en|imp.bbl/d PETR."},
      {Tagged::I32(84), ""},
      {Tagged::I32(-1), ""},
      {Tagged::Byte(10), "|en|m³/h"},
      {Tagged::F64(10.0), "|en|m³/h"},
      {Tagged(), "|en|cm³/s"},  // an empty value counts as 0
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set("SYSUNITVOLFLOW", c.selector);
    EXPECT_EQ(dev.Record("MEASVARVOLFLOW")["constantUnit"], c.unit) << c.unit;
    // Building the record reads the selector exactly once and no other variable.
    EXPECT_EQ(dev.Reads(), Names{"SYSUNITVOLFLOW"}) << c.unit;
  }
}

// The unit is looked up at each request, so changing the selector between two Record calls changes
// the text, from m³/h to l/d here.
TEST(Units, MeasuredFlowUnitIsComputedAtEveryRequest) {
  Device dev;
  dev.Set("SYSUNITVOLFLOW", 10);
  EXPECT_EQ(dev.Record("MEASVARVOLFLOW")["constantUnit"], "|en|m³/h");
  dev.Set("SYSUNITVOLFLOW", 19);
  EXPECT_EQ(dev.Record("MEASVARVOLFLOW")["constantUnit"], "|en|l/d");
}

// The volume unit is read only exactly when custody transfer is on and the
// pulse output is approved; both are always read, in that order.
TEST(Units, VolumeUnitHandling) {
  struct Case {
    int custody, approved;
    bool write;
  };
  // Custody transfer 2 does not lock the unit. Only the combination of custody transfer 1 and
  // approval 1 makes it read-only.
  const Case cases[] = {{1, 1, false}, {1, 0, true}, {0, 1, true}, {0, 0, true}, {2, 1, true}};
  for (const auto& c : cases) {
    Device dev;
    dev.Set("SUPERVISIONCUSTODYTRANS", c.custody).Set("HMIPULSEOUTPCALIBRATION", c.approved);
    const json r = dev.Record("SYSUNITVOL");
    EXPECT_EQ(r["handling"], (json{{"read", true}, {"write", c.write}})) << c.custody << "/" << c.approved;
    EXPECT_EQ(dev.Reads(), (Names{"SUPERVISIONCUSTODYTRANS", "HMIPULSEOUTPCALIBRATION"}))
        << c.custody << "/" << c.approved;
  }
}

TEST(Units, MeasuredFlowRecord) {
  Device dev;
  dev.Set("SYSUNITVOLFLOW", 10);
  // The whole record must match: read-only, class 2 and 9, scaling factor 1, and a range of plus
  // or minus 1e21.
  EXPECT_EQ(dev.Record("MEASVARVOLFLOW"), json::parse(R"({"kind": "variable", "name": "MEASVARVOLFLOW",
      "validity": true, "label": "|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT VOLUMIQUE|it|PORTATA VOLUM.",
      "help": null, "class": [2, 9], "handling": {"read": true, "write": false},
      "constantUnit": "|en|m³/h",
      "actions": {"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null},
      "type": {"code": 0, "scalingFactor": {"f64": 1}, "displayFormat": "7.6f", "editFormat": "7.6f",
               "unnamed": 0, "min": {"f64": -1e21}, "max": {"f64": 1e21}}, "log": []})"));
}

// Each selector offers its whole table, codes ascending, with the table's
// texts and empty helps.
TEST(Units, SelectorsOfferTheirTables) {
  struct Case {
    const char* name;
    std::span<const std::string_view> texts;
    const char* label;
  };
  const Case cases[] = {
      {"SYSUNITVOLFLOW", var::kVolumeFlowUnits,
       "|en|UNIT VOLUME FLOW|de|EINHT.VOL.FLUSS|fr|UNITE DEBIT VOL.|it|UNITA  PORT.VOL"},
      {"SYSUNITVOL", var::kVolumeUnits, "|en|UNIT VOLUME|de|EINHEIT VOLUMEN|fr|UNITE VOLUME|it|UNITA VOLUME"},
      {"SYSUNITNOMINALDIAMETER", var::kLengthUnits,
       "|en|UNIT LENGTH|de|EINHEIT LAENGE|fr|UNITE LONGUEUR|it|UNITA LUNGHEZZA"},
  };
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["validity"], true) << c.name;
    EXPECT_EQ(r["label"], c.label) << c.name;
    EXPECT_EQ(r["class"], json::array({2})) << c.name;
    EXPECT_EQ(Actions(r, "postEdit"), Names{"give_update_notice"}) << c.name;
    EXPECT_EQ(r["type"]["code"], 4) << c.name;
    EXPECT_EQ(r["type"]["size"], 1) << c.name;
    // The upper bound is the table size minus one. Entry i carries value i, table text i and an
    // empty help, and the whole enum array is compared at once.
    EXPECT_EQ(r["type"]["maxEnumValue"], c.texts.size() - 1) << c.name;
    json want = json::array();
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      want.push_back({{"value", i}, {"description", std::string(c.texts[i])}, {"help", ""}});
    EXPECT_EQ(r["type"]["enum"], want) << c.name;
  }
  // Stored whole, not built from the volume texts.
  Device dev;
  EXPECT_EQ(dev.Record("SYSUNITVOL")["type"]["enum"][10]["description"], "|en|oz f");
  EXPECT_EQ(dev.Record("SYSUNITVOLFLOW")["type"]["enum"][40]["description"], "|en|ozf/s");
}

// Every label segment must be at most 16 characters of 7-bit bytes, and the languages must come
// exactly in the order en, de, fr, it. A translated segment must also differ from the English one.
TEST(Units, LabelsFitTheDisplay) {
  const std::vector<std::string_view> langs_in_order = {"en", "de", "fr", "it"};
  std::vector<std::string_view> labels;
  // Each descriptor's label is dereferenced, so every entry of kSysUnit and kMeasVar must carry a
  // label.
  for (const auto& d : var::kSysUnit) labels.push_back(*d.label);
  for (const auto& d : var::kMeasVar) labels.push_back(*d.label);
  for (std::string_view label : labels) {
    std::vector<std::string_view> langs;
    multitext::ForEachSegment(label, [&](std::string_view lang, std::string_view content) {
      langs.push_back(lang);
      EXPECT_LE(content.size(), 16u) << label;
      for (char ch : content) EXPECT_EQ(static_cast<unsigned char>(ch) & 0x80, 0) << label;
      if (lang != "en") {
        EXPECT_NE(content, multitext::Segment(label, "en")) << label;
      }
    });
    EXPECT_EQ(langs, langs_in_order) << label;
  }
}

}  // namespace
}  // namespace kvx::test
