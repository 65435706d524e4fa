// The method runtime of the tests, the benchmarks and the fuzz targets: the
// runtime interface that method bodies call, written once. Each operation
// first goes to its script's Note (with its name and its arguments, a
// floating-point argument as a tagged F64), then takes its answer from the
// script. A script derives from RuntimeScript and declares only what it
// answers otherwise; FakeRuntime<Script> calls the script's members by
// name, so a member the script declares hides the default.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/codes.h"
#include "model/error.h"
#include "model/runtime.h"
#include "model/tagged.h"

namespace kvx::test {

// An abort-method list or second interface as the runtime hands it out:
// references by position; a position it does not hold is the host's error.
class FakeRefSequence final : public HostRefSequence {
 public:
  explicit FakeRefSequence(std::vector<Ptr<HostItemRef>> refs = {}) : refs_(std::move(refs)) {}
  std::int32_t Count() override { return static_cast<std::int32_t>(refs_.size()); }
  Ptr<HostItemRef> Item(std::int32_t position) override {
    if (position < 0 || static_cast<std::size_t>(position) >= refs_.size())
      throw HostError(kErrInvalidArg, "HostRefSequence.Item", "no such position");
    return refs_[static_cast<std::size_t>(position)];
  }

 private:
  std::vector<Ptr<HostItemRef>> refs_;
};

// The plain operator and device: nothing noted, no abort, every assignment
// and abort method taken, every acknowledgement, prompt and command answered
// with 0, every current value 0, dictionary texts as they come.
struct RuntimeScript {
  template <class... Args>
  void Note(std::string_view /*op*/, const Args&... /*args*/) {}
  Ptr<HostObject> SecondInterface() { return std::make_shared<FakeRefSequence>(); }
  Truth AbortRequested() { return kFalse; }
  Ptr<HostRefSequence> AbortMethods() { return std::make_shared<FakeRefSequence>(); }
  Truth AddAbortMethod(std::string_view /*method*/) { return kTrue; }
  // Assignments and the action value.
  Truth Taken() { return kTrue; }
  // Acknowledgements, prompts for a device variable, saves and commands.
  std::int32_t Number() { return 0; }
  std::string Dictionary(std::string_view text) { return std::string(text); }
  // A variable's current value as the runtime reads it.
  double Value(std::string_view /*variable*/) { return 0; }
  // What lands in the status array of SendWithStatus.
  void Status(const Ptr<MethodLocalArray>& /*status*/) {}
};

template <class Script>
class FakeRuntime : public HostMethodRuntime {
 public:
  template <class... Args>
  explicit FakeRuntime(Args&&... args) : script_(std::forward<Args>(args)...) {}

  Script& script() { return script_; }

  Ptr<HostObject> SecondInterface() override {
    script_.Note("SecondInterface");
    return script_.SecondInterface();
  }
  Truth AbortRequested() override {
    script_.Note("AbortRequested");
    return script_.AbortRequested();
  }
  Ptr<HostRefSequence> AbortMethods() override {
    script_.Note("AbortMethods");
    return script_.AbortMethods();
  }
  Truth AddAbortMethod(std::string_view method) override {
    script_.Note("AddAbortMethod", method);
    return script_.AddAbortMethod(method);
  }
  void SetAllResponseCodesHandling(std::int32_t action) override {
    script_.Note("SetAllResponseCodesHandling", action);
  }
  void SetStatusHandling(std::int32_t mask, std::int32_t action) override {
    script_.Note("SetStatusHandling", mask, action);
  }
  void SetXmtrAllResponseCodesHandling(std::int32_t action) override {
    script_.Note("SetXmtrAllResponseCodesHandling", action);
  }
  void SetXmtrStatusHandling(std::int32_t mask, std::int32_t action) override {
    script_.Note("SetXmtrStatusHandling", mask, action);
  }
  std::int32_t Acknowledge(std::string_view text, std::int32_t variables) override {
    script_.Note("Acknowledge", text, variables);
    return script_.Number();
  }
  std::string GetDictionaryString(std::string_view text) override {
    script_.Note("GetDictionaryString", text);
    return script_.Dictionary(text);
  }
  std::int32_t GetDeviceVariableValue(std::string_view prompt, std::int32_t variables,
                                      std::string_view variable) override {
    script_.Note("GetDeviceVariableValue", prompt, variables, variable);
    return script_.Number();
  }
  void DisplayResponseStatus(std::int32_t command, std::uint8_t response_code) override {
    script_.Note("DisplayResponseStatus", command, response_code);
  }
  void SetLocals(const Ptr<MethodLocals>& locals) override { script_.Note("SetLocals", locals); }
  std::int32_t GetLongValue(std::string_view variable) override {
    script_.Note("GetLongValue", variable);
    return Whole<std::int32_t>(script_.Value(variable));
  }
  std::int16_t GetIntegerValue(std::string_view variable) override {
    script_.Note("GetIntegerValue", variable);
    return Whole<std::int16_t>(script_.Value(variable));
  }
  double GetFloatValue(std::string_view variable) override {
    script_.Note("GetFloatValue", variable);
    return script_.Value(variable);
  }
  Truth AssignLong(std::string_view variable, std::int32_t value) override {
    script_.Note("AssignLong", variable, value);
    return script_.Taken();
  }
  Truth AssignInteger(std::string_view variable, std::int16_t value) override {
    script_.Note("AssignInteger", variable, value);
    return script_.Taken();
  }
  Truth AssignFloat(std::string_view variable, double value) override {
    script_.Note("AssignFloat", variable, Tagged::F64(value));
    return script_.Taken();
  }
  Truth AssignVariable(std::string_view destination, std::string_view source) override {
    script_.Note("AssignVariable", destination, source);
    return script_.Taken();
  }
  Truth PutActionFloat(double value) override {
    script_.Note("PutActionFloat", Tagged::F64(value));
    return script_.Taken();
  }
  std::int32_t SaveValues() override {
    script_.Note("SaveValues");
    return script_.Number();
  }
  std::int32_t SendCommand(std::int32_t command) override {
    script_.Note("SendCommand", command);
    return script_.Number();
  }
  std::int32_t SendCommandTransaction(std::int32_t command, std::int32_t transaction) override {
    script_.Note("SendCommandTransaction", command, transaction);
    return script_.Number();
  }
  std::int32_t SendWithStatus(std::int32_t command, const Ptr<MethodLocalArray>& status) override {
    script_.Note("SendWithStatus", command, status);
    script_.Status(status);
    return script_.Number();
  }

 private:
  // A current value as a whole number: toward zero, held to the type's
  // range (not a number: 0).
  template <class Int>
  static Int Whole(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
  }

  Script script_;
};

}  // namespace kvx::test
