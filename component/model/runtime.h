// The host's method runtime: the object through which a method body talks to
// the device and to the operator, one per execution.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/records.h"

namespace kvx {

// A method-local character or byte array (a status array, a display text).
class KVX_CONTRACT MethodLocalArray : public HostObject {
 public:
  virtual void Size(std::int32_t size) = 0;
  virtual std::string Value() = 0;
  virtual void Value(std::string_view content) = 0;
  virtual std::uint8_t Element(std::int32_t index) = 0;  // 0-based
};

// The keyed collection of a body's named locals that it hands to SetLocals.
// A local is a method-local array or a 32-bit integer local of the body.
class KVX_CONTRACT MethodLocals : public HostObject {
 public:
  virtual void AddArray(std::string_view name, const Ptr<MethodLocalArray>& array) = 0;
  virtual void AddLong(std::string_view name, std::int32_t* local) = 0;
};

// A walkable sequence of item references (the abort methods).
class KVX_CONTRACT HostRefSequence : public HostObject {
 public:
  virtual std::int32_t Count() = 0;
  virtual Ptr<HostItemRef> Item(std::int32_t position) = 0;  // 0-based
};

class KVX_CONTRACT HostMethodRuntime : public HostObject {
 public:
  // The runtime's second host interface; a body requests it once and calls
  // nothing on it. A runtime without it fails the request.
  virtual Ptr<HostObject> SecondInterface() = 0;

  virtual Truth AbortRequested() = 0;
  virtual Ptr<HostRefSequence> AbortMethods() = 0;
  virtual Truth AddAbortMethod(std::string_view method) = 0;
  virtual void SetAllResponseCodesHandling(std::int32_t action) = 0;
  virtual void SetStatusHandling(std::int32_t mask, std::int32_t action) = 0;
  virtual void SetXmtrAllResponseCodesHandling(std::int32_t action) = 0;
  virtual void SetXmtrStatusHandling(std::int32_t mask, std::int32_t action) = 0;
  virtual std::int32_t Acknowledge(std::string_view text, std::int32_t variables) = 0;
  virtual std::string GetDictionaryString(std::string_view text) = 0;
  virtual std::int32_t GetDeviceVariableValue(std::string_view prompt, std::int32_t variables,
                                              std::string_view variable) = 0;
  virtual void DisplayResponseStatus(std::int32_t command, std::uint8_t response_code) = 0;
  virtual void SetLocals(const Ptr<MethodLocals>& locals) = 0;
  virtual std::int32_t GetLongValue(std::string_view variable) = 0;
  virtual std::int16_t GetIntegerValue(std::string_view variable) = 0;
  virtual double GetFloatValue(std::string_view variable) = 0;
  virtual Truth AssignLong(std::string_view variable, std::int32_t value) = 0;
  virtual Truth AssignInteger(std::string_view variable, std::int16_t value) = 0;
  virtual Truth AssignFloat(std::string_view variable, double value) = 0;
  virtual Truth AssignVariable(std::string_view destination, std::string_view source) = 0;
  virtual Truth PutActionFloat(double value) = 0;
  virtual std::int32_t SaveValues() = 0;
  virtual std::int32_t SendCommand(std::int32_t command) = 0;
  virtual std::int32_t SendCommandTransaction(std::int32_t command, std::int32_t transaction) = 0;
  virtual std::int32_t SendWithStatus(std::int32_t command, const Ptr<MethodLocalArray>& status) = 0;
};

}  // namespace kvx
