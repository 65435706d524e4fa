// The reference method runtime with the component's own bodies and the
// simulated device: operations in call order, the operator's answers,
// aborts and abort methods, response handling, and what happens to the
// values a body assigns.
#include "host/methods/runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/device.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"

namespace kvx::host {
namespace {

using device::DefaultState;
using device::Device;

// kNote is acknowledged when no trim runs, and again by the abort method return_to_normal after an
// abort. kWarning and kConnect open a trim, in that order.
constexpr std::string_view kNote = "NOTE-Loop may be returned to automatic control";
constexpr std::string_view kWarning = "WARN-Loop should be removed from automatic control";
constexpr std::string_view kConnect = "Connect reference meter";

// Wires one method execution to the simulated device. Members are built in declaration order, each
// over those before it, and destroyed in reverse, so the runner goes first, before the link,
// transport and device it uses.
struct Host {
  // The host's session opens with the unchanged default state, whatever device_changes the
  // constructor later gets.
  std::unique_ptr<Session> session = Session::Open(KVX_COMPONENT_PATH, DefaultState());
  std::unique_ptr<Device> device;
  std::unique_ptr<device::InProcess> transport;
  std::unique_ptr<HartLink> link;
  std::unique_ptr<ScriptedOperator> op;
  std::unique_ptr<MethodRunner> runner;

  // The answers feed the ScriptedOperator in order. device_changes alter only the device's
  // starting values, so host and device can differ from the start. lang selects the texts the
  // runner shows.
  explicit Host(std::vector<std::string> answers = {}, const Values& device_changes = {},
                std::string lang = "en") {
    Values state = DefaultState();
    for (const auto& [name, value] : device_changes) state[name] = value;
    device = std::make_unique<Device>(*session, state);
    transport = std::make_unique<device::InProcess>(*device);
    link = std::make_unique<HartLink>(*session, *transport);
    op = std::make_unique<ScriptedOperator>(std::move(answers));
    runner = std::make_unique<MethodRunner>(*session, *link, *op, std::move(lang));
  }
  MethodRunner::Outcome Run(std::string_view method, std::string_view action_variable = {}) {
    return runner->Run(method, action_variable);
  }
  // Writes the host-side copy only; the device keeps the state the constructor gave it.
  void Set(std::string_view name, const Tagged& value) { session->values()[std::string(name)] = value; }
  // Both look-ups dereference find() unchecked, so the name must exist on that side.
  double HostValue(std::string_view name) { return session->values().find(name)->second.as_double(); }
  double DeviceValue(std::string_view name) { return device->values().find(name)->second.as_double(); }

  std::vector<std::string> Ops() const {
    std::vector<std::string> names;
    for (const auto& o : runner->ops()) names.push_back(o.op);
    return names;
  }
  // Lists every exchange the link made, by command number, answered or not; an exchange without a
  // reply still counts.
  std::vector<std::int32_t> Frames() const {
    std::vector<std::int32_t> commands;
    for (const auto& e : link->exchanges()) commands.push_back(e.command);
    return commands;
  }
  // The texts acknowledged, as the runtime received them.
  std::vector<std::string> Acknowledged() const {
    std::vector<std::string> texts;
    for (const auto& o : runner->ops()) {
      if (o.op == "Acknowledge") texts.push_back(o.args[0].get<std::string>());
    }
    return texts;
  }
  // Returns only the first op of that name; later ones of the same name are not reached.
  const RuntimeOp* Find(std::string_view op) const {
    for (const auto& o : runner->ops()) {
      if (o.op == op) return &o;
    }
    return nullptr;
  }
};

// Selection 1 trims at 4 mA: two acknowledgements, then the prompt, preset with the device's 4 and
// answered with 4.02.
TEST(MethodRuntime, TrimAtFourMilliampereRunsEveryOperationInOrder) {
  Host h({"ok", "ok", "4.02"});
  h.Set("CURROUTPADJSEL", Tagged::Byte(1));
  auto outcome = h.Run("TrimmCurrOutp1");
  EXPECT_FALSE(outcome.aborted);
  // AbortRequested is polled after each send and each operator interaction. AddAbortMethod comes
  // right after the warning is acknowledged, so a cancel at the warning itself runs no abort
  // method.
  const std::vector<std::string> want = {
      "SecondInterface", "SetStatusHandling", "SetAllResponseCodesHandling", "SetXmtrStatusHandling",
      "SetXmtrAllResponseCodesHandling", "AssignLong", "SendCommandTransaction", "AbortRequested",
      "GetLongValue", "GetLongValue",
      // the warning
      "GetDictionaryString", "SetLocals", "Acknowledge", "AbortRequested", "AddAbortMethod",
      // the reference meter
      "GetDictionaryString", "SetLocals", "Acknowledge", "AbortRequested",
      // the prompt, preset with 4
      "AssignFloat", "GetDictionaryString", "SetLocals", "GetDeviceVariableValue", "AbortRequested",
      // the write
      "AssignLong", "SendCommandTransaction", "AbortRequested", "GetLongValue"};
  EXPECT_EQ(h.Ops(), want);
  // Command 174 goes out before the warning; 175 goes out only after the prompt is answered.
  EXPECT_EQ(h.Frames(), (std::vector<std::int32_t>{174, 175}));
  EXPECT_EQ(h.DeviceValue("CURROUTPADJVAL"), 4.02);
  EXPECT_EQ(h.HostValue("CURROUTPADJVAL"), 4.02);  // the device's echo keeps it
  EXPECT_EQ(h.HostValue("varIdx11"), 618);         // an unsaved assignment goes at the end
  const RuntimeOp* prompt = h.Find("GetDeviceVariableValue");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->args, Json::array({"Enter meter value", 0, "CURROUTPADJVAL"}));
  EXPECT_EQ(prompt->answer, "4.02");
  // The shown text adds the variable's current value and unit to the prompt text.
  EXPECT_EQ(prompt->notes.front(), "shown: Enter meter value [CURROUTPADJVAL = 4 mA]");
}

// Each row builds a fresh Host, so no value carries over. The device value stays at 4 unless
// command 175 is sent.
TEST(MethodRuntime, TrimFollowsTheSelectionAndTheOperator) {
  struct Case {
    std::string name;
    int selection;
    std::vector<std::string> answers;
    bool aborted;
    std::vector<std::int32_t> frames;
    std::vector<std::string_view> acknowledged;
    double device_value;  // CURROUTPADJVAL afterwards
  };
  // A ScriptedOperator does not ask again: an out-of-range 30 or an unrecognised confirmation ends
  // the method, and so does running out of answers. Answers match regardless of case and
  // surrounding blanks. ok at the prompt keeps the preset (20 for selection 2). Selection 3 reads
  // 174 and acknowledges nothing.
  const Case cases[] = {
      {"no trim", 0, {"ok"}, false, {174}, {kNote}, 4},
      {"trim at 20 mA", 2, {"ok", "ok", "19.9"}, false, {174, 175}, {kWarning, kConnect}, 19.9},
      {"another selection", 3, {}, false, {174}, {}, 4},
      {"cancel at the prompt", 1, {"ok", "ok", "cancel"}, true, {174}, {kWarning, kConnect, kNote}, 4},
      {"no answer left at the prompt", 1, {"ok", "ok"}, true, {174}, {kWarning, kConnect, kNote}, 4},
      {"cancel at the warning", 1, {"cancel"}, true, {174}, {kWarning}, 4},
      {"a refused answer cancels", 1, {"ok", "ok", "30", "4.5"}, true, {174}, {kWarning, kConnect, kNote}, 4},
      {"answers in any case, blanks around",
       1,
       {" OK", "Ok ", " 4.5 "},
       false,
       {174, 175},
       {kWarning, kConnect},
       4.5},
      {"ok keeps the value shown", 2, {"ok", "ok", "ok"}, false, {174, 175}, {kWarning, kConnect}, 20},
      {"a refused confirmation cancels", 1, {"ok", "maybe"}, true, {174}, {kWarning, kConnect, kNote}, 4},
      {"CANCEL cancels", 1, {"CANCEL"}, true, {174}, {kWarning}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h(c.answers);
    h.Set("CURROUTPADJSEL", Tagged::Byte(static_cast<std::uint8_t>(c.selection)));
    EXPECT_EQ(h.Run("TrimmCurrOutp1").aborted, c.aborted);
    EXPECT_EQ(h.Frames(), c.frames);
    // The rows hold string_views to the constants, so they are copied into strings before
    // comparing.
    EXPECT_EQ(h.Acknowledged(), std::vector<std::string>(c.acknowledged.begin(), c.acknowledged.end()));
    EXPECT_EQ(h.DeviceValue("CURROUTPADJVAL"), c.device_value);
    // What the body assigned and the device did not take is gone.
    EXPECT_EQ(h.HostValue("CURROUTPADJVAL"), c.device_value);
  }
}

// A TerminalOperator reads one line per answer. 30 (above 25) and abc are refused with a reason
// and the prompt is asked again, so the fifth line, 4.5, is written.
TEST(MethodRuntime, RefusedAnswerAtATerminalIsShownAndAskedAgain) {
  Host h;
  std::istringstream in("ok\nok\n30\nabc\n4.5\n");
  std::ostringstream shown;
  TerminalOperator terminal(in, shown);
  // This runner shares the Host's session and link, so the values and frames read through h come
  // from this run.
  MethodRunner runner(*h.session, *h.link, terminal, "en");
  h.Set("CURROUTPADJSEL", Tagged::Byte(1));
  EXPECT_FALSE(runner.Run("TrimmCurrOutp1").aborted);
  const RuntimeOp* prompt = nullptr;
  // The loop does not break, so it keeps the last GetDeviceVariableValue op.
  for (const auto& o : runner.ops()) {
    if (o.op == "GetDeviceVariableValue") prompt = &o;
  }
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->notes, (std::vector<std::string>{"shown: Enter meter value [CURROUTPADJVAL = 4 mA]",
                                                     "refused: 30 is above the maximum 25",
                                                     "refused: 'abc' is no value of this type"}));
  EXPECT_EQ(prompt->answer, "4.5");
  EXPECT_EQ(h.DeviceValue("CURROUTPADJVAL"), 4.5);
  // The prompt says what it expects; the refusals are shown with their reason.
  EXPECT_NE(
      shown.str().find("Enter meter value [CURROUTPADJVAL = 4 mA]\n(a number from 0 to 25 mA; ok keeps 4, "
                       "cancel cancels)\n> "),
      std::string::npos)
      << shown.str();
  EXPECT_NE(shown.str().find("refused: 30 is above the maximum 25\n"), std::string::npos);
}

// With scripted answers a refused answer is not asked again: the method aborts, the registered
// return_to_normal runs, and command 175 is never sent.
TEST(MethodRuntime, ARefusedAnswerGivenInAdvanceAbortsThroughTheAbortMethods) {
  Host h({"ok", "ok", "thirty"});
  h.Set("CURROUTPADJSEL", Tagged::Byte(1));
  auto outcome = h.Run("TrimmCurrOutp1");
  EXPECT_TRUE(outcome.aborted);
  EXPECT_EQ(outcome.abort_methods, std::vector<std::string>{"return_to_normal"});
  EXPECT_NE(outcome.abort_reason.find("the answer 'thirty' to the prompt"), std::string::npos)
      << outcome.abort_reason;
  EXPECT_EQ(h.Acknowledged().back(), kNote);  // return_to_normal ran
  EXPECT_EQ(h.Frames(), std::vector<std::int32_t>{174});
}

// write_protect 1 makes command 38 answer with code 7, a mode error, and device_status 0x80 sets
// the malfunction bit. reset_config_change_flag keeps the default handling and aborts on either.
// __KVX__ResetCCFMethod goes on in both cases.
TEST(MethodRuntime, ResponseAndStatusHandling) {
  struct Case {
    std::string name;
    std::string method;
    Values device;
    bool aborted;
    std::vector<std::int32_t> frames;
    bool response_shown;
  };
  const Case cases[] = {
      {"default handling: a mode error aborts",
       "reset_config_change_flag",
       {{"write_protect", Tagged::Byte(1)}},
       true,
       {38},
       false},
      {"ignored by the method, shown",
       "__KVX__ResetCCFMethod",
       {{"write_protect", Tagged::Byte(1)}},
       false,
       {38},
       true},
      {"success", "__KVX__ResetCCFMethod", {}, false, {38}, false},
      {"default handling: device malfunction aborts",
       "reset_config_change_flag",
       {{"device_status", Tagged::Byte(0x80)}},
       true,
       {38},
       false},
      {"all status bits ignored",
       "__KVX__ResetCCFMethod",
       {{"device_status", Tagged::Byte(0x80)}},
       false,
       {38},
       false},
      {"more status available reads command 48",
       "reset_config_change_flag",
       {{"xmtr_specific_status_3", Tagged::Byte(0x20)}},
       false,
       {38, 48},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h({}, c.device);
    EXPECT_EQ(h.Run(c.method).aborted, c.aborted);
    EXPECT_EQ(h.Frames(), c.frames);
    const RuntimeOp* shown = h.Find("DisplayResponseStatus");
    // DisplayResponseStatus appears only where the method ignored an error code; success and
    // ignored status bits show nothing.
    EXPECT_EQ(shown != nullptr, c.response_shown);
    if (shown) {
      EXPECT_EQ(shown->args, Json::array({38, 7}));
      EXPECT_EQ(shown->notes.front(), "shown: command 38, response code 7: In write protect mode");
    }
  }
}

// SendWithStatus records the reply's three status bytes in its op. The device starts at 0x40 and
// ends at 0.
TEST(MethodRuntime, SendWithStatusStoresTheStatusBytes) {
  Host h({}, {{"device_status", Tagged::Byte(0x40)}});
  h.Run("__KVX__ResetCCFMethod");
  const RuntimeOp* send = h.Find("SendWithStatus");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->status, Json::array({0, 0, 0}));  // the flag is cleared before the reply
  EXPECT_EQ(h.DeviceValue("device_status"), 0);
}

// With device_id 1 the device never answers. The method aborts after a single exchange with an
// empty reply, and 1 is left in __KVX__LASTCOMMUNICATIONSTATUS.
TEST(MethodRuntime, NoReplyAbortsAndIsTheLastCommunicationStatus) {
  Host h;
  h.Set("device_id", Tagged::I32(1));  // the host addresses another device
  EXPECT_TRUE(h.Run("reset_config_change_flag").aborted);
  EXPECT_EQ(h.link->exchanges().size(), 1u);
  EXPECT_TRUE(h.link->exchanges().front().reply.empty());
  EXPECT_EQ(h.HostValue("__KVX__LASTCOMMUNICATIONSTATUS"), 1);
}

// Each block has its own Host. A value the body saves outlives the run; an unsaved one is back at
// its earlier value.
TEST(MethodRuntime, SavedValuesStayUnsavedOnesGo) {
  {
    SCOPED_TRACE("IsPulseOpMode saves");
    Host h;
    h.Set("PULSEFREQOUTPOPERATIONMODE", Tagged::Byte(1));
    h.Run("IsPulseOpMode");
    EXPECT_EQ(h.HostValue("is_PulseOpMode"), 1);
  }
  {
    SCOPED_TRACE("send_CURROUTPADJSEL does not save its index");
    Host h({"ok"});
    h.Set("CURROUTPADJSEL", Tagged::Byte(2));
    h.Run("send_CURROUTPADJSEL");
    EXPECT_EQ(h.DeviceValue("CURROUTPADJSEL"), 2);
    // The device took selection 2, yet the host's varIdx11 still holds 618, its value before the
    // run.
    EXPECT_EQ(h.HostValue("varIdx11"), 618);
  }
  {
    SCOPED_TRACE("header_status_update saves");
    Host h;
    h.Set("device_status", Tagged::Byte(0x01));
    h.Run("header_status_update");
    EXPECT_EQ(h.HostValue("header_state"), 1);
    EXPECT_EQ(h.HostValue("header_status"), 1);
  }
  {
    SCOPED_TRACE("PutActionFloat sets the action's variable and keeps it");
    Host h;
    // The second argument names the variable that runs the method as an action, and PutActionFloat
    // writes that variable.
    h.Run("SetFloatValToZero", "HMIPRIVATECODE");
    EXPECT_EQ(h.HostValue("HMIPRIVATECODE"), 0);
  }
  {
    SCOPED_TRACE("PutActionFloat without an action sets nothing");
    Host h;
    h.Run("SetFloatValToZero");
    // 51 is HMIPRIVATECODE's starting value, left untouched.
    EXPECT_EQ(h.HostValue("HMIPRIVATECODE"), 51);
    EXPECT_EQ(h.Find("PutActionFloat")->notes.front(),
              "no variable runs this method as an action: nothing set");
  }
}

// With the default selection, only the note is acknowledged, here in its German text.
TEST(MethodRuntime, TextsFollowTheLanguage) {
  Host h({"ok"}, {}, "de");
  h.Run("TrimmCurrOutp1");
  EXPECT_EQ(h.Acknowledged(),
            (std::vector<std::string>{"HINWEIS-Regelkreis darf wieder automatisch regeln"}));
  Host plain({"ok"}, {}, "it");  // no Italian text: English
  plain.Run("send_HMIACCESSCODE");
  EXPECT_EQ(plain.Find("Acknowledge")->notes.front(),
            "shown: NOTICE - Sending Parameter to device to update dependencies.");
}

TEST(MethodRuntime, AnAnswerThatConfirmsNothingCancelsAndChangesNothing) {
  Host h({"ok", "maybe"});
  h.Set("CURROUTPADJSEL", Tagged::Byte(1));
  auto outcome = h.Run("TrimmCurrOutp1");
  EXPECT_TRUE(outcome.aborted);
  EXPECT_NE(outcome.abort_reason.find("'maybe'"), std::string::npos) << outcome.abort_reason;
  EXPECT_EQ(h.HostValue("varIdx11"), 618);
}

// GetMethodRuntime refuses an execution number no run has created. Each Run takes the next number,
// 1 then 2, and the journal, once enabled, logs each call as one line.
TEST(MethodRuntime, EveryExecutionHasItsOwnRuntimesAndTheJournalSeesThem) {
  Host h;
  EXPECT_THROW(h.session->component_model().GetMethodRuntime(99, "give_update_notice"), HostError);
  h.session->journal().Enable(true);
  h.Run("give_update_notice");
  h.Run("give_update_notice");
  EXPECT_EQ(h.session->journal().lines(),
            (std::vector<std::string>{"HostComponentModel.GetMethodRuntime(1, \"give_update_notice\")",
                                      "HostMethodRuntime.SecondInterface()",
                                      "HostComponentModel.GetMethodRuntime(2, \"give_update_notice\")",
                                      "HostMethodRuntime.SecondInterface()"}));
  // An unknown method name throws InputError instead of returning an aborted outcome.
  EXPECT_THROW(h.Run("no_such_method"), InputError);
}

TEST(MethodRuntime, AnswersFileLines) {
  std::istringstream in("ok\r\n4.02\n\ncancel");
  // With path "-" the given stream is read: a trailing carriage return is dropped, an empty line
  // stays an empty answer, and a last line without a newline still counts.
  EXPECT_EQ(ReadAnswers("-", in), (std::vector<std::string>{"ok", "4.02", "", "cancel"}));
  std::istringstream none;
  // A path that cannot be read throws InputError.
  EXPECT_THROW(ReadAnswers("/nonexistent/answers.txt", none), InputError);
  std::istringstream latin1("caf\xe9\n");
  // Input that is not valid UTF-8 is refused with InputError.
  EXPECT_THROW(ReadAnswers("-", latin1), InputError);
}

}  // namespace
}  // namespace kvx::host
