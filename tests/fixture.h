// A small in-process test host: the component loaded through its C entry
// points into the reference host, every item registered, current values
// starting from the built-in default state. Records come back as the
// ddhost JSON of the record, so tests read attributes by their contract
// names.
#pragma once

#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "model/tagged.h"

namespace kvx::test {

class Device {
 public:
  Device();
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Sets the host's current value of a variable.
  Device& Set(std::string_view name, const Tagged& value);
  Device& Set(std::string_view name, int value) { return Set(name, Tagged::I32(value)); }
  Device& Set(std::string_view name, double value) { return Set(name, Tagged::F64(value)); }

  // Computes the item's record through its Compute operation and returns its
  // JSON (the shape of `ddhost describe --json`, one record).
  nlohmann::json Describe(std::string_view name);
  // The same without its "trace".
  nlohmann::json Record(std::string_view name) {
    auto r = Describe(name);
    r.erase("trace");
    return r;
  }
  // The host calls the last Describe made, one line each, in call order.
  const std::vector<std::string>& Trace() const { return trace_; }
  // ComputeVarValidity on the variable's registered record.
  bool Valid(std::string_view name);
  // The names of the variables the last request read through the kernel
  // (GetVariable), in order.
  std::vector<std::string> Reads() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> trace_;
};

// Values of enumeration entries of a variable record, in the order added.
std::vector<int> EnumValues(const nlohmann::json& record);
// Method names of an action list of a variable record ("postEdit", ...).
std::vector<std::string> Actions(const nlohmann::json& record, const char* list);

// Expects `record` (without its trace) to be the whole record kept in
// tests/golden/records/NAME.json, compared as JSON values. The keys in
// `taken` are checked elsewhere: the file keeps them not, and they are not
// compared. With KVX_UPDATE_GOLDEN=1 in the environment the file is written
// from the record instead (tests/golden/README.md).
void ExpectGoldenRecord(const nlohmann::json& record, std::string_view name,
                        std::initializer_list<std::string_view> taken = {});

}  // namespace kvx::test
