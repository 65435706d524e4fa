/*
 * Implements the host interface that a method body calls during one run. Each call is noted to the
 * journal and added to the runner's list of operations, together with its notes, the operator's
 * answers and the exchanges it caused. Prompts go to the runner's operator and loop while a
 * refused answer may be asked again. A cancel or a final refusal requests an abort, and the
 * execution keeps only the first reason. Sends go through the link and are described, then judged
 * by the response policy under the handling the body has set, which may read additional status.
 */
#include <cmath>
#include <limits>

#include "hart/bytes.h"
#include "hart/frame.h"
#include "host/core/display_text.h"
#include "host/core/input.h"
#include "host/core/multitext.h"
#include "host/core/values.h"
#include "host/link/value_check.h"
#include "host/methods/response_policy.h"
#include "host/methods/runtime.h"

namespace kvx::host {

namespace {

// Whitespace off both ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An answer with the blanks around it removed and ASCII letters in lower
// case, for the words ok and cancel.
std::string Word(std::string_view answer) {
  // Only spaces and tabs are trimmed and only A to Z are lowered, so "  OK\t" becomes "ok" while
  // every other character stays as it is.
  std::string w(Trim(answer));
  for (char& c : w) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return w;
}

// A missing answer counts as cancel, as does the word cancel in any letter case.
bool IsCancel(const std::optional<std::string>& answer) { return !answer || Word(*answer) == "cancel"; }

constexpr std::string_view kConfirmOrCancel = "ok to confirm, cancel to cancel";

// A value read for a body: the number of a numeric value, 0 otherwise.
double NumberOrZero(const Tagged& v) {
  // Bools are read through as_double like numbers. Text and every other kind read as 0.
  return v.is_number() || v.kind() == TagKind::Bool ? v.as_double() : 0.0;
}

template <class Int>
Int Saturate(double v) {
  // NaN gives 0, and values at or past either end of the range clamp to that end, e.g. 40000.0 as
  // int16_t gives 32767. Inside the range the cast cuts the fraction toward zero, so -2.7 gives
  // -2.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// The runtime's second host interface: requested by every body, never
// called.
class RuntimeServices final : public HostObject, public Record {
 public:
  explicit RuntimeServices(JournalPtr j) : Record(std::move(j), "HostMethodRuntimeServices") {}
};

class RefSequence final : public HostRefSequence, public Record {
 public:
  // A fixed list of method references handed to the body. Each call is noted to the journal.
  RefSequence(JournalPtr j, std::vector<Ptr<ItemRef>> refs)
      : Record(std::move(j), "HostRefSequence"), refs_(std::move(refs)) {}
  std::int32_t Count() override {
    Note("Count");
    return static_cast<std::int32_t>(refs_.size());
  }
  Ptr<HostItemRef> Item(std::int32_t position) override {
    Note("Item", position);
    // Valid positions run from 0 to Count() minus one. With two references, position 2 or -1
    // throws kErrInvalidArg.
    if (position < 0 || position >= static_cast<std::int32_t>(refs_.size())) {
      throw HostError(
          kErrInvalidArg, "HostRefSequence.Item",
          "position " + std::to_string(position) + " outside 0 to " + std::to_string(refs_.size()));
    }
    return refs_[static_cast<std::size_t>(position)];
  }

 private:
  std::vector<Ptr<ItemRef>> refs_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The runtime of one GetMethodRuntime call: the host interface
// (HostMethodRuntime) a method body calls

class MethodRuntime final : public HostMethodRuntime, public Record {
 public:
  // The runner and the execution are held by reference, so both must outlive this runtime.
  MethodRuntime(MethodRunner& runner, MethodRunner::Execution& execution, bool top)
      : Record(runner.session().factory().journal(), "HostMethodRuntime"),
        runner_(runner),
        execution_(execution),
        top_(top) {}

  Ptr<HostObject> SecondInterface() override {
    Note("SecondInterface");
    Begin("SecondInterface");
    // The services object is made on the first request, and the same one is returned after that.
    if (!services_) services_ = std::make_shared<RuntimeServices>(journal());
    return services_;
  }

  Truth AbortRequested() override {
    Note("AbortRequested");
    Begin("AbortRequested").result = abort_;
    // The result is recorded first. Only the top-level runtime marks the execution aborted, and
    // only when the body asks while an abort is pending.
    if (abort_ && top_) execution_.aborted = true;
    return ToTruth(abort_);
  }

  Ptr<HostRefSequence> AbortMethods() override {
    Note("AbortMethods");
    Json names = Json::array();
    std::vector<Ptr<ItemRef>> refs;
    // Each stored name becomes a new method reference from the session factory. The names also go
    // into the operation's result.
    for (const auto& name : abort_methods_) {
      refs.push_back(runner_.session().factory().MakeRef(name, ItemKind::Method));
      names.push_back(name);
    }
    Begin("AbortMethods").result = std::move(names);
    return std::make_shared<RefSequence>(journal(), std::move(refs));
  }

  Truth AddAbortMethod(std::string_view method) override {
    Note("AddAbortMethod", method);
    Begin("AddAbortMethod", {method});
    // Names the component model does not know as methods are refused with false. A name added
    // twice is kept twice.
    if (!runner_.session().component_model().items()->Find(method, ItemKind::Method)) return kFalse;
    abort_methods_.emplace_back(method);
    return kTrue;
  }

  // These four calls only change the handling that Judge applies to later sends. Device handling
  // starts from DefaultDeviceHandling, and transmitter handling starts from its default value.
  void SetAllResponseCodesHandling(std::int32_t action) override {
    Note("SetAllResponseCodesHandling", action);
    Begin("SetAllResponseCodesHandling", {action});
    device_handling_.all_codes = action;
  }
  void SetStatusHandling(std::int32_t mask, std::int32_t action) override {
    Note("SetStatusHandling", mask, action);
    Begin("SetStatusHandling", {mask, action});
    device_handling_.SetBits(mask, action);
  }
  void SetXmtrAllResponseCodesHandling(std::int32_t action) override {
    Note("SetXmtrAllResponseCodesHandling", action);
    Begin("SetXmtrAllResponseCodesHandling", {action});
    xmtr_handling_.all_codes = action;
  }
  void SetXmtrStatusHandling(std::int32_t mask, std::int32_t action) override {
    Note("SetXmtrStatusHandling", mask, action);
    Begin("SetXmtrStatusHandling", {mask, action});
    xmtr_handling_.SetBits(mask, action);
  }

  std::int32_t Acknowledge(std::string_view text, std::int32_t variables) override {
    Note("Acknowledge", text, variables);
    // Begin returns a reference into the list of operations. It is turned into an index at once
    // because later calls can move the list.
    const std::size_t at = Index(Begin("Acknowledge", {text, variables}));
    const std::string shown = ReadableText(text, runner_.lang());
    runner_.ops_[at].notes.push_back("shown: " + shown);
    runner_.operator_.Asking({});
    for (;;) {
      auto answer = runner_.operator_.Answer(shown, kConfirmOrCancel);
      // Every answer is recorded, and a missing one is recorded as "cancel". A retry overwrites
      // the answer before it.
      runner_.ops_[at].answer = answer ? *answer : std::string("cancel");
      if (IsCancel(answer)) {
        RequestAbort("the operator cancelled the message \"" + shown + "\"");
        return 1;
      }
      const std::string word = Word(*answer);
      // A blank answer confirms just like ok. The result is 0 when confirmed and 1 after an abort
      // is requested.
      if (word == "ok" || word.empty()) return 0;
      const std::string reason =
          QuoteInput(*answer) + " does not confirm the message (" + std::string(kConfirmOrCancel) + ")";
      // Refused notes the reason, and the loop asks again while the operator accepts. Otherwise
      // the method is aborted.
      if (Refused(at, reason)) continue;
      RequestAbort("the answer " + QuoteInput(*answer) + " to the message \"" + shown + "\" was refused");
      return 1;
    }
  }

  std::string GetDictionaryString(std::string_view text) override {
    Note("GetDictionaryString", text);
    std::string picked = PickLanguage(text, runner_.lang());
    Begin("GetDictionaryString", {text}).result = picked;
    return picked;
  }

  std::int32_t GetDeviceVariableValue(std::string_view prompt, std::int32_t variables,
                                      std::string_view variable) override {
    Note("GetDeviceVariableValue", prompt, variables, variable);
    const std::size_t at = Index(Begin("GetDeviceVariableValue", {prompt, variables, variable}));
    // The current value is read once. It is shown in the prompt and kept when the operator answers
    // ok.
    const Tagged current = runner_.Value(variable, "GetDeviceVariableValue");
    auto& descriptions = runner_.link().descriptions();
    const WireType wire = descriptions.TypeOf(variable);
    Ptr<Variable> record = descriptions.VariableRecord(variable);
    // The prompt becomes the readable prompt text followed by "[name = value unit]", and the unit
    // is added only when it reads as non-empty text.
    std::string shown =
        ReadableText(prompt, runner_.lang()) + " [" + std::string(variable) + " = " + ShowValue(current);
    if (record->state().constant_unit) {
      const std::string unit = ReadableText(*record->state().constant_unit, runner_.lang());
      if (!unit.empty()) shown += " " + unit;
    }
    shown += "]";
    runner_.ops_[at].notes.push_back("shown: " + shown);
    const std::string expects =
        Expectation(*record, wire, runner_.lang()) + "; ok keeps " + ShowValue(current) + ", cancel cancels";
    runner_.operator_.Asking(variable);
    for (;;) {
      auto answer = runner_.operator_.Answer(shown, expects);
      runner_.ops_[at].answer = answer ? *answer : std::string("cancel");
      if (IsCancel(answer)) {
        RequestAbort("the operator cancelled the prompt \"" + shown + "\"");
        return 1;
      }
      std::optional<Tagged> value =
          Word(*answer) == "ok" ? std::optional<Tagged>(current) : ParseAnswer(*record, wire, Trim(*answer));
      CheckedValue checked =
          value ? CheckValue(*record, wire, *value)
                : CheckedValue{std::nullopt, QuoteInput(*answer) + " is no value of this type"};
      if (!checked.value) {
        if (Refused(at, checked.refusal)) continue;
        RequestAbort("the answer " + QuoteInput(*answer) + " to the prompt \"" + shown +
                     "\" was refused: " + checked.refusal);
        return 1;
      }
      // Only a value that passed the check is assigned, and the result is 0.
      runner_.Assign(execution_, variable, *checked.value, "GetDeviceVariableValue");
      return 0;
    }
  }

  void DisplayResponseStatus(std::int32_t command, std::uint8_t response_code) override {
    Note("DisplayResponseStatus", command, static_cast<std::int32_t>(response_code));
    // By index: working out the text may run what adds operations.
    const std::size_t at = Index(Begin("DisplayResponseStatus", {command, response_code}));
    // The text starts as the bare code number. The description is added only when the command is
    // known by name and has a description for this code.
    std::string text = "response code " + std::to_string(response_code);
    auto& descriptions = runner_.link().descriptions();
    if (auto name = descriptions.CommandName(command)) {
      auto record = descriptions.CommandRecord(*name);
      if (auto rc = Descriptions::FindResponseCode(*record, response_code); rc && rc->state().description)
        text += ": " + ReadableText(*rc->state().description, runner_.lang());
    }
    // Nothing is sent here. The text only goes into the operation's notes.
    Op(at).notes.push_back("shown: command " + std::to_string(command) + ", " + text);
  }

  void SetLocals(const Ptr<MethodLocals>& locals) override {
    Note("SetLocals", locals);
    // The names of the local arrays, then those of the longs, become the operation's arguments.
    // Nothing else about the locals is recorded here.
    auto own = Own<Locals>(locals, false, "HostMethodRuntime.SetLocals");
    Json names = Json::array();
    for (const auto& [name, array] : own->arrays()) names.push_back(name);
    for (const auto& [name, local] : own->longs()) names.push_back(name);
    Begin("SetLocals", std::move(names));
  }

  std::int32_t GetLongValue(std::string_view variable) override {
    Note("GetLongValue", variable);
    // The value is read as a number and then clamped, e.g. 3.0e9 gives 2147483647 and a text value
    // gives 0.
    const auto v = Saturate<std::int32_t>(NumberOrZero(runner_.Value(variable, "GetLongValue")));
    Begin("GetLongValue", {variable}).result = v;
    return v;
  }
  std::int16_t GetIntegerValue(std::string_view variable) override {
    Note("GetIntegerValue", variable);
    const auto v = Saturate<std::int16_t>(NumberOrZero(runner_.Value(variable, "GetIntegerValue")));
    Begin("GetIntegerValue", {variable}).result = v;
    return v;
  }
  double GetFloatValue(std::string_view variable) override {
    Note("GetFloatValue", variable);
    // Floats are not clamped. A non-number still reads as 0.
    const double v = NumberOrZero(runner_.Value(variable, "GetFloatValue"));
    Begin("GetFloatValue", {variable}).result = v;
    return v;
  }

  Truth AssignLong(std::string_view variable, std::int32_t value) override {
    Note("AssignLong", variable, value);
    Begin("AssignLong", {variable, value});
    // The runner does the assignment and any actions it runs. These calls return true whenever
    // Assign returns without throwing.
    runner_.Assign(execution_, variable, Tagged::I32(value), "AssignLong");
    return kTrue;
  }
  Truth AssignInteger(std::string_view variable, std::int16_t value) override {
    Note("AssignInteger", variable, static_cast<std::int32_t>(value));
    Begin("AssignInteger", {variable, value});
    runner_.Assign(execution_, variable, Tagged::I16(value), "AssignInteger");
    return kTrue;
  }
  Truth AssignFloat(std::string_view variable, double value) override {
    Note("AssignFloat", variable, Tagged::F64(value));
    Begin("AssignFloat", {variable, value});
    runner_.Assign(execution_, variable, Tagged::F64(value), "AssignFloat");
    return kTrue;
  }
  Truth AssignVariable(std::string_view destination, std::string_view source) override {
    Note("AssignVariable", destination, source);
    Begin("AssignVariable", {destination, source});
    // The source is read before the destination is assigned.
    runner_.Assign(execution_, destination, runner_.Value(source, "AssignVariable"), "AssignVariable");
    return kTrue;
  }

  Truth PutActionFloat(double value) override {
    Note("PutActionFloat", Tagged::F64(value));
    const std::size_t at = Index(Begin("PutActionFloat", {value}));
    const std::string target = execution_.action_variable;
    // Without an action variable nothing is assigned, the operation is noted and false is
    // returned.
    if (target.empty()) {
      Op(at).notes.push_back("no variable runs this method as an action: nothing set");
      return kFalse;
    }
    runner_.Assign(execution_, target, Tagged::F64(value), "PutActionFloat");
    execution_.unsaved.erase(target);  // the action's value is kept at once
    return kTrue;
  }

  std::int32_t SaveValues() override {
    Note("SaveValues");
    Begin("SaveValues");
    // After this call, none of the values assigned so far are listed as unsaved. The result is
    // always 0.
    execution_.unsaved.clear();
    return 0;
  }

  std::int32_t SendCommand(std::int32_t command) override {
    Note("SendCommand", command);
    const std::size_t at = Index(Begin("SendCommand", {command}));
    // All three send calls share Send. Only SendWithStatus passes an array for Send to fill.
    return Send(at, command, std::nullopt, nullptr);
  }
  std::int32_t SendCommandTransaction(std::int32_t command, std::int32_t transaction) override {
    Note("SendCommandTransaction", command, transaction);
    const std::size_t at = Index(Begin("SendCommandTransaction", {command, transaction}));
    return Send(at, command, transaction, nullptr);
  }
  std::int32_t SendWithStatus(std::int32_t command, const Ptr<MethodLocalArray>& status) override {
    Note("SendWithStatus", command, status);
    auto array = Own<LocalArray>(status, false, "HostMethodRuntime.SendWithStatus");
    const std::size_t at = Index(
        Begin("SendWithStatus", {command, "local array of " + std::to_string(array->content().size())}));
    return Send(at, command, std::nullopt, array.get());
  }

 private:
  // The method is to abort; the first reason is the one reported.
  void RequestAbort(std::string reason) {
    // Once set, abort_ is never cleared, so every later AbortRequested reports true.
    abort_ = true;
    // Later reasons are dropped, so the execution reports the first cause.
    if (execution_.abort_reason.empty()) execution_.abort_reason = std::move(reason);
  }

  // A refused answer, noted; true when the operator is asked again.
  bool Refused(std::size_t at, const std::string& reason) {
    runner_.ops_[at].notes.push_back("refused: " + reason);
    // The operator decides whether to ask again, e.g. the terminal operator stops after
    // kMaxWrongAnswers refusals.
    return runner_.operator_.AskAgain(reason);
  }

  RuntimeOp& Begin(std::string_view op, Json args = Json::array()) {
    RuntimeOp entry;
    entry.op = std::string(op);
    entry.args = std::move(args);
    return runner_.Add(std::move(entry));
  }
  // Pointer difference into ops_. This is valid only while the reference still points into the
  // current buffer, so it is taken right after Begin.
  std::size_t Index(const RuntimeOp& op) const { return static_cast<std::size_t>(&op - runner_.ops_.data()); }
  // An operation by its index. Never hold the reference across a call that
  // can add operations (a read, a send, an assignment: their actions run
  // methods): the list may move.
  RuntimeOp& Op(std::size_t at) { return runner_.ops_[at]; }

  void Describe(std::size_t at, const SendResult& r) {
    // Without a usable reply, only the failure is noted.
    if (!r.answered()) {
      Op(at).notes.push_back("command " + std::to_string(r.command) + ": " + r.failure);
      return;
    }
    std::string line = "command " + std::to_string(r.command) + " (" + r.command_name + ") transaction " +
                       std::to_string(r.transaction) + ": response code " + std::to_string(r.response_code);
    auto& descriptions = runner_.link().descriptions();
    auto record = descriptions.CommandRecord(r.command_name);
    if (auto rc = Descriptions::FindResponseCode(*record, r.response_code); rc && rc->state().description)
      line += " \"" + ReadableText(*rc->state().description, runner_.lang()) + "\"";
    line += ", device status " + hart::HexNumber(r.device_status, 2);
    Op(at).notes.push_back(line);
    for (const auto& name : r.updated) {
      // The response code and device status are already on the line, so they are skipped. Each
      // other updated value is noted as it now stands in the session.
      if (name == "response_code" || name == "device_status") continue;
      Op(at).notes.push_back("read " + name + " = " + ShowValue(runner_.session().values()[name]));
    }
  }

  // The reply decides whether the method is aborted (the response policy);
  // the reasons are noted.
  bool Judge(std::size_t at, const SendResult& r) {
    // The reply is first judged under the device handling. Its reasons are noted in order.
    const ResponseDecision decision = JudgeReply(device_handling_, Facts(r));
    for (const auto& reason : decision.reasons) Op(at).notes.push_back(reason);
    bool abort = decision.abort;
    if (decision.read_more_status) {
      // When the policy asks for it, additional status is read with another send, which is
      // confirmed and described on the same operation. Its transmitter status bytes are then
      // judged under the transmitter handling, and an abort from either judgement makes the result
      // an abort.
      SendResult more = runner_.link().Send(hart::kReadAdditionalStatus);
      runner_.Confirm(execution_, more.updated);
      Describe(at, more);
      std::vector<StatusByte> bytes;
      if (more.answered()) {
        for (const auto& name : more.updated) {
          if (!IsXmtrStatusByte(name)) continue;
          // Only transmitter status bytes that the reply updated are collected, each read from the
          // session as a number.
          bytes.push_back({name, static_cast<std::uint32_t>(NumberOrZero(runner_.session().values()[name]))});
        }
      }
      const ResponseDecision more_decision = JudgeMoreStatus(xmtr_handling_, Facts(more), bytes);
      for (const auto& reason : more_decision.reasons) Op(at).notes.push_back(reason);
      if (more_decision.abort) abort = true;
    }
    return abort;
  }

  static ReplyFacts Facts(const SendResult& r) {
    return {r.answered(), r.command, r.response_code, r.response_type, r.device_status};
  }

  std::int32_t Send(std::size_t at, std::int32_t command, std::optional<std::int32_t> transaction,
                    LocalArray* status) {
    HartLink& link = runner_.link();
    // The count before the send marks where the exchanges of this send begin.
    const std::size_t before = link.exchanges().size();
    SendResult r = link.Send(command, transaction);
    // A request the host cannot build from its values is bad input, not a
    // communication failure: nothing was sent.
    if (r.not_built) throw InputError(r.failure + ": nothing sent");
    runner_.Confirm(execution_, r.updated);
    Describe(at, r);
    // The count is taken after Describe, so the search below looks only at notes the judgement
    // added, including those from an additional status read.
    const std::size_t noted = Op(at).notes.size();
    if (Judge(at, r)) {
      // The first note of the judgement that says why.
      const auto& notes = Op(at).notes;
      // The last note is the fallback reason. The first note from the judgement that mentions
      // abort replaces it.
      std::string why = notes.back();
      for (std::size_t i = noted; i < notes.size(); ++i) {
        if (notes[i].find("abort") != std::string::npos) {
          why = notes[i];
          break;
        }
      }
      RequestAbort("command " + std::to_string(command) + ": " + why);
    }
    // A missing reply is flagged on the execution even when the method is not aborted.
    if (!r.answered()) execution_.no_reply = true;
    // Not the host's own reads that building the request needed.
    for (std::size_t i = before; i < link.exchanges().size(); ++i) {
      // Each exchange of this send is listed, except one marked as a host read while the link is
      // not in host reads.
      if (!link.exchanges()[i].host_read || link.in_host_reads()) Op(at).exchanges.push_back(i);
    }
    if (status) {
      // Response code, device status, and the communication status (0x80
      // when no usable reply came).
      const std::uint8_t bytes[3] = {r.response_code, r.device_status,
                                     static_cast<std::uint8_t>(r.answered() ? 0x00 : 0x80)};
      std::string content = status->content();
      // Only as many of the three bytes as the array holds are written, so a two-byte array gets
      // the response code and device status only.
      for (std::size_t i = 0; i < content.size() && i < 3; ++i) content[i] = static_cast<char>(bytes[i]);
      status->set_content(content);
      Op(at).status = Json::array({bytes[0], bytes[1], bytes[2]});
    }
    // The result is the response code when answered, and -1 otherwise.
    return r.answered() ? r.response_code : -1;
  }

  MethodRunner& runner_;
  MethodRunner::Execution& execution_;
  bool top_;
  bool abort_ = false;
  // Kept in the order added. AbortMethods turns them into references on each call.
  std::vector<std::string> abort_methods_;
  Ptr<HostObject> services_;
  ResponseHandling device_handling_ = DefaultDeviceHandling();
  ResponseHandling xmtr_handling_;
};

// Each call makes a new runtime, with its own abort flag, abort methods and handling.
Ptr<HostMethodRuntime> MakeMethodRuntime(MethodRunner& runner, MethodRunner::Execution& execution, bool top) {
  return std::make_shared<MethodRuntime>(runner, execution, top);
}

}  // namespace kvx::host
