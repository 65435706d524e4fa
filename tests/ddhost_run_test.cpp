// ddhost run, edit and read end to end: the real program, the real
// component and the simulated device, run as a separate process; the JSON
// of a method run, the refusals of an edit that send nothing, reads through
// the commands that carry a variable, and the capture file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "hart/bytes.h"
#include "tests/ddhost_process.h"

namespace kvx::ddhost {
namespace {

using test::Ddhost;
using test::Result;
using test::Slurp;
using test::TempDir;

namespace fs = std::filesystem;
using nlohmann::json;

// Collects the "op" name of each entry of doc["ops"] in run order; the tests use it to count the
// ops and to check the order of the last ones.
std::vector<std::string> OpNames(const json& doc) {
  std::vector<std::string> names;
  for (const auto& op : doc["ops"]) names.push_back(op["op"]);
  return names;
}

// True when some op equals `op` key for key. An expected op with no "answer" key has the entry's
// answer dropped first, so it matches with or without one. Any other key must match exactly: an
// entry with a "result" does not match a pattern that lacks it.
bool HasOp(const json& doc, const json& op) {
  for (const auto& o : doc["ops"]) {
    json shown = o;
    if (!op.contains("answer")) shown.erase("answer");
    if (shown == op) return true;
  }
  return false;
}

// Runs the same trim twice, with the answers from a file and with "-" for standard input, and
// expects identical JSON both times.
TEST(DdhostRun, TrimmCurrOutp1WithAnswersFileAsJson) {
  TempDir dir;
  const std::string answers = dir.Write("answers.txt", "ok\nok\n4.02\n");
  for (const bool from_stdin : {false, true}) {
    SCOPED_TRACE(from_stdin ? "answers on standard input" : "answers file");
    // In the file case the input is "", so standard input is an empty file rather than /dev/null.
    Result r = Ddhost({"--set", "CURROUTPADJSEL=1", "run", "TrimmCurrOutp1", "--answers",
                       from_stdin ? "-" : answers, "--json"},
                      from_stdin ? "ok\nok\n4.02\n" : "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["method"], "TrimmCurrOutp1");
    EXPECT_EQ(doc["aborted"], false);
    EXPECT_TRUE(HasOp(doc, {{"op", "AssignLong"}, {"args", {"varIdx11", 2927}}}));
    EXPECT_TRUE(HasOp(doc, {{"op", "SendCommandTransaction"}, {"args", {174, 1}}}));
    EXPECT_TRUE(HasOp(doc, {{"op", "GetLongValue"}, {"args", {"CURROUTPADJSEL"}}, {"result", 1}}));
    EXPECT_TRUE(HasOp(doc, {{"op", "Acknowledge"},
                            {"args", {"WARN-Loop should be removed from automatic control", 0}},
                            {"answer", "ok"}}));
    EXPECT_TRUE(HasOp(doc, {{"op", "GetDeviceVariableValue"},
                            {"args", {"Enter meter value", 0, "CURROUTPADJVAL"}},
                            {"answer", "4.02"}}));
    EXPECT_TRUE(HasOp(
        doc, {{"op", "SetLocals"}, {"args", {"status", "disp_string1", "disp_string2", "slen1", "slen2"}}}));
    // Besides the selected ops above, the total count pins the whole run: one op more or less
    // fails here.
    EXPECT_EQ(OpNames(doc).size(), 28u);
    // Two exchanges in order, command 174 first and then command 175, each request with its reply
    // as hex.
    EXPECT_EQ(doc["frames"], json::parse(R"([
        {"command": 174, "request": "0b6f01", "reply": "00000b6f01fb40800000"},
        {"command": 175, "request": "0b6f01fb4080a3d7", "reply": "00400b6f01fb4080a3d7"}])"));
    // Values lists only what the run changed: the device status and the value entered at the
    // prompt, 4.02.
    EXPECT_EQ(doc["values"],
              json::parse(R"({"device_status": {"u8": 64}, "CURROUTPADJVAL": {"f64": 4.02}})"));
  }
}

// The third answer, "cancel", replies to the meter prompt. The run exits with status 3 and reports
// itself aborted.
TEST(DdhostRun, CancelledPromptRunsTheAbortMethodInPlace) {
  TempDir dir;
  const std::string answers = dir.Write("answers.txt", "ok\nok\ncancel\n");
  Result r = Ddhost({"--set", "CURROUTPADJSEL=2", "run", "TrimmCurrOutp1", "--answers", answers, "--json"});
  ASSERT_EQ(r.status, 3) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["aborted"], true);
  EXPECT_EQ(doc["abortMethods"], json::array({"return_to_normal"}));
  EXPECT_NE(doc["abortReason"].get<std::string>().find("the operator cancelled the prompt"),
            std::string::npos);
  EXPECT_EQ(doc["frames"].size(), 1u);  // the read only, nothing written
  EXPECT_EQ(doc["values"], json::object());
  // After the prompt the abort check finds the abort and the abort method
  // runs with its own runtime; its own abort check ends it, and the trim
  // ends with it.
  const auto names = OpNames(doc);
  // The last nine op names, compared in order.
  const std::vector<std::string> tail(names.end() - 9, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SetLocals", "GetDeviceVariableValue", "AbortRequested",
                                            "AbortMethods", "SecondInterface", "GetDictionaryString",
                                            "SetLocals", "Acknowledge", "AbortRequested"}))
      << r.out;
  EXPECT_TRUE(
      HasOp(doc, {{"op", "Acknowledge"}, {"args", {"NOTE-Loop may be returned to automatic control", 0}}}));
}

// Without --json the transcript goes to standard output for people. The single answer "ok" comes
// on standard input without --answers.
TEST(DdhostRun, TranscriptForPeople) {
  Result r = Ddhost({"--set", "CURROUTPADJSEL=0", "run", "TrimmCurrOutp1"}, "ok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find(
          "  SendCommandTransaction(174, 1)\n"
          "    command 174 (read_member_of_array) transaction 1: response code 0 \"No specific error\", "
          "device status 0x00\n"
          "    read CURROUTPADJVAL = 4\n"
          "    frame 174: > 0b6f01  < 00000b6f01fb40800000\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    shown: NOTE-Loop may be returned to automatic control\n    answer: ok\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("aborted: no\nvalues changed: none\n"), std::string::npos) << r.out;
  // The message went to the operator's terminal (standard error here).
  EXPECT_NE(
      r.err.find("NOTE-Loop may be returned to automatic control\n(ok to confirm, cancel to cancel)\n> "),
      std::string::npos)
      << r.err;
}

// Each refusal must exit 1 and print nothing on standard output. Standard error must hold one line
// that starts "ddhost: ". No capture file may be created, which shows that no frame went out.
TEST(DdhostEdit, RefusalsExitOneAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string part;
  };
  const Case cases[] = {
      {{"edit", "HMILCDCONTRAST=5"}, "'HMILCDCONTRAST': 5 is below the minimum 10: nothing sent"},
      {{"edit", "HMILCDCONTRAST=101.5"}, "is above the maximum 100"},
      // One step of the single-precision float past each limit (2^-17 above
      // 100, 2^-20 below 10): the range is closed, with no slack.
      {{"edit", "HMILCDCONTRAST=100.00000762939453"}, "is above the maximum 100: nothing sent"},
      {{"edit", "HMILCDCONTRAST=9.999999046325684"}, "is below the minimum 10: nothing sent"},
      {{"edit", "CURROUTPSPAN=3"}, "'CURROUTPSPAN': 3 is not one of the entries (2, 5, 7, 9): nothing sent"},
      {{"edit", "CURROUTPSPAN=\"x\""}, "is not a number"},
      {{"edit", "HMISTATELOCKING=2"}, "'HMISTATELOCKING' is read only: nothing sent"},
      {{"edit", "CURROUTPADJSEL=1"},
       "'CURROUTPADJSEL' is not valid in the current configuration: nothing sent"},
      {{"edit", "tag=\"TOO LONG TAG\""}, "longer than 8 characters"},
      {{"edit", "ALARMSELECTCODEDUMMY=0"}, "no command of the device writes 'ALARMSELECTCODEDUMMY'"},
      {{"edit", "NOSUCH=1"}, "unknown variable 'NOSUCH'"},
      {{"edit", "root_menu=1"}, "'root_menu' is a menu, not a variable"},
      {{"edit", "HMILCDCONTRAST"}, "edit needs NAME=VALUE"},
      {{"edit", "HMILCDCONTRAST=fifty"}, "malformed value 'fifty'"},
      {{"edit", "HMILCDCONTRAST="}, "the empty value cannot be written"},
  };
  // Each case gets its own scratch folder, so a capture file left by an earlier case cannot affect
  // this check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    const fs::path pcap = dir.path() / "frames.pcap";
    std::vector<std::string> args = {"--pcap", pcap.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Ddhost(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err;
    // The first newline is the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(pcap));
  }
}

// The limits themselves are inside the range: each is written as given.
TEST(DdhostEdit, TheLimitsThemselvesAreWritten) {
  // Each assignment with the number its written value must equal exactly.
  const std::pair<const char*, double> cases[] = {
      {"HMILCDCONTRAST=100", 100.0},
      {"HMILCDCONTRAST=10", 10.0},
  };
  // Reads the variable name back from the document, then the first member of its tagged value, for
  // example {"f64": 100}, as a double.
  for (const auto& [assignment, value] : cases) {
    SCOPED_TRACE(assignment);
    Result r = Ddhost({"edit", assignment, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["written"], true);
    const std::string name = doc["variable"];
    const json& written = doc["values"][name];
    // Guards begin() on an empty object.
    ASSERT_FALSE(written.empty()) << doc["values"];
    EXPECT_EQ(written.begin()->get<double>(), value);
  }
}

// A plain edit runs no method: "method" is null, "ops" is empty and one command 175 exchange
// carries the write.
TEST(DdhostEdit, WritesThroughTheIndexedAccessAsJson) {
  Result r = Ddhost({"edit", "HMILCDCONTRAST=60", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["method"], nullptr);
  EXPECT_EQ(doc["variable"], "HMILCDCONTRAST");
  EXPECT_EQ(doc["aborted"], false);
  EXPECT_EQ(doc["written"], true);
  EXPECT_EQ(doc["ops"], json::array());
  EXPECT_EQ(doc["frames"], json::parse(R"([{"command": 175, "request": "066701fb42700000",
                                            "reply": "0040066701fb42700000"}])"));
  EXPECT_EQ(doc["values"], json::parse(R"({"device_status": {"u8": 64}, "HMILCDCONTRAST": {"f64": 60}})"));
}

// The state file makes the simulated service code 4711, so this edit is accepted. The "ok" on
// standard input answers the one prompt of its actions.
TEST(DdhostEdit, AccessCodeRunsItsActionsAndTheRefreshes) {
  TempDir dir;
  const std::string state = dir.Write("state.json", R"({"sim_service_code": 4711})");
  Result r = Ddhost({"--state", state, "edit", "HMIACCESSCODE=4711", "--answers", "-", "--json"}, "ok\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  // The first argument of each "begin" op names an action that started, in start order.
  std::vector<std::string> begun;
  for (const auto& op : doc["ops"]) {
    if (op["op"] == "begin") begun.push_back(op["args"][0]);
  }
  // The post-edit actions in list order, then the post-read action of
  // device_status after each of the nine refreshing reads.
  std::vector<std::string> want = {"send_HMIACCESSCODE", "rd_HMISTATELOCKING", "rd_HMIACCESSCODE",
                                   "rd_SUPERVISIONCUSTODYTRANS"};
  // Nine copies, one after each refreshing read.
  want.insert(want.end(), 9, "header_status_update");
  EXPECT_EQ(begun, want);
  // Fourteen frames in all, written as 4 + 1 + 9; the nine match the nine refreshing reads counted
  // above.
  EXPECT_EQ(doc["frames"].size(), 4u + 1u + 9u);
  EXPECT_EQ(doc["values"], json::parse(R"({"HMIACCESSCODE": {"f64": 4711}, "HMISTATELOCKING": {"u8": 2}})"));
}

// The state file sets the span to 9 and the tag. Each read prints one "NAME = text" line in the
// order of the arguments, with enumerations as their labels and units appended.
TEST(DdhostRead, BlockParametersAndHartItems) {
  TempDir dir;
  const std::string state = dir.Write("state.json", R"({"CURROUTPSPAN": 9, "tag": "FT-202"})");
  Result r = Ddhost({"--state", state, "read", "CURROUTPSPAN", "tag", "HWBLOCKTABLEENTRY3", "MEASVARVOLFLOW",
                     "date", "HMIPRIVATECODE"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "CURROUTPSPAN = 4-20mA HART US\n"
            "tag = FT-202\n"
            "HWBLOCKTABLEENTRY3 = 72\n"
            "MEASVARVOLFLOW = 12.500000 m³/h\n"
            "date = 2024-03-15\n"
            "HMIPRIVATECODE = 0\n");  // the post-read action hides the code
  // With --lang de the label must not be the English text.
  Result de = Ddhost({"--lang", "de", "read", "CURROUTPFAILSAFEMODE"});
  EXPECT_EQ(de.out.rfind("CURROUTPFAILSAFEMODE = ", 0), 0u);
  EXPECT_EQ(de.out.find("MIN. CURRENT"), std::string::npos) << de.out;
  // Read refusals also exit 1, with the reason on standard error.
  for (const auto& [name, part] : std::vector<std::pair<std::string, std::string>>{
           {"dummy_unit", "no command of the device reads 'dummy_unit'"},
           {"root_menu", "'root_menu' is a menu, not a variable"}}) {
    Result bad = Ddhost({"read", name});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(part), std::string::npos) << bad.err;
  }
}

// Reads two variables with --pcap and walks the capture file record by record.
TEST(DdhostRead, CaptureFileHoldsEachFramePair) {
  TempDir dir;
  const fs::path pcap = dir.path() / "frames.pcap";
  Result r = Ddhost({"--pcap", pcap.string(), "read", "CURROUTPSPAN", "tag"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = Slurp(pcap);
  // Clamps both ends to the file size, so a short file gives a shorter hex string instead of a
  // read past its end.
  auto hex = [&](std::size_t at, std::size_t n) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    return hart::Hex(std::span(bytes + std::min(at, file.size()), bytes + std::min(at + n, file.size())));
  };
  // The global header of kPcapHeader bytes, compared whole.
  EXPECT_EQ(hex(0, 24), "d4c3b2a1020004000000000000000000ffff000065000000");
  // The upload's frames come first; the read's two exchanges, two records
  // each, last.
  std::vector<std::size_t> records;
  // Each record is a 16-byte record header followed by its captured bytes. The captured length is
  // little-endian in header bytes 8 and 9, so a length of 48 moves the next record 64 bytes on.
  // The walk stops when fewer than 16 bytes are left.
  for (std::size_t at = 24; at + 16 <= file.size();) {
    records.push_back(at);
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(file[at + 8])) |
                        static_cast<std::size_t>(static_cast<unsigned char>(file[at + 9])) << 8;
    at += 16 + length;
  }
  ASSERT_GT(records.size(), 4u);
  // Each exchange writes a request record and a reply record, so the count is even.
  EXPECT_EQ(records.size() % 2, 0u);
  // The read's first record: a 48-byte request to port 5094 carrying command 174.
  const std::size_t at = records[records.size() - 4];
  // The captured length and the original length, each 48 as four little-endian bytes.
  EXPECT_EQ(hex(at + 8, 8), "3000000030000000");
  // Four bytes at offset 20 of the packet, taken as they stand.
  EXPECT_EQ(hex(at + 16 + 20, 4), "c00013e6");
  EXPECT_EQ(hex(at + 16 + 36, 12), "8291430012d4ae030b650154");
  // The upload starts with command 0.
  EXPECT_EQ(hex(records[0] + 16 + 42, 1), "00");
}

}  // namespace
}  // namespace kvx::ddhost
