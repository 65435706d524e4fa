// HART identity and status variables and the HART code tables: fixed
// attributes, entries copied from the code tables at request time, status
// classes of the bit entries, and the multilingual texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"
#include "variables/hart.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

std::vector<int> Masks(const json& record) {
  std::vector<int> masks;
  for (const auto& e : record["type"]["bitEnum"]) masks.push_back(e["mask"].get<int>());
  return masks;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

std::string English(const json& text) {
  return std::string(multitext::Segment(text.get<std::string>(), "en").value_or("<none>"));
}

// The languages of a text in order; a tagged English segment shows as "|en|".
std::vector<std::string> Languages(std::string_view text) {
  std::vector<std::string> langs;
  const bool tagged_english = text.starts_with("|en|");
  multitext::ForEachSegment(text, [&](std::string_view lang, std::string_view) {
    langs.push_back(lang == "en" && tagged_english ? "|en|" : std::string(lang));
  });
  return langs;
}

const Names kHartLanguages = {"en", "fr", "de", "kt"};
const Names kEnglishOnly = {"|en|"};
const Names kUntaggedOnly = {"en"};

std::string StatusByte(int n) { return "xmtr_specific_status_" + std::to_string(n); }

const char* kNoActions = R"({"preEdit": null, "postEdit": null, "postRead": null, "postWrite": null})";

// One record of each kind, exact; label and help are checked on their own
// below, so they are left out here. flag_assignment: a code table, no
// label, no help, no handling step, entry helps kept; flow_percent_range: a
// float with a fixed unit and its own formats, no range;
// final_assembly_number: displays with the default format but edits with
// its own, the maximum needs 32 bits; polling_address: write access without
// read access; device_flags: bits copied from the code table carry no
// status class at all; xmtr_specific_status_22: 0x40 ahead of 0x80, only
// 2ND MODULE NO APP. is state without correctable.
TEST(Hart, FullRecords) {
  for (const char* name :
       {"flag_assignment", "flow_percent_range", "final_assembly_number", "polling_address",
        "request_preambles", "tag", "date", "device_type", "device_flags", "xmtr_specific_status_22"}) {
    Device dev;
    const json r = dev.Record(name);
    EXPECT_EQ(r["actions"], json::parse(kNoActions)) << name;
    ExpectGoldenRecord(r, name, {"label", "help"});
  }
}

// The device status: status classes only on 0x10 to 0x80, an output class
// only on 0x01 to 0x08 (whose status class is there but empty), and the
// header status update after each read.
TEST(Hart, DeviceStatus) {
  Device dev;
  const json r = dev.Record("device_status");
  EXPECT_EQ(r["type"]["maxBitMask"], 128);
  EXPECT_EQ(Actions(r, "postRead"), Names{"header_status_update"});
  EXPECT_EQ(r["actions"]["preEdit"], nullptr);
  EXPECT_EQ(r["actions"]["postEdit"], nullptr);
  EXPECT_EQ(r["actions"]["postWrite"], nullptr);
  const json want = json::parse(R"([
    {"flags": [], "outputClasses": [{"kind": 0, "manual": false, "bad": true}]},
    {"flags": [], "outputClasses": [{"kind": 0, "manual": false, "bad": true}]},
    {"flags": [], "outputClasses": [{"kind": 2, "manual": false, "bad": true}]},
    {"flags": [], "outputClasses": [{"kind": 2, "manual": true, "bad": false}]},
    {"flags": [13], "outputClasses": []},
    {"flags": [5], "outputClasses": []},
    {"flags": [5, 15], "outputClasses": []},
    {"flags": [13], "outputClasses": []}])");
  json got = json::array();
  for (const auto& e : r["type"]["bitEnum"]) got.push_back(e["statusClass"]);
  EXPECT_EQ(got, want);
  EXPECT_EQ(Masks(r), (std::vector<int>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}));
  for (const auto& e : r["type"]["bitEnum"]) EXPECT_EQ(e["help"], "") << e["mask"];
  EXPECT_EQ(English(r["type"]["bitEnum"][0]["description"]),
            "Process applied to the primary variable is outside the operating limits of the field device");
  EXPECT_EQ(English(r["type"]["bitEnum"][7]["description"]),
            "Field device has malfunctioned due to a hardware error or failure");
}

// Handling and class flags of every variable; each is valid and none writes
// its validity or reads another variable to decide an attribute.
TEST(Hart, HandlingClassAndValidity) {
  struct Case {
    std::string name;
    json handling;
    json cls;
  };
  const json ro = {{"read", true}, {"write", false}};
  const json wo = {{"read", false}, {"write", true}};
  std::vector<Case> cases = {
      {"company_identification_code", nullptr, {12}},
      {"write_protect_code", nullptr, {12}},
      {"flag_assignment", nullptr, {12}},
      {"physical_signaling_codes", nullptr, {12}},
      {"transfer_function", ro, {4}},
      {"flow_percent_range", nullptr, {2, 9}},
      {"response_code", nullptr, {7, 10}},
      {"comm_status", nullptr, {7, 9, 10}},
      {"device_status", ro, {7, 9, 10}},
      {"manufacturer_id", ro, {7}},
      {"device_type", ro, {7}},
      {"request_preambles", ro, {7}},
      {"universal_revision", ro, {7}},
      {"transmitter_revision", ro, {7}},
      {"software_revision", ro, {8}},
      {"hardware_revision", ro, {8}},
      {"physical_signaling_code", ro, {8}},
      {"device_flags", ro, {7}},
      {"device_id", ro, {7}},
      {"polling_address", wo, {7}},
      {"tag", nullptr, {8}},
      {"message", nullptr, {8}},
      {"descriptor", nullptr, {8}},
      {"date", nullptr, {8}},
      {"write_protect", ro, {8}},
      {"private_label_distributor", ro, {8}},
      {"final_assembly_number", nullptr, {8}},
  };
  for (int n = 0; n <= 24; ++n) cases.push_back({StatusByte(n), ro, {8, 9, 10}});
  ASSERT_EQ(cases.size(), var::kHart.size());
  const Names copying = {"physical_signaling_code", "device_flags", "write_protect",
                         "private_label_distributor"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(var::kHart[i].name, c.name) << "registration order";
    Device dev;
    EXPECT_TRUE(dev.Valid(c.name)) << c.name;
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["handling"], c.handling) << c.name;
    EXPECT_EQ(r["class"], c.cls) << c.name;
    EXPECT_EQ(r["validity"], true) << c.name;
    for (const auto& line : dev.Trace())
      EXPECT_FALSE(line.starts_with("HostVariable.Validity")) << c.name << ": " << line;
    if (std::find(copying.begin(), copying.end(), c.name) == copying.end()) {
      EXPECT_EQ(dev.Reads(), Names{}) << c.name;
    }
  }
}

// Class flags are set in the listed order after the default step.
TEST(Hart, ClassFlagOrder) {
  struct Case {
    const char* name;
    Names flags;
  };
  const Case cases[] = {
      {"flow_percent_range", {"HostFlagSet.Flag(9, -1)", "HostFlagSet.Flag(2, -1)"}},
      {"xmtr_specific_status_3",
       {"HostFlagSet.Flag(8, -1)", "HostFlagSet.Flag(10, -1)", "HostFlagSet.Flag(9, -1)"}},
      {"comm_status", {"HostFlagSet.Flag(7, -1)", "HostFlagSet.Flag(9, -1)", "HostFlagSet.Flag(10, -1)"}},
  };
  for (const auto& c : cases) {
    Device dev;
    dev.Describe(c.name);
    Names set;
    for (const auto& line : dev.Trace())
      if (line.starts_with("HostFlagSet.Flag(") && line.ends_with(", -1)")) set.push_back(line);
    EXPECT_EQ(set, c.flags) << c.name;
  }
}

// Status class flags of a bit are set in the listed order, which the record
// alone (an ascending list) does not show.
TEST(Hart, StatusClassFlagOrder) {
  Device dev;
  dev.Describe("xmtr_specific_status_9");
  Names flags;
  for (const auto& line : dev.Trace())
    if (line.starts_with("HostStatusClass.Flag(")) flags.push_back(line.substr(21, line.find(',') - 21));
  // 0x80, 0x40 hardware; 0x20, 0x10, 0x08 state, process, correctable;
  // 0x04 process, state; 0x02, 0x01 state, correctable.
  EXPECT_EQ(flags,
            (Names{"0", "0", "7", "2", "9", "7", "2", "9", "7", "2", "9", "2", "7", "7", "9", "7", "9"}));
}

TEST(Hart, Enumerations) {
  struct Case {
    const char* name;
    int max_enum;
    std::vector<int> values;
  };
  auto company = Range(1, 113);
  company.insert(company.end(), {250, 251, 252, 253});
  auto distributors = Range(1, 74);
  distributors.insert(distributors.end(), {100, 250, 251, 252, 253});
  const Case cases[] = {
      {"company_identification_code", 253, company},
      {"write_protect_code", 253, {0, 1, 250, 251, 252, 253}},
      {"flag_assignment", 4, {1, 2, 4}},
      {"physical_signaling_codes", 6, {0, 1, 2, 3, 6}},
      {"transfer_function", 253, {0, 1, 253}},
      {"response_code", 0, {0}},
      {"manufacturer_id", 17, {17}},
      {"device_type", 67, {67}},
      {"physical_signaling_code", 2, {0, 1, 2}},
      {"write_protect", 253, {0, 1, 250, 251, 252, 253}},
      {"private_label_distributor", 253, distributors},
  };
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["type"]["code"], 4) << c.name;
    EXPECT_EQ(r["type"]["size"], 1) << c.name;
    EXPECT_EQ(r["type"]["maxEnumValue"], c.max_enum) << c.name;
    EXPECT_EQ(EnumValues(r), c.values) << c.name;
  }
}

// The copying variables read their code table anew for every value and take
// its description, never its help; values the code table has but the list
// does not name (RS-232, Spcl, manufacturers 75 to 113) stay out.
TEST(Hart, CopiedEntriesComeFromTheCodeTable) {
  struct Case {
    const char* name;
    const char* table;
    std::size_t count;
  };
  const Case cases[] = {
      {"physical_signaling_code", "physical_signaling_codes", 3},
      {"write_protect", "write_protect_code", 6},
      {"private_label_distributor", "company_identification_code", 79},
      {"device_flags", "flag_assignment", 3},
  };
  for (const auto& c : cases) {
    Device dev;
    json table_texts = json::object();
    const json table = dev.Record(c.table);
    for (const auto& e : table["type"]["enum"])
      table_texts[std::to_string(e["value"].get<int>())] = e["description"];
    const json r = dev.Record(c.name);
    EXPECT_EQ(dev.Reads(), Names(c.count, c.table)) << c.name;
    const bool bits = r["type"]["code"] == 5;
    const json& entries = bits ? r["type"]["bitEnum"] : r["type"]["enum"];
    ASSERT_EQ(entries.size(), c.count) << c.name;
    for (const auto& e : entries) {
      const int value = (bits ? e["mask"] : e["value"]).get<int>();
      EXPECT_EQ(e["description"], table_texts[std::to_string(value)]) << c.name << " " << value;
      EXPECT_EQ(e["help"], "") << c.name << " " << value;
    }
  }
  // The source entries that do carry helps.
  Device dev;
  const json table = dev.Record("write_protect_code");
  EXPECT_EQ(English(table["type"]["enum"][0]["help"]), "Not Write Protected");
  EXPECT_EQ(English(table["type"]["enum"][1]["help"]), "Write Protected");
  const auto distributors = EnumValues(dev.Record("private_label_distributor"));
  for (int absent : {75, 80, 99, 101, 113})
    EXPECT_EQ(std::count(distributors.begin(), distributors.end(), absent), 0) << absent;
}

// The manufacturer table is built from the code list shipped with the
// sources: every line's company name, then the four reserved codes.
TEST(Hart, CompanyTableMatchesTheManufacturerList) {
  std::ifstream in(std::string(KVX_SOURCE_DIR) + "/data/hart-manufacturer-codes.tsv");
  ASSERT_TRUE(in) << "manufacturer list";
  std::string line;
  std::getline(in, line);
  json want = json::array();
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    want.push_back(
        {{"value", std::stoi(line.substr(0, tab))}, {"description", line.substr(tab + 1)}, {"help", ""}});
  }
  ASSERT_EQ(want.size(), 113u);
  Device dev;
  json entries = dev.Record("company_identification_code")["type"]["enum"];
  ASSERT_EQ(entries.size(), 117u);
  const json reserved(entries.end() - 4, entries.end());
  entries.erase(entries.end() - 4, entries.end());
  EXPECT_EQ(entries, want);
  EXPECT_EQ(entries[16]["description"], "Brantell");
  EXPECT_EQ(entries[26]["description"], "Leeds & Northrup");
  Names english;
  for (const auto& e : reserved) {
    english.push_back(English(e["description"]));
    EXPECT_EQ(Languages(e["description"].get<std::string>()), kHartLanguages) << e["value"];
    EXPECT_EQ(e["help"], "") << e["value"];
  }
  EXPECT_EQ(english, (Names{"Not used", "None", "Unknown", "Spcl"}));
}

TEST(Hart, BitEnumerations) {
  struct Case {
    std::string name;
    int max_mask;
    std::vector<int> masks;
  };
  const std::vector<int> all = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  std::vector<Case> cases = {
      {"comm_status", 64, {0x02, 0x08, 0x10, 0x20, 0x40}},
      {"device_status", 128, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
      {"device_flags", 4, {0x01, 0x02, 0x04}},
  };
  for (int n = 0; n <= 24; ++n) {
    std::vector<int> masks = all;
    if (n == 12) masks = {0x80, 0x40, 0x20, 0x10, 0x02, 0x01};
    if (n == 22) masks = {0x40, 0x80, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    if (n == 24) masks = {0x10, 0x08, 0x04, 0x02, 0x01};
    cases.push_back({StatusByte(n), 128, masks});
  }
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(c.name);
    EXPECT_EQ(r["type"]["code"], 5) << c.name;
    EXPECT_EQ(r["type"]["size"], 1) << c.name;
    EXPECT_EQ(r["type"]["maxBitMask"], c.max_mask) << c.name;
    EXPECT_EQ(Masks(r), c.masks) << c.name;
  }
}

// Bits with the same text are entries of their own; status classes of the
// mixed bytes.
TEST(Hart, StatusBits) {
  struct Case {
    int byte, mask;
    const char* text;
    json flags;
  };
  const Case cases[] = {
      {0, 0x80, "|en|COM HW-ROM/RAM", {0}},
      {0, 0x40, "|en|COM SW-EEPROM", {1}},
      {3, 0x80, "|en|SAVE K-MEM", {7}},
      {4, 0x20, "|en|COMMUNIC I/O", {0}},
      {4, 0x10, "|en|COMMUNIC I/O", {0}},
      {5, 0x80, "|en|STACK CURR 1", {7, 9}},
      {9, 0x20, "|en|CARR.TEMP.LIM", {2, 7, 9}},
      {9, 0x04, "|en|FLUIDTEMP. LIM", {2, 7}},
      {10, 0x08, "|en|AMP.FAULT", {0}},
      {10, 0x04, "|en|AMP.FAULT", {0}},
      {10, 0x02, "|en|AMP.FAULT", {0}},
      {11, 0x20, "|en|EPD FULL?EMPTY", {7, 9}},
      {11, 0x04, "|en|EPD ADJ. NOT OK", {6, 9}},
      {13, 0x10, "|en|BATCH RUNNING", {7, 9}},
      {13, 0x04, "|en|BATCH RUNNING", {7, 9}},
      {18, 0x80, "|en|SIM.MEASUR.CH2", {1, 7}},
      {19, 0x04, "|en|FLUID INHOM.", {2}},
      {20, 0x20, "|en|ZERO ADJ.NOT OK", {6, 9}},
      {23, 0x08, "|en|DEVIATION CROSS CORR. COEFFICIENT CH1", {6, 9}},
      {24, 0x10, "|en|DEVIATION AVERAGE SOUND VELOCITY", {6, 9}},
  };
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(StatusByte(c.byte));
    const auto& bits = r["type"]["bitEnum"];
    const auto it =
        std::find_if(bits.begin(), bits.end(), [&](const json& e) { return e["mask"] == c.mask; });
    ASSERT_NE(it, bits.end()) << c.byte << "/" << c.mask;
    EXPECT_EQ((*it)["description"], c.text) << c.byte << "/" << c.mask;
    EXPECT_EQ((*it)["help"], "") << c.byte << "/" << c.mask;
    EXPECT_EQ((*it)["statusClass"], (json{{"flags", c.flags}, {"outputClasses", json::array()}}))
        << c.byte << "/" << c.mask;
  }
  Device dev;
  const json comm = dev.Record("comm_status");
  for (const auto& e : comm["type"]["bitEnum"])
    EXPECT_EQ(e["statusClass"], json::parse(R"({"flags": [0, 9], "outputClasses": []})")) << e["mask"];
}

// English labels; the code tables, the response code and the
// communication status have none.
TEST(Hart, Labels) {
  struct Case {
    std::string name;
    json label;  // the English segment, or null when never set
  };
  std::vector<Case> cases = {
      {"company_identification_code", nullptr},
      {"write_protect_code", nullptr},
      {"flag_assignment", nullptr},
      {"physical_signaling_codes", nullptr},
      {"transfer_function", "Xfer fnctn"},
      {"flow_percent_range", "PV % rnge"},
      {"response_code", nullptr},
      {"comm_status", nullptr},
      {"device_status", "Device status"},
      {"manufacturer_id", "Manufacturer"},
      {"device_type", "Model"},
      {"request_preambles", "Num req preams"},
      {"universal_revision", "Universal rev"},
      {"transmitter_revision", "Fld dev rev"},
      {"software_revision", "Software rev"},
      {"hardware_revision", "Hardware rev"},
      {"physical_signaling_code", "Physicl signl code"},
      {"device_flags", "Dev flags"},
      {"device_id", "Dev id"},
      {"polling_address", "Poll addr"},
      {"tag", "Tag"},
      {"message", "Message"},
      {"descriptor", "Descriptor"},
      {"date", "Date"},
      {"write_protect", "Write protect"},
      {"private_label_distributor", "Distributor"},
      {"final_assembly_number", "Final asmbly num"},
  };
  for (int n = 0; n <= 24; ++n) cases.push_back({StatusByte(n), "STATUS " + std::to_string(n)});
  for (const auto& c : cases) {
    Device dev;
    const json r = dev.Record(c.name);
    if (c.label.is_null()) {
      EXPECT_EQ(r["label"], nullptr) << c.name;
      for (const auto& line : dev.Trace()) EXPECT_FALSE(line.starts_with("HostVariable.Label")) << c.name;
    } else {
      ASSERT_TRUE(r["label"].is_string()) << c.name;
      EXPECT_EQ(English(r["label"]), c.label) << c.name;
    }
  }
  Device dev;
  EXPECT_EQ(dev.Record("xmtr_specific_status_0")["label"], "|en|STATUS 0");
  EXPECT_EQ(dev.Record("device_status")["label"], "Device status|de|Gerätestatus");
}

// Help texts: present where the description gives one, in the four
// languages; the status bytes number themselves 1 to 6, then 15 to 25.
TEST(Hart, HelpTexts) {
  const Names without_help = {"company_identification_code", "write_protect_code", "flag_assignment",
                              "physical_signaling_codes"};
  for (const auto& d : var::kHart) {
    Device dev;
    const json r = dev.Record(d.name);
    const std::string name(d.name);
    const bool none = std::find(without_help.begin(), without_help.end(), name) != without_help.end() ||
                      (name.starts_with("xmtr_specific_status_") && std::stoi(name.substr(21)) >= 17);
    if (none) {
      EXPECT_EQ(r["help"], nullptr) << name;
      continue;
    }
    ASSERT_TRUE(r["help"].is_string()) << name;
    EXPECT_EQ(Languages(r["help"].get<std::string>()), kHartLanguages) << name;
  }
  const int bytes[] = {1, 2, 3, 4, 5, 6, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  for (int n = 0; n <= 16; ++n) {
    Device dev;
    const auto help = dev.Record(StatusByte(n))["help"].get<std::string>();
    const std::string number = std::to_string(bytes[n]);
    EXPECT_EQ(English(help), "Field Device Specific Status Byte " + number +
                                 "- Data that has Field Device status information relating to: failures / "
                                 "warnings / status of process's.")
        << n;
    for (const char* lang : {"fr", "de", "kt"})
      EXPECT_NE(multitext::Segment(help, lang)->find(" " + number + "- "), std::string_view::npos)
          << n << " " << lang;
  }
  struct Full {
    const char* name;
    const char* english;
  };
  const Full full[] = {
      {"polling_address",
       "Polling Address- Address used by the Host to identify a Field Device, and changeable by the User to "
       "control: the Multidrop Mode for Analog Output 1), and the Analog Output Fixed Mode of Analog Output "
       "1)."},
      {"physical_signaling_code",
       "Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer that has "
       "been "
       "implemented in the hardware that is responsible for the HART Communication port."},
      {"hardware_revision",
       "Hardware Revision- Revision that corresponds to the electronics hardware of the Field Device."},
  };
  for (const auto& f : full) {
    Device dev;
    EXPECT_EQ(English(dev.Record(f.name)["help"]), f.english) << f.name;
  }
}

// Every text of the HART items: untagged English, then French, German and
// kt; the status bytes' labels and bits and the model entry are tagged
// English alone; company names read the same in every language.
TEST(Hart, TextLanguages) {
  for (const auto& d : var::kHart) {
    Device dev;
    const json r = dev.Record(d.name);
    const std::string name(d.name);
    const bool status_byte = name.starts_with("xmtr_specific_status_");
    if (r["label"].is_string()) {
      const Names want = status_byte               ? kEnglishOnly
                         : name == "device_status" ? Names{"en", "de"}
                                                   : kHartLanguages;
      EXPECT_EQ(Languages(r["label"].get<std::string>()), want) << name << " label";
    }
    for (const auto& e : r["type"].value("enum", json::array())) {
      const int value = e["value"].get<int>();
      const bool company = (name == "company_identification_code" || name == "private_label_distributor" ||
                            name == "manufacturer_id") &&
                           value <= 113;
      const Names want = company ? kUntaggedOnly : name == "device_type" ? kEnglishOnly : kHartLanguages;
      EXPECT_EQ(Languages(e["description"].get<std::string>()), want) << name << " " << value;
      if (!e["help"].get<std::string>().empty()) {
        EXPECT_EQ(Languages(e["help"].get<std::string>()), kHartLanguages) << name << " " << value << " help";
      }
    }
    for (const auto& e : r["type"].value("bitEnum", json::array()))
      EXPECT_EQ(Languages(e["description"].get<std::string>()), status_byte ? kEnglishOnly : kHartLanguages)
          << name << " " << e["mask"];
  }
}

}  // namespace
}  // namespace kvx::test
