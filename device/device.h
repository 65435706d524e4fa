// The simulated device: a Corvan / 51 that keeps its parameter values and
// answers HART long frames. It knows its commands from the component's own
// descriptions, computed with its own values: the data items of request and
// reply, their widths from the variables' types, the element that an index
// selects, the response codes each command may give, and the type, range,
// enumeration and handling that decide whether a written value is taken.
//
// What it does beyond describing: the access code sets the access level
// (the customer code is the private code HMIPRIVATECODE, the service and
// administrator codes are device settings), the configuration-changed flag
// (device status 0x40) follows every accepted configuration write and is
// cleared by command 38, write protection refuses every write, and the
// "more status available" bit follows the transmitter-specific status.
// docs/simulated-device.md is the full account.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device/process.h"
#include "hart/frame.h"
#include "hart/transport.h"
#include "host/core/kernel.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/descriptions.h"

namespace kvx::device {

using host::Descriptions;
using host::Kernel;
using host::Session;
using host::Values;

// The device's built-in state: a complete, plausible device with every
// optional block fitted.
const Values& DefaultState();

// Settings of the device that no variable of the description carries,
// with their factory values. A state file may set them like parameters.
struct DeviceSetting {
  std::string_view name;
  std::int32_t factory;
  std::string_view meaning;
};
inline constexpr std::array<DeviceSetting, 2> kDeviceSettings{{
    {"sim_service_code", 8051, "access code that gives service access (HMISTATELOCKING 2)"},
    {"sim_administrator_code", 9051, "access code that gives administrator access (HMISTATELOCKING 3)"},
}};
bool IsDeviceSetting(std::string_view name);
// Moves the device settings out of a state (they are not the host's).
Values TakeDeviceSettings(Values& state);

// The size of unit `code` of a unit selector (SYSUNITVOLFLOW in m³/s,
// SYSUNITVOL in m³, SYSUNITNOMINALDIAMETER in m); nothing for a code the
// selector lacks.
std::optional<double> UnitSize(std::string_view selector, double code);

class Device {
 public:
  // `state`: the device's parameter values; `settings`: device settings
  // over the factory values.
  Device(Session& session, Values state, const Values& settings = {});
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // One request frame in; the reply frame out, or nothing where the device
  // stays silent (a malformed frame, another device's address, command 11
  // with another tag).
  std::optional<std::vector<std::uint8_t>> Handle(std::span<const std::uint8_t> request);

  const Values& values() const { return values_; }
  // Sets a parameter as the device's own process would (tests, states).
  void Set(std::string_view name, const Tagged& value);

  // From now on the device measures `profile` on `clock` (which must
  // outlive the device): every request first brings the process up to the
  // clock's time, in measuring cycles of 0.1 s. Without it the measured
  // flow stays as the state has it.
  void Run(Profile profile, Clock& clock);
  // Brings the process up to the clock's time once a cycle (0.1 s) has
  // passed since the last update; within a cycle nothing changes.
  void Advance();
  // The device's long address (primary master bit set).
  hart::Address address() const;
  // The access code of a level, as the device's settings hold it.
  std::int32_t Setting(std::string_view name) const;
  const Values& settings() const { return settings_; }
  // The number of accepted writes so far (a state worth keeping changed).
  std::uint64_t changes() const { return changes_; }

 private:
  struct Answer {
    bool silent = false;
    std::uint8_t response_code = 0;
    std::vector<std::uint8_t> data{};  // after the two status bytes
  };
  struct Matched;
  using Handler = Answer (Device::*)(const Matched&);

  Answer Dispatch(const hart::Frame& request);
  Answer Read(const Matched& m);
  Answer ReadWithTag(const Matched& m);
  Answer Write(const Matched& m);
  Answer ResetConfigurationChanged(const Matched& m);

  // The universal commands that the description does not carry, built
  // from the same values the described commands read (device/universal.cpp).
  std::optional<Answer> Universal(const hart::Frame& request);
  Answer ReadPrimaryVariable();
  Answer ReadDynamicVariables();
  Answer ReadSensorInformation();
  // The variables behind element `index` of `dynamic_variables`, as the
  // description resolves it with the device's values; nothing when the
  // element or its digital value does not resolve to a variable.
  struct DynamicVariable {
    std::string value, analog;
    bool off = false;  // the current output transmits nothing
  };
  std::optional<DynamicVariable> Dynamic(std::int32_t index);
  // The HART engineering unit code of a value in the device's units.
  std::uint8_t UnitCode(std::string_view variable);
  // The largest flow the sensor measures either way, in m³/s (through the
  // actual diameter at the sensor's velocity limit); nothing without one.
  std::optional<double> SensorLimit() const;

  // The transaction whose request the data fits (index items first set the
  // index variables), or the response code that refuses the request.
  std::variant<Matched, std::uint8_t> Match(const std::string& command, std::span<const std::uint8_t> data);
  Answer Reply(const Matched& m, std::uint8_t response_code);
  Answer Refuse(const Matched& m, std::uint8_t response_code) const;
  // Why a written value is not taken: a response code the command allows.
  std::optional<std::uint8_t> Check(const Matched& m, const std::string& name, const Tagged& value);
  void Apply(const std::string& name, const Tagged& value);
  // The constant unit text of every variable that has one, as the
  // description gives it with the device's values now.
  std::map<std::string, std::string> Units();
  // Multiplies by `factor` the values whose unit text is no longer the one
  // in `before` (the values held in the unit of a selector that changed).
  void Convert(const std::map<std::string, std::string>& before, double factor);
  // Values that follow from others: the access level, the helper values,
  // the current and percent of range, the mirrored communication values.
  void Derive();

  double Number(std::string_view name) const;
  std::uint8_t Status() const;
  // One step of the process of `seconds` ending at `t`.
  void Step(double t, double seconds);
  // The outputs that follow from the measured flow: the current, percent
  // of range and the status bits of the process.
  void Outputs();
  // Sets the status `bits` of `variable` that the process owns (clearing
  // those it set before and no longer sets).
  void OwnBits(const std::string& variable, std::uint8_t bits);

  struct Process {
    Profile profile;
    Clock* clock = nullptr;
    double t = 0;                                  // s, the time of the last step
    double damped = 0;                             // m³/s, after the system damping
    double output = 0;                             // m³/s, after the current output's time constant
    bool cut = false;                              // the low-flow cut-off holds the flow at 0
    double total = 0, overflow = 0;                // in the totalizer's unit, 1e7 units
    double inventory = 0, inventory_overflow = 0;  // m³, 1e7 m³
    double hold_flow = 0;                          // m³/s, the last flow before a fault
  };
  std::optional<Process> process_;
  // The flow measured (device unit), apart from the simulated value.
  double measured_ = 0;
  bool simulating_ = false;
  double hold_current_ = 4.0;  // mA, the last current before a fault
  std::map<std::string, std::uint8_t> owned_bits_;

  Values values_;
  Values settings_;
  std::uint64_t changes_ = 0;
  Kernel kernel_;
  Descriptions descriptions_;
};

// The device in the host's own process, behind the transport interface:
// a request frame goes straight to Device::Handle; silence is a time-out.
class InProcess final : public hart::Transport {
 public:
  explicit InProcess(Device& device) : device_(device) {}
  hart::Reply Exchange(std::span<const std::uint8_t> request) override;

 private:
  Device& device_;
};

}  // namespace kvx::device
