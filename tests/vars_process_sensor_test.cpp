// Process and sensor parameters: validity by access level and settings,
// handling under custody transfer and by access level, the empty pipe and
// open electrode entries computed from the adjustment coefficients, the
// nominal diameter lists and the units that follow a selector.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/process_sensor.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;
using Settings = std::vector<std::pair<const char*, Tagged>>;

// Applies the settings in list order through Device::Set, on the device the caller passes in.
void Apply(Device& dev, const Settings& settings) {
  for (const auto& [name, value] : settings) dev.Set(name, value);
}

// Builds a "name=value " string used only in failure messages. Text values appear as they are;
// every other value goes through as_double and std::to_string, so an integer 1 shows as
// "1.000000".
std::string Show(const Settings& settings) {
  std::string out;
  for (const auto& [name, value] : settings)
    out += std::string(name) + "=" +
           (value.kind() == TagKind::Text ? value.text() : std::to_string(value.as_double())) + " ";
  return out;
}

// Each case sets only the listed settings on a fresh Device and expects Describe's "validity"
// field and Valid() to give the same answer. For example, EPD modes 1 and 2 make the response time
// valid but 0 and 3 do not. Diameter unit 0 selects the mm list and 1 the inch list, 2 selects
// neither, and an empty selector behaves like 0.
TEST(ProcSensValidity, BySettingsAndAccessLevel) {
  struct Case {
    Settings settings;
    const char* name;
    bool valid;
  };
  // 32-bit integer tags reused as setting values across the cases.
  const Tagged I0 = Tagged::I32(0), I1 = Tagged::I32(1), I2 = Tagged::I32(2), I3 = Tagged::I32(3);
  const Case cases[] = {
      {{{"PROCPARAASSIGNLOWFLOW", I1}}, "PROCPARALOWFLOWCUTONVAL", true},
      {{{"PROCPARAASSIGNLOWFLOW", I0}}, "PROCPARALOWFLOWCUTONVAL", false},
      {{{"PROCPARAASSIGNLOWFLOW", I1}}, "PROCPARALOWFLOWCUTHYST", true},
      {{{"PROCPARAASSIGNLOWFLOW", I0}}, "PROCPARALOWFLOWCUTHYST", false},
      // Custody transfer locks the cut-off but keeps it shown.
      {{{"PROCPARAASSIGNLOWFLOW", I1}, {"SUPERVISIONCUSTODYTRANS", I1}}, "PROCPARALOWFLOWCUTHYST", true},
      {{{"PROCPARAEPD", I0}}, "PROCPARAEPDRESPONSETIME", false},
      {{{"PROCPARAEPD", I1}}, "PROCPARAEPDRESPONSETIME", true},
      {{{"PROCPARAEPD", I2}}, "PROCPARAEPDRESPONSETIME", true},
      {{{"PROCPARAEPD", I3}}, "PROCPARAEPDRESPONSETIME", false},  // "ON ALT." has no response time
      {{{"SYSUNITNOMINALDIAMETER", I0}}, "SENSPARANOMINALDIAMETERMM", true},
      {{{"SYSUNITNOMINALDIAMETER", I0}}, "SENSPARANOMINALDIAMETERINCH", false},
      {{{"SYSUNITNOMINALDIAMETER", I1}}, "SENSPARANOMINALDIAMETERMM", false},
      {{{"SYSUNITNOMINALDIAMETER", I1}}, "SENSPARANOMINALDIAMETERINCH", true},
      {{{"SYSUNITNOMINALDIAMETER", I2}}, "SENSPARANOMINALDIAMETERMM", false},
      {{{"SYSUNITNOMINALDIAMETER", I2}}, "SENSPARANOMINALDIAMETERINCH", false},
      {{{"SYSUNITNOMINALDIAMETER", Tagged()}}, "SENSPARANOMINALDIAMETERMM", true},
      // Always valid, whatever the settings.
      {{{"HMISTATELOCKING", I0}, {"PROCPARAASSIGNLOWFLOW", I0}, {"SENSPARAEPD", I0}},
       "PROCPARAASSIGNLOWFLOW",
       true},
      {{{"HMISTATELOCKING", I0}, {"SENSPARAEPD", I0}}, "PROCPARAEPD", true},
      {{{"HMISTATELOCKING", I0}, {"SENSPARAEPD", I0}}, "PROCPARAEPDADJ", true},
      {{{"HMISTATELOCKING", I0}}, "SENSPARACALFACTORPOSITIVE", true},
      {{{"HMISTATELOCKING", I0}}, "SENSPARAZEROPOINT", true},
      {{{"HMISTATELOCKING", I0}}, "SENSPARASHOT", true},
      {{{"HMISTATELOCKING", I0}, {"SENSPARAEPD", I0}}, "SENSPARAEPD", true},
  };
  // A new Device per case keeps settings from leaking between cases.
  for (const auto& c : cases) {
    Device dev;
    Apply(dev, c.settings);
    // Both the described record and the direct validity query are checked, so the two paths must
    // agree.
    EXPECT_EQ(dev.Describe(c.name)["validity"], c.valid) << c.name << " " << Show(c.settings);
    EXPECT_EQ(dev.Valid(c.name), c.valid) << c.name << " " << Show(c.settings);
  }
}

// The coefficients, the EPD period and the actual diameter are shown at
// service access only, not at administrator access.
TEST(ProcSensValidity, ServiceLevelOnly) {
  // Validity here depends on the access level alone; no other setting is made.
  const char* const names[] = {"PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST", "PROCPARAEPDTIME",
                               "PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST", "SENSPARAREALDIAMETER"};
  for (const char* name : names) {
    // Only level 2 gives validity; level 3, the administrator level, gives false like 0 and 1.
    for (int level : {0, 1, 2, 3}) {
      Device dev;
      dev.Set("HMISTATELOCKING", level);
      EXPECT_EQ(dev.Valid(name), level == 2) << name << " level " << level;
    }
  }
}

// Custody transfer (SUPERVISIONCUSTODYTRANS) decides the write flag of the low flow cut-off
// settings and the EPD adjustment, while read stays true. A zero or empty custody value leaves
// them writable. A value of 1, whether 32-bit or byte-sized, makes them read-only.
TEST(ProcSensHandling, CustodyTransferLocksTheCutOffAndTheAdjustment) {
  const char* const names[] = {"PROCPARAASSIGNLOWFLOW", "PROCPARALOWFLOWCUTONVAL", "PROCPARALOWFLOWCUTHYST",
                               "PROCPARAEPDADJ"};
  // Pairs of custody value and expected write flag. The Byte(1) case shows the check does not
  // depend on the integer width of the tag.
  const std::pair<Tagged, bool> cases[] = {
      {Tagged::I32(0), true}, {Tagged::I32(1), false}, {Tagged::Byte(1), false}, {Tagged(), true}};
  for (const char* name : names) {
    for (const auto& [custody, write] : cases) {
      Device dev;
      dev.Set("SUPERVISIONCUSTODYTRANS", custody);
      EXPECT_EQ(dev.Describe(name)["handling"], (json{{"read", true}, {"write", write}}))
          << name << " custody " << custody.as_double();
    }
  }
}

// Sensor data is writable at access levels 2 and 3 only. Custody transfer is set to 1 in every
// case and still does not lock these. Level 4 and an empty level give read-only.
TEST(ProcSensHandling, SensorDataWritableAtServiceAccess) {
  const char* const names[] = {"SENSPARACALFACTORPOSITIVE",
                               "SENSPARACALFACTORNEGATIVE",
                               "SENSPARAZEROPOINT",
                               "SENSPARANOMINALDIAMETERMM",
                               "SENSPARANOMINALDIAMETERINCH",
                               "SENSPARAMEASURINGPERIOD",
                               "SENSPARASHOT",
                               "SENSPARAEPD"};
  const std::pair<Tagged, bool> cases[] = {{Tagged::I32(0), false}, {Tagged::I32(1), false},
                                           {Tagged::I32(2), true},  {Tagged::Byte(3), true},
                                           {Tagged::I32(4), false}, {Tagged(), false}};
  for (const char* name : names) {
    for (const auto& [level, write] : cases) {
      Device dev;
      // Set returns the device, so settings chain on one line.
      dev.Set("HMISTATELOCKING", level).Set("SUPERVISIONCUSTODYTRANS", 1);
      EXPECT_EQ(dev.Describe(name)["handling"], (json{{"read", true}, {"write", write}}))
          << name << " level " << level.as_double();
    }
  }
}

// These write flags stay fixed even at service level with custody transfer on. The adjustment
// coefficients and the actual diameter are read-only there too.
TEST(ProcSensHandling, FixedHandlings) {
  const std::pair<const char*, bool> cases[] = {
      {"PROCPARAEPD", true},
      {"PROCPARAEPDEMPTYADJUST", false},
      {"PROCPARAEPDFULLADJUST", false},
      {"PROCPARAEPDRESPONSETIME", true},
      {"PROCPARAEPDTIME", true},
      {"PROCPARAOEDEMPTYADJUST", false},
      {"PROCPARAOEDFULLADJUST", false},
      {"SENSPARAREALDIAMETER", false},
  };
  for (const auto& [name, write] : cases) {
    Device dev;
    dev.Set("HMISTATELOCKING", 2).Set("SUPERVISIONCUSTODYTRANS", 1);
    EXPECT_EQ(dev.Describe(name)["handling"], (json{{"read", true}, {"write", write}})) << name;
  }
}

// The access level is read twice, once for each level that may write.
TEST(ProcSensHandling, AccessLevelReadForEachComparison) {
  // Reads() lists the names the device read during Describe; the Set calls do not appear in it.
  // Exactly two reads are expected at every level: at level 1 neither comparison matches, and at
  // level 2 the second comparison still runs after the first has matched.
  for (int level : {1, 2, 3}) {
    Device dev;
    dev.Set("HMISTATELOCKING", level);
    dev.Describe("SENSPARAZEROPOINT");
    EXPECT_EQ(dev.Reads(), (Names{"HMISTATELOCKING", "HMISTATELOCKING"})) << level;
  }
}

// The detection modes offered follow the adjustment coefficients: "ON" and
// "ON ALT." need an adjusted empty pipe detection and the electrode, "OED" an
// adjusted open electrode detection.
TEST(ProcSensEntries, DetectionModesFollowTheAdjustment) {
  // The electrode setting, the EPD empty and full coefficients, the OED empty and full
  // coefficients, and the mode codes expected to be offered.
  struct Case {
    Tagged electrode, epd_empty, epd_full, oed_empty, oed_full;
    std::vector<int> values;
  };
  const Tagged I0 = Tagged::I32(0), I1 = Tagged::I32(1);
  // Wraps a number as a 64-bit float tag.
  auto F = [](double v) { return Tagged::F64(v); };
  // The cases bear out these rules. Modes 1 and 3 are offered when the electrode is nonzero, full
  // minus empty is at least 100 and full is at least 100. Mode 2 is offered when OED empty minus
  // full is at least 100 and empty is at least 100. Mode 0 is always offered. For example, 50/150
  // gives a difference of 100 with full at 150, so modes 1 and 3 appear; 50/149 gives 99, so they
  // do not.
  const Case cases[] = {
      {I1, F(50), F(150), F(0), F(0), {0, 1, 3}},
      {I1, F(50), F(149), F(0), F(0), {0}},  // 99 apart although the full value exceeds 100
      {I1, F(0), F(100), F(0), F(0), {0, 1, 3}},
      {I1, F(0), F(99.5), F(0), F(0), {0}},
      {I1, F(-50), F(60), F(0), F(0), {0}},   // 110 apart, but the full value stays below 100
      {I1, F(200), F(100), F(0), F(0), {0}},  // reversed
      {I1, F(150), F(150), F(0), F(0), {0}},
      {I0, F(50), F(150), F(0), F(0), {0}},  // no electrode
      {Tagged::Byte(2), F(50), F(150), F(0), F(0), {0, 1, 3}},
      {I0, F(0), F(0), F(250), F(150), {0, 2}},  // the open electrode check needs no electrode
      {I0, F(0), F(0), F(150), F(250), {0}},
      {I0, F(0), F(0), F(250), F(151), {0}},  // 99 apart
      {I0, F(0), F(0), F(99), F(-10), {0}},   // 109 apart, but the empty value below 100
      {I0, F(0), F(0), F(100), F(0), {0, 2}},
      {I1, F(50), F(150), F(250), F(150), {0, 1, 2, 3}},
      // Empty values count as 0.
      {I1, Tagged(), F(100), Tagged(), Tagged(), {0, 1, 3}},
      {I1, Tagged(), Tagged(), F(100), Tagged(), {0, 2}},
      {Tagged(), F(0), F(100), F(0), F(0), {0}},
      // A text has no difference to a number.
      {I1, Tagged::Text("x"), F(200), Tagged::Text("x"), F(0), {0}},
      {I1, Tagged::I32(10), Tagged::I32(110), Tagged::I32(300), Tagged::I32(200), {0, 1, 2, 3}},
  };
  // The five operands are set together so every case starts from the same set of names.
  for (const auto& c : cases) {
    const Settings settings = {{"SENSPARAEPD", c.electrode},
                               {"PROCPARAEPDEMPTYADJUST", c.epd_empty},
                               {"PROCPARAEPDFULLADJUST", c.epd_full},
                               {"PROCPARAOEDEMPTYADJUST", c.oed_empty},
                               {"PROCPARAOEDFULLADJUST", c.oed_full}};
    Device dev;
    Apply(dev, settings);
    const json rec = dev.Describe("PROCPARAEPD");
    // EnumValues yields the value codes of the offered entries, in order.
    EXPECT_EQ(EnumValues(rec), c.values) << Show(settings);
    // The declared maximum stays 6 however few entries are offered.
    EXPECT_EQ(rec["type"]["maxEnumValue"], 6) << Show(settings);
  }
}

// Each conditional entry reads every operand anew and evaluates every
// comparison, even after one has failed.
TEST(ProcSensEntries, DetectionModesReadEveryOperandPerEntry) {
  // With the electrode at 0 the first condition already fails, so the expected reads show that no
  // comparison is skipped.
  Device dev;
  dev.Set("SENSPARAEPD", 0);
  dev.Describe("PROCPARAEPD");
  // The six reads of one empty pipe entry: the electrode, then the coefficients in the order the
  // comparisons use them.
  const Names empty_pipe = {"SENSPARAEPD",           "PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST",
                            "PROCPARAEPDFULLADJUST", "PROCPARAEPDFULLADJUST",  "PROCPARAEPDEMPTYADJUST"};
  // The open electrode entry reads five operands and not the electrode.
  const Names open_electrode = {"PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST", "PROCPARAOEDEMPTYADJUST",
                                "PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST"};
  // Entry 1 reads, then entry 2, then entry 3 repeats entry 1's reads, because "ON" and "ON ALT."
  // are separate conditional entries with the same condition.
  Names want = empty_pipe;
  want.insert(want.end(), open_electrode.begin(), open_electrode.end());
  want.insert(want.end(), empty_pipe.begin(), empty_pipe.end());
  EXPECT_EQ(dev.Reads(), want);
}

TEST(ProcSensEntries, AdjustmentOffersPipeAdjustWithElectrodeOnly) {
  // With the electrode off or empty, only adjustments 0, 3 and 4 are offered; any nonzero
  // electrode adds 1 and 2.
  const std::pair<Tagged, std::vector<int>> cases[] = {{Tagged::I32(0), {0, 3, 4}},
                                                       {Tagged(), {0, 3, 4}},
                                                       {Tagged::I32(1), {0, 1, 2, 3, 4}},
                                                       {Tagged::Byte(1), {0, 1, 2, 3, 4}}};
  for (const auto& [electrode, values] : cases) {
    Device dev;
    dev.Set("SENSPARAEPD", electrode);
    // Describe reads custody transfer first, for the handling, then the electrode once. The access
    // level is not read for this record.
    const json rec = dev.Describe("PROCPARAEPDADJ");
    EXPECT_EQ(EnumValues(rec), values) << electrode.as_double();
    EXPECT_EQ(rec["type"]["maxEnumValue"], 6);
    // One reading of the electrode decides both pipe adjustments.
    EXPECT_EQ(dev.Reads(), (std::vector<std::string>{"SUPERVISIONCUSTODYTRANS", "SENSPARAEPD"}));
  }
}

// Codes 0 to 43 are offered. The codes in restricted appear only at level 3, so level 0 begins 1,
// 4, 6, 8, 10. The declared maximum of 138 stays the same at every level.
TEST(ProcSensEntries, NominalDiametersBySmallestSizesAtAdministratorAccess) {
  const std::vector<int> restricted = {0, 2, 3, 5, 7, 9, 32, 37};
  for (const char* name : {"SENSPARANOMINALDIAMETERMM", "SENSPARANOMINALDIAMETERINCH"}) {
    for (int level : {0, 1, 2, 3}) {
      Device dev;
      dev.Set("HMISTATELOCKING", level);
      const json rec = dev.Describe(name);
      std::vector<int> want;
      // Builds the expected list: every code at level 3, otherwise every code not in restricted.
      for (int code = 0; code <= 43; ++code)
        if (level == 3 || std::find(restricted.begin(), restricted.end(), code) == restricted.end())
          want.push_back(code);
      EXPECT_EQ(EnumValues(rec), want) << name << " level " << level;
      EXPECT_EQ(rec["type"]["maxEnumValue"], 138) << name;
    }
  }
  // At level 3 all 44 codes are offered in order, so an enum index equals its code.
  Device dev;
  dev.Set("HMISTATELOCKING", 3);
  const json mm = dev.Describe("SENSPARANOMINALDIAMETERMM")["type"]["enum"];
  const json inch = dev.Describe("SENSPARANOMINALDIAMETERINCH")["type"]["enum"];
  EXPECT_EQ(mm[3]["description"], "|en|DN3.5");
  EXPECT_EQ(inch[12]["description"], "|en|1 1/2");
  // Index 35 carries the same "DN1400" text in both the mm and the inch lists.
  EXPECT_EQ(mm[35]["description"], "|en|DN1400");
  EXPECT_EQ(inch[35]["description"], "|en|DN1400");
}

// The constant unit follows the current value of its selector. Values outside the selector's range
// (84 for volume flow, 2 and -1 for diameter) give an empty string rather than null. A byte-sized
// 10 selects the same unit as a 32-bit one would.
TEST(ProcSensUnit, FollowTheirSelectors) {
  struct Case {
    const char* selector;
    Tagged value;
    const char* name;
    json unit;
  };
  const Case cases[] = {
      {"SYSUNITVOLFLOW", Tagged::I32(0), "PROCPARALOWFLOWCUTONVAL", "|en|cm³/s"},
      {"SYSUNITVOLFLOW", Tagged::Byte(10), "PROCPARALOWFLOWCUTONVAL", "|en|m³/h"},
      {"SYSUNITVOLFLOW", Tagged::I32(83), "PROCPARALOWFLOWCUTONVAL", "|en|imp.bbl/d PETR."},
      {"SYSUNITVOLFLOW", Tagged::I32(84), "PROCPARALOWFLOWCUTONVAL", ""},
      {"SYSUNITNOMINALDIAMETER", Tagged::I32(0), "SENSPARAREALDIAMETER", "|en|mm"},
      {"SYSUNITNOMINALDIAMETER", Tagged::I32(1), "SENSPARAREALDIAMETER", "|en|in"},
      {"SYSUNITNOMINALDIAMETER", Tagged::I32(2), "SENSPARAREALDIAMETER", ""},
      {"SYSUNITNOMINALDIAMETER", Tagged::I32(-1), "SENSPARAREALDIAMETER", ""},
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Set(c.selector, c.value);
    EXPECT_EQ(dev.Describe(c.name)["constantUnit"], c.unit) << c.name << " " << c.value.as_double();
  }
}

// Every record here is a float type, code 0, with equal display and edit formats and class [2].
// Bounds are tagged JSON: whole bounds are encoded as i16, while 0.5 and ±1e21 are f64.
TEST(ProcSensRecords, FloatRangesAndUnits) {
  struct Case {
    const char* name;
    const char* format;
    json min, max, unit;
  };
  // The coefficients and the open-ended maxima use these bounds.
  const json neg = {{"f64", -1e21}}, pos = {{"f64", 1e21}};
  const Case cases[] = {
      {"PROCPARALOWFLOWCUTONVAL", "7.6f", {{"i16", 0}}, pos, "|en|m³/h"},
      {"PROCPARALOWFLOWCUTHYST", "4.0f", {{"i16", 0}}, {{"i16", 100}}, "|en|%"},
      {"PROCPARAEPDEMPTYADJUST", "7.6f", neg, pos, "|en|"},
      {"PROCPARAEPDFULLADJUST", "7.6f", neg, pos, "|en|"},
      {"PROCPARAEPDRESPONSETIME", "7.6f", {{"i16", 1}}, {{"i16", 100}}, "|en|s"},
      {"PROCPARAEPDTIME", "7.6f", {{"i16", 2}}, {{"i16", 10}}, "|en|ms"},
      {"PROCPARAOEDEMPTYADJUST", "7.6f", neg, pos, "|en|"},
      {"PROCPARAOEDFULLADJUST", "7.6f", neg, pos, "|en|"},
      {"SENSPARACALFACTORPOSITIVE", "7.6f", {{"f64", 0.5}}, {{"i16", 2}}, "|en|"},
      {"SENSPARACALFACTORNEGATIVE", "7.6f", {{"f64", 0.5}}, {{"i16", 2}}, "|en|"},
      {"SENSPARAZEROPOINT", "7.6f", {{"i16", -1000}}, {{"i16", 1000}}, "|en|"},
      {"SENSPARAREALDIAMETER", "5.1f", {{"i16", 0}}, pos, "|en|mm"},
      {"SENSPARAMEASURINGPERIOD", "7.6f", {{"i16", 0}}, {{"i16", 1000}}, "|en|ms"},
      {"SENSPARASHOT", "7.6f", {{"i16", 0}}, {{"i16", 500}}, "|en|ms"},
  };
  for (const auto& c : cases) {
    Device dev;
    // Fixing both selectors pins the unit column: volume flow 10 gives m³/h and diameter 0 gives
    // mm.
    dev.Set("SYSUNITVOLFLOW", 10).Set("SYSUNITNOMINALDIAMETER", 0);
    const json rec = dev.Describe(c.name);
    EXPECT_EQ(rec["type"]["code"], 0) << c.name;
    EXPECT_EQ(rec["type"]["displayFormat"], c.format) << c.name;
    EXPECT_EQ(rec["type"]["editFormat"], c.format) << c.name;
    EXPECT_EQ(rec["type"]["min"], c.min) << c.name;
    EXPECT_EQ(rec["type"]["max"], c.max) << c.name;
    EXPECT_EQ(rec["constantUnit"], c.unit) << c.name;
    EXPECT_EQ(rec["class"], json({2})) << c.name;
  }
}

// At level 2 the coefficient is valid but read-only, and its unit is the empty English text.
TEST(ProcSensRecords, CoefficientRecord) {
  Device dev;
  dev.Set("HMISTATELOCKING", 2);
  const json want = {
      {"kind", "variable"},
      {"name", "PROCPARAOEDEMPTYADJUST"},
      {"validity", true},
      {"label", "|en|OED EMPTY VALUE|de|OED-LEERWERT|fr|VALEUR VIDE OED|it|VALORE VUOTO OED"},
      {"help", nullptr},
      {"class", {2}},
      {"handling", {{"read", true}, {"write", false}}},
      {"constantUnit", "|en|"},
      {"actions",
       {{"preEdit", nullptr}, {"postEdit", nullptr}, {"postRead", nullptr}, {"postWrite", nullptr}}},
      {"type",
       {{"code", 0},
        {"scalingFactor", {{"f64", 1}}},
        {"displayFormat", "7.6f"},
        {"editFormat", "7.6f"},
        {"unnamed", 0},
        {"min", {{"f64", -1e21}}},
        {"max", {{"f64", 1e21}}}}},
      {"log", json::array()},
  };
  EXPECT_EQ(dev.Describe("PROCPARAOEDEMPTYADJUST"), want);
  // Describing the record reads the access level once and nothing else; custody transfer is not
  // read for this record.
  EXPECT_EQ(dev.Reads(), Names{"HMISTATELOCKING"});
}

// At level 3 the electrode is writable. It is an enum type (code 4, size 1) with NO and YES
// entries, and editing it triggers give_update_notice.
TEST(ProcSensRecords, ElectrodeRecord) {
  Device dev;
  dev.Set("HMISTATELOCKING", 3);
  const json want = {
      {"kind", "variable"},
      {"name", "SENSPARAEPD"},
      {"validity", true},
      {"label", "|en|EPD ELECTRODE|de|EPD-ELEKTRODE|fr|ELECTRODE EPD|it|ELETTRODO EPD"},
      {"help", nullptr},
      {"class", {2}},
      {"handling", {{"read", true}, {"write", true}}},
      {"constantUnit", nullptr},
      {"actions",
       {{"preEdit", nullptr},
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
  EXPECT_EQ(dev.Describe("SENSPARAEPD"), want);
}

// Of these five, the low flow assignment and the detection mode carry give_update_notice after
// editing; the other three have none.
TEST(ProcSensRecords, PostEditActions) {
  const std::pair<const char*, json> cases[] = {
      {"PROCPARAASSIGNLOWFLOW", {"give_update_notice"}},
      {"PROCPARAEPD", {"give_update_notice"}},
      {"PROCPARAEPDADJ", nullptr},
      {"SENSPARANOMINALDIAMETERMM", nullptr},
      {"PROCPARALOWFLOWCUTONVAL", nullptr},
  };
  for (const auto& [name, post_edit] : cases) {
    Device dev;
    EXPECT_EQ(dev.Describe(name)["actions"]["postEdit"], post_edit) << name;
  }
}

// Labels and entries are display texts: English alone, or English, German,
// French and Italian in that order, at most 16 characters each.
TEST(ProcSensTexts, FitTheDisplay) {
  // Splits a multi-language text into its segments. Each segment must be non-empty, and its size()
  // must be at most 16. size() counts bytes, so a text with multibyte UTF-8 characters such as "³"
  // has fewer than 16 characters available.
  auto check = [](std::string_view text, std::string_view where) {
    std::vector<std::string> langs;
    multitext::ForEachSegment(text, [&](std::string_view lang, std::string_view content) {
      langs.emplace_back(lang);
      EXPECT_LE(content.size(), 16u) << where << ": " << content;
      EXPECT_FALSE(content.empty()) << where;
    });
    // A text is either English alone or exactly English, German, French and Italian, in that
    // order.
    EXPECT_TRUE(langs == Names{"en"} || langs == (Names{"en", "de", "fr", "it"})) << where << ": " << text;
  };
  // Generic over the parameter tables: each row needs a label pointer, a name and a type with
  // entries.
  auto rows = [&](const auto& table) {
    for (const auto& row : table) {
      check(*row.label, row.name);
      // Labels must carry an Italian segment, so only entry texts may be English alone.
      EXPECT_TRUE(multitext::Segment(*row.label, "it").has_value()) << row.name;  // labels are translated
      for (const auto& e : row.type.entries) check(e.text, row.name);
    }
  };
  // Both the process and the sensor parameter tables go through the same checks.
  rows(var::kProcPara);
  rows(var::kSensPara);
}

}  // namespace
}  // namespace kvx::test
