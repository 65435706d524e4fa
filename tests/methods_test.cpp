// Methods: attributes, the routing of an execution to its body, each body's
// runtime operations in order, and the abort protocol. The method runtime
// here is a recording stand-in: it writes every operation into the host's
// journal, between the host calls of the same run, and answers from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/device.h"
#include "fixture.h"
#include "host/core/records.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "model/codes.h"
#include "model/multitext.h"
#include "model/runtime.h"
#include "tests/fake_runtime.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// The operator's and the device's side of a run.
struct Script {
  // The std::less<> comparator lets Value look a variable up by std::string_view without building
  // a std::string; a name missing from the map reads as 0, so an empty Script makes every read
  // return 0.
  std::map<std::string, double, std::less<>> values{};  // current values read by the bodies
  // Status writes this as the first of three bytes and fills the other two with zero, so 16
  // becomes the bytes 0x10, 0, 0.
  std::uint8_t response_code = 0;                       // status byte 0 of SendWithStatus
  // AbortRequested answers true once an operation whose journal line starts
  // with this has run (in any runtime of the run); empty: never.
  std::string abort_after{};
  // ScriptedRun copies this list, so AddAbortMethod during a run grows only that runtime's copy
  // and leaves the Script unchanged for the next run.
  std::vector<std::string> abort_methods{};  // registered before the body starts
};

// A text as the runtime receives it: a multilingual text as its English
// segment and its language codes ("_" for an untagged English first
// segment), a plain text as it is.
std::string Shown(std::string_view text) {
  // Collects one language code per segment, separated by blanks; the English segment's content is
  // picked separately below.
  std::string langs;
  multitext::ForEachSegment(text, [&](std::string_view lang, std::string_view) {
    if (!langs.empty()) langs += ' ';
    // The blank is added only when langs already holds a code, so langs is still empty just for
    // the first segment. That segment is shown as "_" unless the text opens with '|'.
    langs += langs.empty() && !text.starts_with('|') ? std::string("_") : std::string(lang);
  });
  // A single untagged segment is passed through whole. Any other shape becomes the English segment
  // plus the code list; for example, kNote comes out as kNote followed by " [_ fr de kt]".
  if (langs == "_") return std::string(text);
  return std::string(multitext::Pick(text, "en")) + " [" + langs + "]";
}

// An argument as the journal of a run shows it: texts as Shown, the locals
// by name (integer locals with their values), a status array by its size.
std::string Logged(std::string_view text) { return Shown(text); }
// The reference dynamic_cast throws std::bad_cast if the locals are not host::Locals. All arrays
// are listed before all integer locals, so the trim's locals appear as "status disp_string1
// disp_string2 slen1=60 slen2=60".
std::string Logged(const Ptr<MethodLocals>& locals) {
  auto& own = dynamic_cast<host::Locals&>(*locals);
  std::string names;
  for (const auto& [name, array] : own.arrays()) names += (names.empty() ? "" : " ") + name;
  for (const auto& [name, local] : own.longs())
    names += (names.empty() ? "" : " ") + name + "=" + std::to_string(*local);
  return names;
}
// Only the array's content size reaches the journal, not its bytes.
std::int32_t Logged(const Ptr<MethodLocalArray>& status) {
  return static_cast<std::int32_t>(dynamic_cast<host::LocalArray&>(*status).content().size());
}
// Any other argument goes to Journal::Call as it is.
template <class T>
const T& Logged(const T& arg) {
  return arg;
}

// The runtime's answers from a Script; every operation is written into the
// host's journal between the host calls of the same run.
class ScriptedRun : public RuntimeScript {
 public:
  // Keeps references only, so the session, the Script and the run's flag must outlive the runtime.
  // The flag is the one bool in Run, shared by every runtime the provider creates during that run.
  ScriptedRun(host::Session& session, const Script& script, bool& abort_seen)
      : session_(session), script_(script), abort_seen_(abort_seen), abort_methods_(script.abort_methods) {}

  // Every operation goes through here, so the journal line and the abort trigger always come from
  // the same call.
  template <class... Args>
  void Note(std::string_view op, const Args&... args) {
    // The journal's size is taken before the call so the test below can tell whether the call
    // actually added a line.
    host::Journal& journal = session_.journal();
    const std::size_t before = journal.size();
    journal.Call("HostMethodRuntime", op, Logged(args)...);
    // rfind(..., 0) == 0 is a prefix test; for example, abort_after "Acknowledge" matches
    // "HostMethodRuntime.Acknowledge(...)". The size check keeps back() from matching an older
    // line when the journal is suspended or recorded nothing.
    if (!script_.abort_after.empty() && journal.size() > before &&
        journal.lines().back().rfind("HostMethodRuntime." + script_.abort_after, 0) == 0)
      abort_seen_ = true;
  }
  // The flag is only ever set during a run, so once an abort is seen, every later check in that
  // run, in any of its runtimes, answers true.
  Truth AbortRequested() { return ToTruth(abort_seen_); }
  // Builds the sequence afresh on each call from the current list, so methods added through
  // AddAbortMethod earlier in the run are included, in the order they were added.
  Ptr<HostRefSequence> AbortMethods() {
    std::vector<Ptr<HostItemRef>> refs;
    for (const auto& name : abort_methods_)
      refs.push_back(session_.factory().MakeRef(name, ItemKind::Method));
    return std::make_shared<FakeRefSequence>(std::move(refs));
  }
  // Appends without checking for duplicates and always reports success.
  Truth AddAbortMethod(std::string_view method) {
    abort_methods_.emplace_back(method);
    return kTrue;
  }
  // Returns the English segment, which is why the body then writes the plain English text into its
  // display array.
  std::string Dictionary(std::string_view text) { return std::string(multitext::Pick(text, "en")); }
  double Value(std::string_view variable) const {
    auto it = script_.values.find(variable);
    return it == script_.values.end() ? 0 : it->second;
  }
  // The reply's status bytes land in the status array, outside the journal.
  void Status(const Ptr<MethodLocalArray>& status) {
    host::Journal::Suspension quiet(session_.journal());
    status->Value(std::string{static_cast<char>(script_.response_code), '\0', '\0'});
  }

 private:
  // Gives access to the journal, and to the factory used to make method references.
  host::Session& session_;
  const Script& script_;
  // A reference to Run's local flag; see Note and AbortRequested.
  bool& abort_seen_;
  // The runtime's own mutable copy of Script::abort_methods.
  std::vector<std::string> abort_methods_;
};

// The host with the component, and one method run at a time.
class Methods : public ::testing::Test {
 protected:
  // The object number passed to every execution; it shows up as the first argument of
  // GetMethodRuntime in Start.
  static constexpr std::int32_t kObj = 7;

  // gtest builds a new fixture for each test, so each test opens its own session, and journaling
  // is switched on before any run.
  void SetUp() override { session_->journal().Enable(true); }
  host::Session& session() { return *session_; }

  // Runs the method through ExecuteMethodBody; returns the journal of the
  // run without the creation and filling of locals (see LocalsAndDisplay).
  Lines Run(std::string_view name, const Script& script, Truth in_abort = kFalse) {
    host::Session& s = session();
    bool abort_seen = false;
    s.component_model().set_runtime_provider([&](std::int32_t, std::string_view) -> Ptr<HostMethodRuntime> {
      return std::make_shared<FakeRuntime<ScriptedRun>>(s, script, abort_seen);
    });
    // Clearing first means full_ holds only this run's lines.
    s.journal().Clear();
    // in_abort is kFalse unless the caller asks for a run as an abort method.
    s.model().ExecuteMethodBody(s.kernel(), s.component_model(), name, kObj, in_abort);
    s.component_model().set_runtime_provider(nullptr);
    // The unfiltered lines are kept for LocalsAndDisplay, which checks the creation and filling of
    // locals that the filter below drops.
    full_ = s.journal().lines();
    Lines out;
    for (const auto& line : full_) {
      // The "MethodLocal" prefix matches both the MethodLocals and the MethodLocalArray lines.
      // Kernel, component-model and item lines are kept, because the abort cases expect them.
      if (line.starts_with("HostFactory.") || line.starts_with("MethodLocal") ||
          line.starts_with("HostItemRef."))
        continue;
      out.push_back(line);
    }
    return out;
  }

  std::unique_ptr<host::Session> session_ = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  Device device_;  // for records as the host shows them
  Lines full_;     // every journal line of the last run
};

// Expected lines in short form: a runtime operation as "Op(args)", a line of
// another host object with its class ("HostKernel.GetMethod(...)").
Lines Ops(std::initializer_list<Lines> parts) {
  // Lets case tables write runtime operations without their class prefix.
  Lines out;
  for (const auto& part : parts)
    for (const auto& line : part)
      out.push_back(line.find('.') < line.find('(') ? line : "HostMethodRuntime." + line);
  return out;
}

// Every body run starts with these two lines: the runtime is requested for object 7, then
// SecondInterface is called on it.
Lines Start(const std::string& method) {
  return {"HostComponentModel.GetMethodRuntime(7, \"" + method + "\")", "SecondInterface()"};
}

// A single abort check as a body makes it after a step.
const Lines kCheck = {"AbortRequested()"};
// The handling of the helpers, and of the trim.
const Lines kHelperHandling = {"SetAllResponseCodesHandling(0)", "SetStatusHandling(255, 0)",
                               "SetXmtrAllResponseCodesHandling(0)", "SetXmtrStatusHandling(255, 0)"};
// The same four handling calls as kHelperHandling, in the order the trim makes them.
const Lines kTrimHandling = {"SetStatusHandling(255, 0)", "SetAllResponseCodesHandling(0)",
                             "SetXmtrStatusHandling(255, 0)", "SetXmtrAllResponseCodesHandling(0)"};

// Matches Logged's output for the trim's locals, as the journal quotes a string argument.
const std::string kTrimLocals = "\"status disp_string1 disp_string2 slen1=60 slen2=60\"";

// A message of the trim shown through its display array.
Lines TrimShows(const std::string& english) {
  // Each trim message is looked up with its language list, written to the locals, acknowledged in
  // English and followed by a check.
  return {"GetDictionaryString(\"" + english + " [_ fr de kt]\")", "SetLocals(" + kTrimLocals + ")",
          "Acknowledge(\"" + english + "\", 0)", "AbortRequested()"};
}

const std::string kNote = "NOTE-Loop may be returned to automatic control";
const std::string kWarning = "WARN-Loop should be removed from automatic control";

// Assigns the index to varIdx11, then sends the transaction with the given command number.
Lines Transfer(int command, int index) {
  return {"AssignLong(\"varIdx11\", " + std::to_string(index) + ")",
          "SendCommandTransaction(" + std::to_string(command) + ", 1)"};
}

// The trim for one end point: the warning, registration of return_to_normal as an abort method,
// the meter prompt, the end point stored as a float (std::to_string(4) gives "f64:4"), the meter
// value read, and the transfer of index 2927 with command 175.
Lines TrimAt(int end_point) {
  return Ops({TrimShows(kWarning),
              {"AddAbortMethod(\"return_to_normal\")"},
              TrimShows("Connect reference meter"),
              {"AssignFloat(\"CURROUTPADJVAL\", f64:" + std::to_string(end_point) + ")",
               "GetDictionaryString(\"Enter meter value [_ fr de kt]\")", "SetLocals(" + kTrimLocals + ")",
               "GetDeviceVariableValue(\"Enter meter value\", 0, \"CURROUTPADJVAL\")", "AbortRequested()"},
              Transfer(175, 2927),
              kCheck});
}

// The common opening of every trim run, up to the first read of the selection.
Lines TrimUntilSelection() {
  return Ops({Start("TrimmCurrOutp1"), kTrimHandling, Transfer(174, 2927), kCheck});
}
// The number of selection reads differs between the trim's branches; the cases count them.
Lines Selection(int times) {
  Lines out;
  for (int i = 0; i < times; ++i) out.push_back("HostMethodRuntime.GetLongValue(\"CURROUTPADJSEL\")");
  return out;
}

// The notice sends use empty locals, acknowledge the notice, check, transfer with command 175,
// then check again.
Lines SendNotice(const std::string& method, int index) {
  return Ops({Start(method),
              {"SetLocals(\"\")",
               "Acknowledge(\"NOTICE - Sending Parameter to device to update dependencies. [_ de]\", 0)"},
              kCheck,
              Transfer(175, index),
              kCheck});
}

// before_handling goes between Start and the first handling block; the handling is set again after
// the steps.
Lines Helper(const std::string& method, const Lines& before_handling, const Lines& steps) {
  return Ops({Start(method), before_handling, kHelperHandling, steps, kHelperHandling});
}

// One expected run: the method, the Script it runs against and its filtered journal.
struct BodyCase {
  std::string title;
  std::string method;
  Script script;
  Lines expected;
};

TEST_F(Methods, EachBodyRunsItsStepsInOrder) {
  // In the trim cases, a selection of 1 reads the selection twice before the 4 mA trim and once
  // after it. A selection of 2 reads it three times and runs the 20 mA trim. A selection of 3
  // reads it three times and trims nothing. An absent selection reads as 0, reads once, shows the
  // note and reads twice more. In "stored as 16 bits", 0x18001 keeps its low 16 bits, 0x8001,
  // which is -32767 as a signed value.
  const std::vector<BodyCase> cases = {
      {"note",
       "return_to_normal",
       {},
       Ops({Start("return_to_normal"),
            {"GetDictionaryString(\"" + kNote + " [_ fr de kt]\")", "SetLocals(\"disp_string1 slen1=60\")",
             "Acknowledge(\"" + kNote + "\", 0)"},
            kCheck})},
      {"nothing", "give_update_notice", {}, Ops({Start("give_update_notice")})},
      {"send access code", "send_HMIACCESSCODE", {}, SendNotice("send_HMIACCESSCODE", 1646)},
      {"send adjust selection", "send_CURROUTPADJSEL", {}, SendNotice("send_CURROUTPADJSEL", 2926)},
      {"read access code",
       "rd_HMIACCESSCODE",
       {},
       Ops({Start("rd_HMIACCESSCODE"), Transfer(174, 1646), kCheck})},
      {"read access level",
       "rd_HMISTATELOCKING",
       {},
       Ops({Start("rd_HMISTATELOCKING"), Transfer(174, 1648), kCheck})},
      {"read custody transfer",
       "rd_SUPERVISIONCUSTODYTRANS",
       {},
       Ops({Start("rd_SUPERVISIONCUSTODYTRANS"), Transfer(174, 9848), kCheck})},
      {"reset flag",
       "reset_config_change_flag",
       {},
       Ops({Start("reset_config_change_flag"), {"SendCommand(38)"}, kCheck})},
      {"clear flag accepted",
       "__KVX__ResetCCFMethod",
       {},
       Ops({Start("__KVX__ResetCCFMethod"),
            {"SetAllResponseCodesHandling(0)", "SetXmtrAllResponseCodesHandling(0)",
             "SetStatusHandling(255, 0)", "SetXmtrStatusHandling(255, 0)", "SendWithStatus(38, 3)"},
            kCheck})},
      {"clear flag refused",
       "__KVX__ResetCCFMethod",
       {.response_code = 16},
       Ops({Start("__KVX__ResetCCFMethod"),
            {"SetAllResponseCodesHandling(0)", "SetXmtrAllResponseCodesHandling(0)",
             "SetStatusHandling(255, 0)", "SetXmtrStatusHandling(255, 0)", "SendWithStatus(38, 3)"},
            kCheck,
            {"DisplayResponseStatus(38, 16)"},
            kCheck})},
      {"zero", "SetFloatValToZero", {}, Ops({Start("SetFloatValToZero"), {"PutActionFloat(f64:0)"}})},
      {"calibration copied",
       "IsPulseOutpCalibration",
       {.values = {{"HMIPULSEOUTPCALIBRATION", 1}}},
       Helper("IsPulseOutpCalibration", {},
              {"GetLongValue(\"HMIPULSEOUTPCALIBRATION\")", "AssignInteger(\"is_PulseOutpCalibration\", 1)",
               "SaveValues()"})},
      {"stored as 16 bits",
       "IsPulseOutpCalibration",
       {.values = {{"HMIPULSEOUTPCALIBRATION", 0x18001}}},
       Helper("IsPulseOutpCalibration", {},
              {"GetLongValue(\"HMIPULSEOUTPCALIBRATION\")",
               "AssignInteger(\"is_PulseOutpCalibration\", -32767)", "SaveValues()"})},
      {"operation mode copied",
       "IsPulseOpMode",
       {.values = {{"HWBLOCKTABLEENTRY2", 68}, {"PULSEFREQOUTPOPERATIONMODE", 1}}},
       Helper("IsPulseOpMode", {},
              {"GetLongValue(\"HWBLOCKTABLEENTRY2\")", "GetLongValue(\"PULSEFREQOUTPOPERATIONMODE\")",
               "AssignInteger(\"is_PulseOpMode\", 1)", "SaveValues()"})},
      {"operation mode kept without the block",
       "IsPulseOpMode",
       {.values = {{"HWBLOCKTABLEENTRY2", 0}}},
       Helper("IsPulseOpMode", {}, {"GetLongValue(\"HWBLOCKTABLEENTRY2\")"})},
      {"pulse output assigned",
       "IsPulseFreqAssign",
       {.values = {{"HWBLOCKTABLEENTRY2", 68}, {"PULSEFREQOUTPOPERATIONMODE", 0}, {"PULSEOUTPASSIGN", 3}}},
       Helper("IsPulseFreqAssign",
              {"AssignInteger(\"is_PulseAssign\", 0)", "AssignInteger(\"is_FreqAssign\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY2\")", "GetLongValue(\"PULSEFREQOUTPOPERATIONMODE\")",
               "GetLongValue(\"PULSEOUTPASSIGN\")", "AssignInteger(\"is_PulseAssign\", 1)", "SaveValues()"})},
      {"frequency mode ignores the pulse output",
       "IsPulseFreqAssign",
       {.values = {{"HWBLOCKTABLEENTRY2", 68}, {"PULSEFREQOUTPOPERATIONMODE", 1}, {"PULSEOUTPASSIGN", 3}}},
       Helper("IsPulseFreqAssign",
              {"AssignInteger(\"is_PulseAssign\", 0)", "AssignInteger(\"is_FreqAssign\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY2\")", "GetLongValue(\"PULSEFREQOUTPOPERATIONMODE\")",
               "GetLongValue(\"FREQOUTPASSIGN\")", "AssignInteger(\"is_FreqAssign\", 0)", "SaveValues()"})},
      {"other operation mode",
       "IsPulseFreqAssign",
       {.values = {{"HWBLOCKTABLEENTRY2", 68}, {"PULSEFREQOUTPOPERATIONMODE", 2}}},
       Helper("IsPulseFreqAssign",
              {"AssignInteger(\"is_PulseAssign\", 0)", "AssignInteger(\"is_FreqAssign\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY2\")", "GetLongValue(\"PULSEFREQOUTPOPERATIONMODE\")",
               "SaveValues()"})},
      {"no pulse/frequency block",
       "IsPulseFreqAssign",
       {},
       Helper("IsPulseFreqAssign",
              {"AssignInteger(\"is_PulseAssign\", 0)", "AssignInteger(\"is_FreqAssign\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY2\")", "SaveValues()"})},
      {"no status output block",
       "IsRelSymmetry",
       {.values = {{"HWBLOCKTABLEENTRY3", 0}}},
       Helper("IsRelSymmetry", {"AssignInteger(\"is_RelSymmetry\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY3\")", "SaveValues()"})},
      {"status output not on the volume flow",
       "IsRelSymmetry",
       {.values = {{"HWBLOCKTABLEENTRY3", 72}, {"STATERELOUTPASSIGN", 7}}},
       Helper("IsRelSymmetry", {"AssignInteger(\"is_RelSymmetry\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY3\")", "GetLongValue(\"STATERELOUTPASSIGN\")",
               "AssignInteger(\"is_RelSymmetry\", 0)", "SaveValues()"})},
      {"switch points on one side",
       "IsRelSymmetry",
       {.values = {{"HWBLOCKTABLEENTRY3", 72},
                   {"STATERELOUTPASSIGN", 8},
                   {"STATERELOUTPVALON", 0},
                   {"STATERELOUTPVALOFF", -5}}},
       Helper("IsRelSymmetry", {"AssignInteger(\"is_RelSymmetry\", 0)"},
              {"GetLongValue(\"HWBLOCKTABLEENTRY3\")", "GetLongValue(\"STATERELOUTPASSIGN\")",
               "GetFloatValue(\"STATERELOUTPVALON\")", "GetFloatValue(\"STATERELOUTPVALOFF\")",
               "AssignInteger(\"is_RelSymmetry\", 1)", "SaveValues()"})},
      {"trim nothing",
       "TrimmCurrOutp1",
       {},
       Ops({TrimUntilSelection(), Selection(1), TrimShows(kNote), Selection(2)})},
      {"trim at 4 mA",
       "TrimmCurrOutp1",
       {.values = {{"CURROUTPADJSEL", 1}}},
       Ops({TrimUntilSelection(), Selection(2), TrimAt(4), Selection(1)})},
      {"trim at 20 mA",
       "TrimmCurrOutp1",
       {.values = {{"CURROUTPADJSEL", 2}}},
       Ops({TrimUntilSelection(), Selection(3), TrimAt(20)})},
      {"trim of no end point",
       "TrimmCurrOutp1",
       {.values = {{"CURROUTPADJSEL", 3}}},
       Ops({TrimUntilSelection(), Selection(3)})},
  };
  // Every case runs outside an abort; the title names the case that fails.
  for (const auto& c : cases) EXPECT_EQ(Run(c.method, c.script), c.expected) << c.title;
}

// The switch points decide after rounding to single precision: a point too
// small for it counts as zero and fits either side.
TEST_F(Methods, SwitchPointsDecideAsSinglePrecision) {
  struct Case {
    double on, off;
    int symmetric;
  };
  // Each case is on, off and the expected flag. The flag is 1 when both points lie on the same
  // side or one of them is zero, and 0 when they have strictly opposite signs. 1e-50 is below the
  // smallest single-precision value, so it rounds to zero and gives 1 against either -5 or 5.
  // 1e-30 still fits in single precision, so against -5 it gives 0. 1e300 against -1e300 keeps
  // opposite signs and gives 0, while -1e300 against -1 gives 1.
  const Case cases[] = {{0, -5, 1},     {2, -2, 0},         {-2, 2, 0},     {3, 4, 1},
                        {-3, -4, 1},    {0, 0, 1},          {1e-50, -5, 1}, {-1e-50, 5, 1},
                        {1e-30, -5, 0}, {1e300, -1e300, 0}, {-1e300, -1, 1}};
  for (const auto& c : cases) {
    Script script{.values = {{"HWBLOCKTABLEENTRY3", 72},
                             {"STATERELOUTPASSIGN", 8},
                             {"STATERELOUTPVALON", c.on},
                             {"STATERELOUTPVALOFF", c.off}}};
    const Lines ops = Run("IsRelSymmetry", script);
    // Helper ends with SaveValues and four handling lines after the assignment, so the assignment
    // is the sixth line from the end.
    EXPECT_EQ(ops.at(ops.size() - 6),
              "HostMethodRuntime.AssignInteger(\"is_RelSymmetry\", " + std::to_string(c.symmetric) + ")")
        << c.on << " " << c.off;
  }
}

// The header shows trouble for every device-status bit but "configuration
// changed" and for a failed communication; both values are read every time.
TEST_F(Methods, HeaderStatusFollowsDeviceAndCommunicationStatus) {
  struct Case {
    int device_status, communication, header;
  };
  // The header flag is 1 when the device status has any bit other than 0x40 set, or when the
  // communication status is nonzero. For example, 0x40 with 0 gives 0, 0x01 with 0 gives 1, and 0
  // with 3 gives 1.
  const Case cases[] = {{0x40, 0, 0}, {0x01, 0, 1}, {0x80, 0, 1}, {0xFF, 3, 1}, {0, 3, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    Script script{
        .values = {{"device_status", c.device_status}, {"__KVX__LASTCOMMUNICATIONSTATUS", c.communication}}};
    // The header state is first reset to 0 and set to 1 only on trouble. The communication status
    // is read even when the device status has already decided the result.
    Lines expected = Ops({Start("header_status_update"),
                          {"GetIntegerValue(\"device_status\")", "AssignLong(\"header_state\", 0)",
                           "GetIntegerValue(\"__KVX__LASTCOMMUNICATIONSTATUS\")"}});
    if (c.header != 0) expected.push_back("HostMethodRuntime.AssignLong(\"header_state\", 1)");
    // Every case ends by copying the local to header_status and saving.
    const Lines rest = Ops({{"AssignVariable(\"header_status\", \"header_state\")", "SaveValues()"}});
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Run("header_status_update", script), expected) << c.device_status << " " << c.communication;
  }
}

// The locals are created and sized before the runtime is obtained, and each
// text passes through "disp_string1".
TEST_F(Methods, LocalsAndDisplay) {
  // Runs on the unfiltered lines: the 60-character array is created and sized before the runtime
  // is requested, and the locals object is built only after SecondInterface.
  Run("return_to_normal", {});
  const Lines expected = {
      "HostFactory.NewLocalArray()",
      "MethodLocalArray.Size(60)",
      "HostComponentModel.GetMethodRuntime(7, \"return_to_normal\")",
      "HostMethodRuntime.SecondInterface()",
      "HostFactory.NewLocals()",
      "MethodLocals.AddArray(\"disp_string1\", MethodLocalArray)",
      "MethodLocals.AddLong(\"slen1\")",
      "HostMethodRuntime.GetDictionaryString(\"" + kNote + " [_ fr de kt]\")",
      "MethodLocalArray.Value(\"" + kNote + "\")",
      "HostMethodRuntime.SetLocals(\"disp_string1 slen1=60\")",
      "MethodLocalArray.Value()",
      "HostMethodRuntime.Acknowledge(\"" + kNote + "\", 0)",
      "HostMethodRuntime.AbortRequested()",
  };
  // The dictionary result is written into disp_string1, the locals are handed over, and the array
  // is read back before Acknowledge shows the text.
  EXPECT_EQ(full_, expected);

  Run("TrimmCurrOutp1", {});
  // The first 17 lines cover the three arrays (sized 3, 60 and 60), the runtime, the locals, and
  // the first three handling calls.
  const Lines trim_start(full_.begin(), full_.begin() + 17);
  const Lines expected_start = {
      "HostFactory.NewLocalArray()",
      "MethodLocalArray.Size(3)",
      "HostFactory.NewLocalArray()",
      "MethodLocalArray.Size(60)",
      "HostFactory.NewLocalArray()",
      "MethodLocalArray.Size(60)",
      "HostComponentModel.GetMethodRuntime(7, \"TrimmCurrOutp1\")",
      "HostMethodRuntime.SecondInterface()",
      "HostFactory.NewLocals()",
      "MethodLocals.AddArray(\"status\", MethodLocalArray)",
      "MethodLocals.AddArray(\"disp_string1\", MethodLocalArray)",
      "MethodLocals.AddArray(\"disp_string2\", MethodLocalArray)",
      "MethodLocals.AddLong(\"slen1\")",
      "MethodLocals.AddLong(\"slen2\")",
      "HostMethodRuntime.SetStatusHandling(255, 0)",
      "HostMethodRuntime.SetAllResponseCodesHandling(0)",
      "HostMethodRuntime.SetXmtrStatusHandling(255, 0)",
  };
  EXPECT_EQ(trim_start, expected_start);

  Run("__KVX__ResetCCFMethod", {.response_code = 5});
  // The clear-flag body creates only the 3-byte status array, and creates it before the runtime.
  const Lines reset_start(full_.begin(), full_.begin() + 4);
  EXPECT_EQ(reset_start, (Lines{"HostFactory.NewLocalArray()", "MethodLocalArray.Size(3)",
                                "HostComponentModel.GetMethodRuntime(7, \"__KVX__ResetCCFMethod\")",
                                "HostMethodRuntime.SecondInterface()"}));
  // The status bytes are written silently by Status, but the body's read of byte 0 is still
  // recorded.
  EXPECT_NE(std::find(full_.begin(), full_.end(), "MethodLocalArray.Element(0)"), full_.end());
}

// An abort found at a check runs the registered abort methods as abort
// methods, then asks the kernel for each of them, and ends the body.
TEST_F(Methods, AbortRunsAbortMethodsAndEndsTheBody) {
  // Running an abort method means listing the registered names, looking each up through the
  // component model's items, and running its body. The kernel is asked for the method only after
  // that body ends.
  const Lines abort_to_normal = Ops({
      {"AbortMethods()", "HostComponentModel.Items()", "HostItemCollection.Item(return_to_normal)",
       "HostItem.AsMethod()"},
      Start("return_to_normal"),
      {"GetDictionaryString(\"" + kNote + " [_ fr de kt]\")", "SetLocals(\"disp_string1 slen1=60\")",
       "Acknowledge(\"" + kNote + "\", 0)", "AbortRequested()", "HostKernel.GetMethod(return_to_normal)"},
  });
  // Dropping the last three lines removes the transfer's two lines and the final check, so the run
  // stops at the check that follows GetDeviceVariableValue.
  const Lines trim_at_4 = TrimAt(4);
  // When an abort is seen before any AddAbortMethod, AbortMethods returns an empty sequence, so
  // only its own line appears. With several registered methods, each body runs in order before any
  // kernel lookup.
  const std::vector<BodyCase> cases = {
      {"cancelled meter value: the loop note, nothing written",
       "TrimmCurrOutp1",
       {.values = {{"CURROUTPADJSEL", 1}}, .abort_after = "GetDeviceVariableValue"},
       Ops({TrimUntilSelection(), Selection(2), Lines(trim_at_4.begin(), trim_at_4.end() - 3),
            abort_to_normal})},
      {"abort at the first read: nothing shown",
       "TrimmCurrOutp1",
       {.values = {{"CURROUTPADJSEL", 1}}, .abort_after = "SendCommandTransaction"},
       Ops({TrimUntilSelection(), {"AbortMethods()"}})},
      {"abort at the warning: nothing registered yet",
       "TrimmCurrOutp1",
       {.values = {{"CURROUTPADJSEL", 2}}, .abort_after = "Acknowledge"},
       Ops({TrimUntilSelection(), Selection(3), TrimShows(kWarning), {"AbortMethods()"}})},
      {"notice cancelled: nothing sent",
       "send_HMIACCESSCODE",
       {.abort_after = "Acknowledge"},
       Ops({Start("send_HMIACCESSCODE"),
            {"SetLocals(\"\")",
             "Acknowledge(\"NOTICE - Sending Parameter to device to update dependencies. [_ de]\", 0)"},
            kCheck,
            {"AbortMethods()"}})},
      {"send aborted: no response code examined",
       "__KVX__ResetCCFMethod",
       {.response_code = 16, .abort_after = "SendWithStatus"},
       Ops({Start("__KVX__ResetCCFMethod"),
            {"SetAllResponseCodesHandling(0)", "SetXmtrAllResponseCodesHandling(0)",
             "SetStatusHandling(255, 0)", "SetXmtrStatusHandling(255, 0)", "SendWithStatus(38, 3)"},
            kCheck,
            {"AbortMethods()"}})},
      {"several abort methods: each runs, then the kernel is asked for each",
       "rd_HMIACCESSCODE",
       {.abort_after = "SendCommandTransaction", .abort_methods = {"give_update_notice", "return_to_normal"}},
       Ops({Start("rd_HMIACCESSCODE"),
            Transfer(174, 1646),
            kCheck,
            {"AbortMethods()", "HostComponentModel.Items()", "HostItemCollection.Item(give_update_notice)",
             "HostItem.AsMethod()"},
            Start("give_update_notice"),
            {"HostComponentModel.Items()", "HostItemCollection.Item(return_to_normal)",
             "HostItem.AsMethod()"},
            Start("return_to_normal"),
            {"GetDictionaryString(\"" + kNote + " [_ fr de kt]\")", "SetLocals(\"disp_string1 slen1=60\")",
             "Acknowledge(\"" + kNote + "\", 0)", "AbortRequested()",
             "HostKernel.GetMethod(give_update_notice)", "HostKernel.GetMethod(return_to_normal)"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.method, c.script), c.expected) << c.title;
}

// Running as an abort method, a body goes through all its steps whatever the
// runtime asks.
TEST_F(Methods, InAbortRunsEveryStep) {
  // With abort_after "SecondInterface" the flag is set at the very start, so every check would
  // answer true.
  const Script abort_always{.values = {{"CURROUTPADJSEL", 2}},
                            .abort_after = "SecondInterface",
                            .abort_methods = {"return_to_normal"}};
  // Selection 2 sends the trim through its 20 mA branch, which registers an abort method and so
  // has the longest run.
  const Script never{.values = {{"CURROUTPADJSEL", 2}}};
  for (const char* method :
       {"TrimmCurrOutp1", "send_HMIACCESSCODE", "__KVX__ResetCCFMethod", "return_to_normal"}) {
    const Lines undisturbed = Run(method, never);
    // Running as an abort method, the journal matches the undisturbed run exactly: no AbortMethods
    // call is made and no step is skipped.
    EXPECT_EQ(Run(method, abort_always, kTrue), undisturbed) << method;
  }
}

// A missing runtime or a missing abort method fails the execution.
TEST_F(Methods, FailingHostCallEndsTheRun) {
  host::Session& s = session();
  Truth in_abort = kFalse;
  // The session has no runtime provider yet, so the execution fails with HostError.
  EXPECT_THROW(
      s.model().ExecuteMethodBody(s.kernel(), s.component_model(), "rd_HMIACCESSCODE", kObj, in_abort),
      HostError);
  // A provider that returns a null runtime fails the same way.
  s.component_model().set_runtime_provider(
      [](std::int32_t, std::string_view) { return Ptr<HostMethodRuntime>(); });
  EXPECT_THROW(
      s.model().ExecuteMethodBody(s.kernel(), s.component_model(), "rd_HMIACCESSCODE", kObj, in_abort),
      HostError);
  // The abort method's name is not among the component's items, so the lookup during the abort
  // throws out of Run.
  const Script script{.abort_after = "SendCommandTransaction", .abort_methods = {"no_such_method"}};
  EXPECT_THROW(Run("rd_HMIACCESSCODE", script), HostError);
}

TEST_F(Methods, UnknownNameRunsNothing) {
  // Names are matched exactly: a different case, a trailing blank, an empty name and names that
  // are not methods all run nothing.
  for (const char* name :
       {"trimmcurroutp1", "TrimmCurrOutp1 ", "", "__KVX__status_display", "SYSUNITVOLFLOW"}) {
    EXPECT_TRUE(Run(name, {}).empty()) << name;
    // An empty unfiltered journal shows that no locals were created and no runtime was requested.
    EXPECT_TRUE(full_.empty()) << name;
  }
}

struct AttributeCase {
  std::string method;
  json label, help;     // null: not written
  // Compared with the JSON dump of the record's "class" field, so "[8]" means the list [8] and
  // "null" means that no class was written.
  std::string classes;  // the flags set true, as JSON; null: the class flags are not touched
};

TEST_F(Methods, Attributes) {
  const std::string kSend = "SEND_TO_DEVICE11";
  const std::string kRead = "READ_FROM_DEVICE11";
  const std::vector<AttributeCase> cases = {
      {"return_to_normal", "Aborting return to normal", nullptr, "null"},
      {"give_update_notice", "Edit Notice",
       "Note to the operator that this information must be sent before further editing.", "null"},
      {"send_HMIACCESSCODE", kSend, nullptr, "[1]"},
      {"rd_HMIACCESSCODE", kRead, nullptr, "[1]"},
      {"rd_HMISTATELOCKING", kRead, nullptr, "[1]"},
      {"rd_SUPERVISIONCUSTODYTRANS", kRead, nullptr, "[1]"},
      {"SetFloatValToZero", "SetFloatValToZero", nullptr, "[8]"},
      {"IsPulseOutpCalibration", "IsPulseOutpCalibration", nullptr, "[8]"},
      {"IsRelSymmetry", "IsRelSymmetry", nullptr, "[8]"},
      {"IsPulseOpMode", "IsPulseOpMode", nullptr, "[8]"},
      {"IsPulseFreqAssign", "IsPulseFreqAssign", nullptr, "[8]"},
      {"send_CURROUTPADJSEL", kSend, nullptr, "[1]"},
      {"TrimmCurrOutp1", "TrimmCurrOutp1",
       "Digital to Analog Trim- Allows the calibration of a selected Analog Output with an external "
       "reference at "
       "the operating endpoints of the Analog Output.",
       "[8]"},
      {"reset_config_change_flag", "Rst conf chgd flag", nullptr, "[8]"},
      {"__KVX__ResetCCFMethod", "Clear Configuration Changed Flag",
       "Clear the Configuration Changed Flag of the device. It has to be cleared manually.", "[9]"},
      {"header_status_update", "Updates header Status", nullptr, "[0]"},
  };
  for (const auto& c : cases) {
    const json record = device_.Describe(c.method);
    // Keeps null as null and reduces a stored text to its English segment before comparing.
    auto english = [](const json& text) {
      return text.is_null() ? text : json(multitext::Pick(text.get<std::string>(), "en"));
    };
    EXPECT_EQ(english(record["label"]), c.label) << c.method;
    EXPECT_EQ(english(record["help"]), c.help) << c.method;
    EXPECT_EQ(record["class"].dump(), c.classes) << c.method;
    // Every listed record reports a validity of true.
    EXPECT_EQ(record["validity"], true) << c.method;
  }
}

// Languages as stored: "_" for an untagged English first segment.
TEST_F(Methods, TextLanguages) {
  auto langs = [](const json& text) {
    const std::string t = text.get<std::string>();
    std::string out;
    // Uses the same rule as Shown, "_" for an untagged first segment, and also fails on any empty
    // segment. "en" alone means the text opens with '|' and holds one tagged segment.
    multitext::ForEachSegment(t, [&](std::string_view lang, std::string_view content) {
      EXPECT_FALSE(content.empty()) << t;
      out += (out.empty() ? "" : " ") +
             (out.empty() && !t.starts_with('|') ? std::string("_") : std::string(lang));
    });
    return out;
  };
  EXPECT_EQ(langs(device_.Describe("return_to_normal")["label"]), "_ fr de kt");
  EXPECT_EQ(langs(device_.Describe("TrimmCurrOutp1")["help"]), "_ fr de kt");
  EXPECT_EQ(langs(device_.Describe("reset_config_change_flag")["label"]), "en");
  EXPECT_EQ(langs(device_.Describe("__KVX__ResetCCFMethod")["label"]), "en de");
  EXPECT_EQ(langs(device_.Describe("__KVX__ResetCCFMethod")["help"]), "en de");
  EXPECT_EQ(langs(device_.Describe("give_update_notice")["help"]), "_");
  EXPECT_EQ(langs(device_.Describe("IsRelSymmetry")["label"]), "_");
}

// The order of the host calls: help before label for the update notice, no
// class flags for the two methods without one, the default before the flag
// for the others.
TEST_F(Methods, AttributeOrder) {
  auto calls = [this](const char* method) {
    device_.Describe(method);
    Lines out;
    for (const auto& line : device_.Trace()) {
      if (line.starts_with("HostMethod.Validity")) continue;
      // A trace line is cut to its name before '(', except that HostFlagSet lines keep their
      // arguments; validity calls are skipped.
      out.push_back(line.substr(0, line.find('(')) +
                    (line.starts_with("HostFlagSet") ? line.substr(line.find('(')) : ""));
    }
    return out;
  };
  EXPECT_EQ(calls("give_update_notice"), (Lines{"HostMethod.Help", "HostMethod.Label"}));
  EXPECT_EQ(calls("return_to_normal"), (Lines{"HostMethod.Label"}));
  Lines trim = {"HostMethod.Label", "HostMethod.Help", "HostMethod.Class"};
  // The trim first writes 0 to each of flags 0 through 10, then sets flag 8 to -1, the single flag
  // that Attributes sees as "[8]".
  for (int i = 0; i < 11; ++i) trim.push_back("HostFlagSet.Flag(" + std::to_string(i) + ", 0)");
  trim.push_back("HostFlagSet.Flag(8, -1)");
  EXPECT_EQ(calls("TrimmCurrOutp1"), trim);
}

// The frame reports the validity that the record holds; no method changes it.
TEST_F(Methods, ValidityUnchanged) {
  host::Session& s = session();
  for (const char* name : {"give_update_notice", "TrimmCurrOutp1"}) {
    for (bool valid : {true, false}) {
      auto method = std::dynamic_pointer_cast<host::Method>(s.Find(name));
      // Both validities are tried for each method, so a frame that always reported one value would
      // fail.
      method->state().valid = valid;
      Ptr<HostMethod> obj = method;
      // Attributes are computed before validity, so any change they made to the state would show
      // in the result.
      s.model().ComputeMethodAttrs(s.kernel(), s.component_model(), name, obj);
      EXPECT_EQ(s.model().ComputeMethodValidity(s.kernel(), s.component_model(), name, obj), ToTruth(valid))
          << name;
    }
  }
}

}  // namespace
}  // namespace kvx::test
