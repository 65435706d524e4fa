// HART commands: transactions with their data items in wire order, response
// codes, and the items resolved through arrays at every request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "model/multitext.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// One data item in short form: a constant "#254"; a reference by the name of
// its variable ("-" when it has none), then "&mask", " index", " info".
std::string Item(const json& d) {
  if (d["kind"] == 0) return "#" + std::to_string(d["constant"]["i16"].get<int>());
  std::string s = d["ref"].is_null() ? "-" : d["ref"]["name"].get<std::string>();
  if (d["mask"] != 0) s += "&" + std::to_string(d["mask"].get<int>());
  if (d["isIndex"] == true) s += " index";
  if (d["isInfo"] == true) s += " info";
  return s;
}

Names Items(const json& list) {
  Names out;
  for (const auto& d : list) out.push_back(Item(d));
  return out;
}

// The host knows the records of the device-variable collections (the
// reference host's kernel hands out an array's element as the registered
// record, so the collections are computed once here).
Device& WithCollections(Device& dev) {
  for (const char* name : {"off_collection", "volumeflow_collection", "totsum_collection"})
    dev.Describe(name);
  return dev;
}

// The device with every resolved item pointing at a parameter: the current
// output transmits the volume flow, the index variables select a value.
Device& Resolvable(Device& dev) {
  return WithCollections(dev)
      .Set("CURROUTPASSIGN", 1)
      .Set("varIdx11", 2917)
      .Set("varIdx12", 2)
      .Set("varIdx13", 2)
      .Set("varIdx14", 2);
}

const Names kStatus = {"response_code", "device_status"};

Names Reply(Names data) {
  Names out = kStatus;
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

const Names kIdentity =
    Reply({"#254", "manufacturer_id", "device_type", "request_preambles", "universal_revision",
           "transmitter_revision", "software_revision", "hardware_revision&248", "physical_signaling_code&7",
           "device_flags", "device_id"});

Names XmtrStatus() {
  Names out;
  for (int i = 0; i <= 24; ++i) out.push_back("xmtr_specific_status_" + std::to_string(i));
  return Reply(out);
}

// Number, operation and every transaction's request and reply in wire order,
// with masks, qualifiers and constants.
TEST(Commands, TransactionsInWireOrder) {
  struct Transaction {
    int number;
    Names request;
    Names reply;
  };
  struct Case {
    const char* command;
    int number;
    int operation;
    std::vector<Transaction> transactions;
  };
  const Names member_reply =
      Reply({"varIdx11 index info", "varSubIdx info", "dummy_unit info", "CURROUTPSPAN"});
  const Case cases[] = {
      {"read_unique_identifier", 0, 0, {{0, {}, kIdentity}}},
      {"read_pv_current_and_percent_range",
       2,
       0,
       {{0, {}, Reply({"CURROUTPNOMINALCURR", "flow_percent_range"})}}},
      {"write_polling_address", 6, 1, {{0, {"polling_address"}, Reply({"polling_address"})}}},
      {"read_unique_identifier_with_tag", 11, 2, {{0, {"tag"}, kIdentity}}},
      {"read_message", 12, 0, {{0, {}, Reply({"message"})}}},
      {"read_tag_descriptor_date", 13, 0, {{0, {}, Reply({"tag", "descriptor", "date"})}}},
      {"read_pv_output_info",
       15,
       0,
       {{0,
         {},
         Reply({"ALARMSELECTCODEDUMMY", "transfer_function", "dummy_unit info", "UPPERRANGEVALDUMMY",
                "LOWERRANGEVALDUMMY", "CURROUTPTIMECONST", "write_protect", "private_label_distributor"})}}},
      {"read_final_assembly_number", 16, 0, {{0, {}, Reply({"final_assembly_number"})}}},
      {"write_message", 17, 1, {{0, {"message"}, Reply({"message"})}}},
      {"write_tag_descriptor_date",
       18,
       1,
       {{0, {"tag", "descriptor", "date"}, Reply({"tag", "descriptor", "date"})}}},
      {"write_final_assembly_number",
       19,
       1,
       {{0, {"final_assembly_number"}, Reply({"final_assembly_number"})}}},
      {"reset_configuration_change_flag", 38, 2, {{0, {}, kStatus}}},
      {"read_additional_transmitter_status", 48, 0, {{0, {}, XmtrStatus()}}},
      {"read_member_of_array",
       174,
       0,
       {{1, {"varIdx11 index info", "#1"}, member_reply},
        {2,
         {"varIdx12 index info", "#2"},
         Reply({"varIdx12 index info", "varSubIdx info", "dummy_unit info", "HWBLOCKTABLEENTRY2"})},
        {3,
         {"varIdx13 index info", "#3"},
         Reply({"varIdx13 index info", "varSubIdx info", "dummy_unit info", "HWBLOCKTABLEENTRY3"})},
        {4,
         {"varIdx14 index info", "#4"},
         Reply({"varIdx14 index info", "varSubIdx info", "dummy_unit info", "HWBLOCKTABLEENTRY4"})}}},
      {"write_member_of_array",
       175,
       1,
       {{1, {"varIdx11 index info", "#1", "dummy_unit info", "CURROUTPSPAN"}, member_reply}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Device dev;
    const json r = Resolvable(dev).Describe(c.command);
    EXPECT_EQ(r["number"], c.number);
    EXPECT_EQ(r["operation"], c.operation);
    ASSERT_EQ(r["transactions"].size(), c.transactions.size());
    for (std::size_t i = 0; i < c.transactions.size(); ++i) {
      const json& t = r["transactions"][i];
      EXPECT_EQ(t["number"], c.transactions[i].number);
      EXPECT_EQ(Items(t["request"]), c.transactions[i].request);
      EXPECT_EQ(Items(t["reply"]), c.transactions[i].reply);
      // Every reference names a variable; the constants are 16-bit integers.
      for (const char* list : {"request", "reply"}) {
        for (const auto& d : t[list]) {
          if (d["kind"] == 1) {
            EXPECT_EQ(d["ref"]["kind"], 0) << Item(d);
          } else {
            EXPECT_TRUE(d["constant"].contains("i16")) << d.dump();
          }
        }
      }
    }
    EXPECT_EQ(r["log"], json::array());
  }
}

// Response codes in list order with their types; the descriptions are the
// shared texts (code 8 has two), help always empty.
TEST(Commands, ResponseCodes) {
  struct Code {
    int code;
    int type;
    const char* english;
  };
  const Code ok{0, 0, "No specific error"}, invalid{2, 3, "Invalid selection"},
      high{3, 3, "Value was too high"}, low{4, 3, "Value was too low"},
      few{5, 6, "Too few data bytes received"}, specific{6, 6, "Field device specific error"},
      invalid_value{6, 3, "INVALID VALUE SELECTION"}, protect{7, 4, "In write protect mode"},
      update_fail{8, 2, "Update fail"}, in_progress{8, 2, "Update In progress"},
      restricted{16, 4, "Access restricted"};
  struct Case {
    const char* command;
    std::vector<Code> codes;
  };
  const Case cases[] = {
      {"read_unique_identifier", {ok, specific, restricted}},
      {"read_pv_current_and_percent_range", {ok, specific, update_fail, restricted}},
      {"write_polling_address", {ok, invalid, few, specific, protect, restricted}},
      {"read_unique_identifier_with_tag", {ok, few, specific, restricted}},
      {"read_message", {ok, specific, restricted}},
      {"read_tag_descriptor_date", {ok, specific, restricted}},
      {"read_pv_output_info", {ok, specific, restricted}},
      {"read_final_assembly_number", {ok, specific, restricted}},
      {"write_message", {ok, few, specific, protect, restricted}},
      {"write_tag_descriptor_date", {ok, few, specific, protect, restricted}},
      {"write_final_assembly_number", {ok, few, specific, protect, restricted}},
      {"reset_configuration_change_flag", {ok, specific, protect, restricted}},
      {"read_additional_transmitter_status", {ok, specific, in_progress, restricted}},
      {"read_member_of_array", {ok, invalid, few, invalid_value}},
      {"write_member_of_array", {ok, invalid, high, low, few, invalid_value, protect}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Device dev;
    const json codes = Resolvable(dev).Describe(c.command)["responseCodes"];
    ASSERT_EQ(codes.size(), c.codes.size());
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      const json& rc = codes[i];
      const std::string description = rc["description"];
      EXPECT_EQ(rc["code"], c.codes[i].code);
      EXPECT_EQ(rc["type"], c.codes[i].type);
      EXPECT_EQ(rc["help"], "");
      EXPECT_EQ(multitext::Segment(description, "en"), c.codes[i].english);
      // Untagged English, then French, German and kt; the device's own code
      // 6 of the indexed access is English only.
      std::vector<std::string> languages;
      multitext::ForEachSegment(description, [&](auto lang, auto) { languages.emplace_back(lang); });
      const bool english_only = c.codes[i].english == std::string("INVALID VALUE SELECTION");
      EXPECT_EQ(languages, english_only ? Names{"en"} : (Names{"en", "fr", "de", "kt"})) << description;
      EXPECT_TRUE(description.starts_with(c.codes[i].english)) << description;
    }
  }
}

// The element item names the variable that the index variable selects now;
// an index without an element leaves the item without reference and writes
// the message of its source position.
TEST(Commands, ElementsFollowTheIndexVariable) {
  const std::string src = "11\\\\43\\\\0301\\\\bt430301:";
  struct Case {
    const char* command;
    const char* index_variable;
    int value;
    // The element item of each transaction's request (write only) and reply.
    Names elements;
    Names log;
  };
  const Case cases[] = {
      {"read_member_of_array",
       "varIdx11",
       2917,
       {"CURROUTPSPAN", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
       {}},
      {"read_member_of_array",
       "varIdx11",
       618,
       {"MEASVARVOLFLOW", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
       {}},
      {"read_member_of_array",
       "varIdx11",
       10379,
       {"SERVICETSTACTELECTRODE2", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
       {}},
      {"read_member_of_array",
       "varIdx11",
       5,
       {"-", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
       {src + " 640, 27: reference evaluates to Nothing"}},
      // Index 2 belongs to the hardware block table, not to sub-index 1.
      {"read_member_of_array",
       "varIdx11",
       2,
       {"-", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
       {src + " 640, 27: reference evaluates to Nothing"}},
      {"read_member_of_array",
       "varIdx12",
       3,
       {"CURROUTPSPAN", "-", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"},
       {src + " 658, 27: reference evaluates to Nothing"}},
      {"read_member_of_array",
       "varIdx13",
       2917,
       {"CURROUTPSPAN", "HWBLOCKTABLEENTRY2", "-", "HWBLOCKTABLEENTRY4"},
       {src + " 676, 27: reference evaluates to Nothing"}},
      {"read_member_of_array",
       "varIdx14",
       0,
       {"CURROUTPSPAN", "HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "-"},
       {src + " 694, 27: reference evaluates to Nothing"}},
      {"write_member_of_array", "varIdx11", 1646, {"HMIACCESSCODE", "HMIACCESSCODE"}, {}},
      {"write_member_of_array", "varIdx11", 2926, {"CURROUTPADJSEL", "CURROUTPADJSEL"}, {}},
      // The request is resolved before the reply.
      {"write_member_of_array",
       "varIdx11",
       -1,
       {"-", "-"},
       {src + " 718, 27: reference evaluates to Nothing", src + " 727, 27: reference evaluates to Nothing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.index_variable + "=" + std::to_string(c.value));
    Device dev;
    Resolvable(dev).Set(c.index_variable, c.value);
    const json r = dev.Describe(c.command);
    Names elements;
    for (const auto& t : r["transactions"]) {
      if (!t["request"].empty() && t["request"].back()["kind"] == 1 && !t["request"].back()["isInfo"])
        elements.push_back(Item(t["request"].back()));
      elements.push_back(Item(t["reply"].back()));
    }
    EXPECT_EQ(elements, c.elements);
    EXPECT_EQ(r["log"], json(c.log));
  }
}

// An index variable without a value counts as 0, which no parameter has; a
// value of another integer width selects the same element.
TEST(Commands, IndexValueKinds) {
  Device dev;
  Resolvable(dev).Set("varIdx11", Tagged{});
  json r = dev.Describe("read_member_of_array");
  EXPECT_TRUE(r["transactions"][0]["reply"].back()["ref"].is_null());
  EXPECT_EQ(r["log"].size(), 1u);

  dev.Set("varIdx11", Tagged::I16(1648));
  r = dev.Describe("read_member_of_array");
  EXPECT_EQ(r["transactions"][4]["reply"].back()["ref"]["name"], "HMISTATELOCKING");
}

// The element is looked up in its array with the index variable's value read
// between the array and the element look-up.
TEST(Commands, ElementLookUpOrder) {
  Device dev;
  Resolvable(dev).Describe("write_member_of_array");
  Names kernel;
  for (const auto& line : dev.Trace())
    if (line.starts_with("HostKernel.")) kernel.push_back(line);
  ASSERT_EQ(kernel.size(), 6u);
  for (std::size_t i : {0u, 3u}) {
    EXPECT_TRUE(kernel[i].starts_with("HostKernel.GetArray(arrVarParams1SubIdx1")) << kernel[i];
    EXPECT_TRUE(kernel[i + 1].starts_with("HostKernel.GetVariable(varIdx11")) << kernel[i + 1];
    EXPECT_TRUE(kernel[i + 2].starts_with("HostKernel.GetArrayElement(")) << kernel[i + 2];
  }
}

// Command 2 reaches the primary variable through dynamic_variables element 1,
// which follows the current output's assignment; a value without a device
// variable reports each item twice (element, then member), the last wire item
// first.
TEST(Commands, PrimaryVariableThroughDynamicVariables) {
  const std::string src = "00\\\\02\\\\0501\\\\UNIV5: 694,";
  struct Case {
    int assign;
    Names reply;
    Names log;
  };
  const Case cases[] = {
      {0, Reply({"CURROUTPNOMINALCURR", "flow_percent_range"}), {}},
      {1, Reply({"CURROUTPNOMINALCURR", "flow_percent_range"}), {}},
      {2, Reply({"CURROUTPNOMINALCURR", "flow_percent_range"}), {}},
      {7,
       Reply({"-", "-"}),
       {src + "131: reference evaluates to Nothing", src + "131: reference evaluates to Nothing",
        src + " 94: reference evaluates to Nothing", src + " 94: reference evaluates to Nothing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assign);
    Device dev;
    WithCollections(dev).Set("CURROUTPASSIGN", c.assign);
    const json r = dev.Describe("read_pv_current_and_percent_range");
    EXPECT_EQ(Items(r["transactions"][0]["reply"]), c.reply);
    // Only the command's own lines: the host's evaluation of dynamic_variables
    // for its look-ups is no request of the host's and reports nothing.
    EXPECT_EQ(r["log"].get<Names>(), c.log);
  }
}

// The transaction list belongs to the record: a command computed twice holds
// its transactions twice, while its response codes are replaced.
TEST(Commands, RecomputedCommand) {
  Device dev;
  Resolvable(dev);
  dev.Describe("read_member_of_array");
  json r = dev.Describe("read_member_of_array");
  ASSERT_EQ(r["transactions"].size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(r["transactions"][i]["number"], i % 4 + 1);
  EXPECT_EQ(r["transactions"][4], r["transactions"][0]);
  EXPECT_EQ(r["responseCodes"].size(), 4u);

  dev.Describe("read_unique_identifier");
  r = dev.Describe("read_unique_identifier");
  ASSERT_EQ(r["transactions"].size(), 2u);
  EXPECT_EQ(r["transactions"][1]["reply"].size(), 13u);
  EXPECT_EQ(r["responseCodes"].size(), 3u);
}

}  // namespace
}  // namespace kvx::test
