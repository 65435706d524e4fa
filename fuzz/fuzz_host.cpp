/*
 * Implements the helpers every fuzz target shares. One session is opened on first use and kept for
 * the whole process. Each input starts from the device state with an empty log. A single simulated
 * device is reused and only rebuilt when restoring it fails. Names, doubles and tagged values are
 * drawn from the fuzzer's bytes.
 */
#include "fuzz/fuzz_host.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "device/device.h"
#include "host/core/values.h"

namespace kvx::fuzz {

host::Session& SharedSession() {
  // A function-local static: opened on the first call (LLVMFuzzerInitialize makes that call) and
  // never reopened.
  static const std::unique_ptr<host::Session> session =
      host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  return *session;
}

device::Device& FreshDevice() {
  host::Session& s = SharedSession();
  static std::unique_ptr<device::Device> device;
  static host::Values built;
  // Restoring is tried only while the device holds as many values as when built; otherwise a new
  // device is built.
  if (device && device->values().size() == built.size()) {
    // Back to the state it was built in: only what the last input changed
    // is set again (the values that follow from others follow).
    for (const auto& [name, value] : built) {
      auto it = device->values().find(name);
      if (it == device->values().end() || !(it->second == value)) device->Set(name, value);
    }
    // Setting one value can change others derived from it, so equality is checked again; a
    // mismatch falls through to rebuilding.
    if (device->values() == built) return *device;
  }
  device = std::make_unique<device::Device>(s, s.device_state());
  built = device->values();
  return *device;
}

void ResetSession(host::Session& s) {
  s.values() = s.device_state();
  s.component_model().log()->Clear();  // the message log would grow with every input
}

std::string ItemName(FuzzedDataProvider& in, host::Session& s, std::int32_t kind) {
  // Half the inputs give arbitrary text (up to 64 characters), which may name nothing registered.
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(64);
  std::vector<const host::ItemRecord*> items;
  for (const auto& item : s.items()) {
    // A negative kind matches every registered item.
    if (kind < 0 || item->ref()->kind() == kind) items.push_back(item.get());
  }
  // No item of the requested kind gives the empty name.
  if (items.empty()) return {};
  return items[in.ConsumeIntegralInRange<std::size_t>(0, items.size() - 1)]->name();
}

double AnyDouble(FuzzedDataProvider& in) {
  using L = std::numeric_limits<double>;
  static constexpr std::array<double, 12> kEdges = {
      L::quiet_NaN(), -L::quiet_NaN(), L::infinity(), -L::infinity(), L::max(), -L::max(),
      L::min(),       L::denorm_min(), -0.0,          1e21,           -1e21,    3.4028235677973366e38};
  // About half the draws come from the edge table, the rest from any double the bytes encode.
  if (in.ConsumeBool()) return kEdges[in.ConsumeIntegralInRange<std::size_t>(0, kEdges.size() - 1)];
  return in.ConsumeFloatingPoint<double>();
}

Tagged AnyValue(FuzzedDataProvider& in) {
  // Eight cases; 7 falls to the default and gives a boolean.
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return Tagged();
    case 1:
      return Tagged::Byte(in.ConsumeIntegral<std::uint8_t>());
    case 2:
      return Tagged::I16(in.ConsumeIntegral<std::int16_t>());
    case 3:
      return Tagged::I32(in.ConsumeIntegral<std::int32_t>());
    case 4:
      return Tagged::F64(AnyDouble(in));
    case 5:
      return Tagged::Text(in.ConsumeRandomLengthString(32));
    case 6:
      return Tagged::Text(std::to_string(in.ConsumeIntegral<std::int32_t>()));  // a number as a text
    default:
      return Tagged::Bool(in.ConsumeBool());
  }
}

}  // namespace kvx::fuzz
