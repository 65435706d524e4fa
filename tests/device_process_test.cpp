// The simulated device's process: the flow profiles, and how the device's
// parameters act on the flow, the current output, the totalizer and the
// status, with a clock the test drives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "device/device.h"
#include "device/process.h"
#include "hart/bytes.h"
#include "hart/frame.h"
#include "host/core/session.h"
#include "host/core/values.h"

namespace kvx::host {
namespace {

using device::DefaultState;
using device::Device;
using device::ManualClock;
using device::Profile;

struct Process {
  ManualClock clock;
  std::unique_ptr<Session> session = Session::Open(KVX_COMPONENT_PATH, DefaultState());
  std::unique_ptr<Device> device;

  // The default device with `set` laid over its state, measuring `profile`.
  explicit Process(const std::string& profile, const Values& set = {}) {
    Values state = DefaultState();
    for (const auto& [name, value] : set) state[name] = value;
    device = std::make_unique<Device>(*session, state);
    if (!profile.empty()) device->Run(Profile::Parse(profile), clock);
  }
  double Value(std::string_view name) const { return device->values().find(name)->second.as_double(); }
  void Advance(double seconds) {
    clock.Advance(seconds);
    device->Advance();
  }
  // The reply data of a command (response code and status first), in hex.
  std::string Ask(std::uint8_t command, std::string_view data = "") {
    hart::Frame f{hart::FrameKind::Request, device->address(), command, *hart::FromHex(data)};
    auto reply = device->Handle(hart::Encode(f));
    return reply ? hart::Hex(hart::Decode(*reply).frame->data) : "silent";
  }
};

TEST(FlowProfile, GivesTheFlowOfEachForm) {
  struct Case {
    std::string spec;
    double t, flow;
  };
  const Case cases[] = {
      {"constant:7.5", 100, 7.5}, {"ramp:0:10:20", 5, 2.5},
      {"ramp:0:10:20", 25, 2.5},  // again from the start
      {"sine:10:2:40", 10, 12},   {"sine:10:2:40", 30, 8},
      {"steps:1,2,3:10", 0, 1},   {"steps:1,2,3:10", 15, 2},
      {"steps:1,2,3:10", 35, 1},  {"default", 0, 12.5},
      {"default", 15, 15},        {"constant:10+sine:0:1:4", 1, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec + " at " + std::to_string(c.t));
    EXPECT_NEAR(Profile::Parse(c.spec).At(c.t), c.flow, 1e-9);
  }
  // Noise: within its band, the same for the same seed, another for another.
  const auto a = Profile::Parse("noise:10:1:7"), b = Profile::Parse("noise:10:1:7"),
             c = Profile::Parse("noise:10:1:8");
  bool differs = false;
  for (double t = 0; t < 30; t += 0.25) {
    EXPECT_EQ(a.At(t), b.At(t));
    EXPECT_GE(a.At(t), 9);
    EXPECT_LE(a.At(t), 11);
    differs = differs || a.At(t) != c.At(t);
  }
  EXPECT_TRUE(differs);
}

TEST(FlowProfile, RefusesWhatIsNoProfile) {
  for (const std::string spec : {"", "constant", "constant:x", "constant:1:2", "ramp:0:1:0", "sine:1:1",
                                 "steps::5", "noise:1:1:-3", "square:1", "constant:1+", "constant:inf"}) {
    SCOPED_TRACE(spec);
    EXPECT_THROW(Profile::Parse(spec), InputError);
  }
}

TEST(DeviceProcess, StandsStillUntilTheClockMoves) {
  Process p("default");
  const Values before = p.device->values();
  p.device->Advance();
  EXPECT_EQ(p.device->values(), before);
  // A constant flow at the value the device shows changes only the totals.
  Process q("constant:12.5");
  q.Advance(3600);
  EXPECT_EQ(q.Value("MEASVARVOLFLOW"), 12.5);
  EXPECT_EQ(q.Value("CURROUTPNOMINALCURR"), 8);
  EXPECT_NEAR(q.Value("TOTSUM"), 1234.625 + 12.5, 1e-3);
  EXPECT_NEAR(q.Value("TOTSUMINVENT"), 45678.9 + 12.5, 1e-2);
}

TEST(DeviceProcess, AStepInFlowThroughDampingAndTheOutputTimeConstant) {
  Process p("constant:25", {{"SYSPARASYSTEMDAMPING", Tagged::F64(3)}, {"CURROUTPTIMECONST", Tagged::F64(1)}});
  p.Advance(3);
  const double damped = 25 - 12.5 * std::exp(-1.0);
  EXPECT_NEAR(p.Value("MEASVARVOLFLOW"), damped, 1e-4);
  // The output follows the damped flow with its own lag: behind it.
  const double percent = p.Value("flow_percent_range");
  EXPECT_LT(percent, damped * 2);
  EXPECT_GT(percent, 25);
  EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), 4 + 0.16 * percent, 1e-5);
  p.Advance(60);
  EXPECT_NEAR(p.Value("MEASVARVOLFLOW"), 25, 1e-4);
  EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), 12, 1e-4);
  // Without damping the step shows at once.
  Process q("constant:25", {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}});
  q.Advance(0.1);
  EXPECT_EQ(q.Value("MEASVARVOLFLOW"), 25);
}

TEST(DeviceProcess, LowFlowCutOffWithHysteresis) {
  // On below 0.5 m³/h, off again above 0.75 (50 % hysteresis).
  Process p("steps:1,0.4,0.6,0.8,0.6,0.4:1", {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}});
  const double expected[] = {1, 0, 0, 0.8, 0.6, 0};
  p.Advance(0.5);
  for (double e : expected) {
    SCOPED_TRACE(e);
    EXPECT_NEAR(p.Value("MEASVARVOLFLOW"), e, 1e-6);
    p.Advance(1);
  }
  Process off("constant:0.4",
              {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}, {"PROCPARAASSIGNLOWFLOW", Tagged::Byte(0)}});
  off.Advance(1);
  EXPECT_NEAR(off.Value("MEASVARVOLFLOW"), 0.4, 1e-6);
}

TEST(DeviceProcess, DirectionAndMeasuringMode) {
  const Values no_damping = {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}};
  struct Case {
    std::string name;
    Values set;
    double flow;
  };
  const Case cases[] = {
      {"forward", {}, 10},
      {"installed reversed", {{"SYSPARAINSTALLEDDIRECTION", Tagged::Byte(1)}}, -10},
      {"symmetry",
       {{"SYSPARAINSTALLEDDIRECTION", Tagged::Byte(1)}, {"SYSPARAMEASURINGMODE", Tagged::Byte(1)}},
       10},
      {"positive zero return", {{"SYSPARAPOSITIVEZERORETURN", Tagged::Byte(1)}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Values set = no_damping;
    for (const auto& [n, v] : c.set) set[n] = v;
    Process p("constant:10", set);
    p.Advance(1);
    EXPECT_NEAR(p.Value("MEASVARVOLFLOW"), c.flow, 1e-6);
  }
}

TEST(DeviceProcess, TotalizerCountsInItsUnitWithOverflowAndReset) {
  // 36 m³/h for 100 s is 1 m³.
  Process p("constant:36", {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}, {"MEASVARVOLFLOW", Tagged::F64(36)}});
  p.Advance(100);
  EXPECT_NEAR(p.Value("TOTSUM"), 1235.625, 1e-3);
  // Litres: the same time counts 1000.
  Process l("constant:36", {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)},
                            {"MEASVARVOLFLOW", Tagged::F64(36)},
                            {"TOTUNITVOL", Tagged::Byte(4)},
                            {"TOTSUM", Tagged::F64(0)}});
  l.Advance(100);
  EXPECT_NEAR(l.Value("TOTSUM"), 1000, 1e-2);
  // Past 1e7 units the sum starts again and the overflow counts one.
  Process o("constant:3600", {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)},
                              {"MEASVARVOLFLOW", Tagged::F64(3600)},
                              {"TOTSUM", Tagged::F64(9999999)}});
  o.Advance(3);
  EXPECT_NEAR(o.Value("TOTSUM"), 2, 1e-3);
  EXPECT_EQ(o.Value("TOTOVERFLOW"), 1);
  // The reset (index 1899, TOTRST = YES) clears both; counting goes on from 0.
  EXPECT_EQ(o.Ask(175, "076b01fb01"), "0055076b01fb00");  // 3600 m³/h: saturated, beyond the sensor
  EXPECT_EQ(o.Value("TOTSUM"), 0);
  o.Advance(1);
  EXPECT_NEAR(o.Value("TOTSUM"), 1, 1e-3);
  EXPECT_EQ(o.Value("TOTOVERFLOW"), 0);
  // On a fault STOP holds the sum.
  o.device->Set("SUPERVISIONSIMFAILSAFEMODE", Tagged::Byte(1));
  o.Advance(5);
  EXPECT_NEAR(o.Value("TOTSUM"), 1, 1e-3);
}

TEST(DeviceProcess, SaturationAndFailSafeCurrentForEachSpan) {
  struct Case {
    double span, flow;
    double current;
    int status;  // device status bits of the process
  };
  const Case cases[] = {
      {5, 60, 20.5, 0x04}, {5, -10, 3.8, 0x04}, {5, 25, 12, 0},   {7, 60, 20.5, 0x04}, {7, -10, 3.8, 0x04},
      {9, 60, 20.8, 0x04}, {9, -10, 3.9, 0x04}, {2, 60, 23.2, 0}, {2, 70, 25, 0x04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.span) + " " + std::to_string(c.flow));
    Process p("", {{"CURROUTPSPAN", Tagged::Byte(static_cast<std::uint8_t>(c.span))}});
    p.device->Set("MEASVARVOLFLOW", Tagged::F64(c.flow));
    EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), c.current, 1e-5);
    EXPECT_EQ(static_cast<int>(p.Value("device_status")), c.status & 0x04);
    EXPECT_EQ(static_cast<int>(p.Value("xmtr_specific_status_7")), c.status & 0x04 ? 0x08 : 0);
  }
  struct FailSafe {
    double span, mode, current;
    int status;
  };
  const FailSafe fail_safe[] = {
      {5, 0, 3.6, 0x88},   {5, 1, 22, 0x88}, {7, 0, 3.6, 0x88}, {7, 1, 21, 0x88}, {9, 0, 3.75, 0x88},
      {9, 1, 21.75, 0x88}, {2, 1, 25, 0x88}, {5, 2, 8, 0x88},   {5, 3, 8, 0x80},
  };
  for (const auto& c : fail_safe) {
    SCOPED_TRACE(std::to_string(c.span) + " mode " + std::to_string(c.mode));
    Process p("", {{"CURROUTPSPAN", Tagged::Byte(static_cast<std::uint8_t>(c.span))},
                   {"CURROUTPFAILSAFEMODE", Tagged::Byte(static_cast<std::uint8_t>(c.mode))}});
    p.device->Set("SUPERVISIONSIMFAILSAFEMODE", Tagged::Byte(1));
    EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), c.current, 1e-5);
    EXPECT_EQ(static_cast<int>(p.Value("device_status")), c.status);
    EXPECT_EQ(static_cast<int>(p.Value("xmtr_specific_status_18")), 0x08);  // SIM.FAILSAFE
    // The fault goes: the current and the bits come back.
    p.device->Set("SUPERVISIONSIMFAILSAFEMODE", Tagged::Byte(0));
    EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), 8, 1e-5);
    EXPECT_EQ(p.Value("device_status"), 0);
    EXPECT_EQ(p.Value("xmtr_specific_status_18"), 0);
  }
}

TEST(DeviceProcess, SimulationOverridesAndReleases) {
  Process p("constant:12.5",
            {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}, {"CURROUTPTIMECONST", Tagged::F64(0.01)}});
  // The simulated measured value: the flow, the outputs and command 1.
  p.device->Set("SUPERVISIONSIMVAL", Tagged::F64(40));
  p.device->Set("SUPERVISIONSIMMEASVAR", Tagged::Byte(1));
  p.Advance(1);
  EXPECT_EQ(p.Value("MEASVARVOLFLOW"), 40);
  EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), 16.8, 1e-4);
  EXPECT_EQ(p.Value("xmtr_specific_status_18"), 0x10);  // SIM.MEASURAND
  EXPECT_EQ(p.Ask(1), "00101342200000");                // more status available, m³/h, 40
  p.device->Set("SUPERVISIONSIMMEASVAR", Tagged::Byte(0));
  p.Advance(1);
  EXPECT_EQ(p.Value("MEASVARVOLFLOW"), 12.5);
  EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), 8, 1e-4);
  EXPECT_EQ(p.Value("xmtr_specific_status_18"), 0);
  // The simulated output current: fixed, and said so.
  p.device->Set("CURROUTPSIMVAL", Tagged::F64(12));
  p.device->Set("CURROUTPSIMMODE", Tagged::Byte(1));
  EXPECT_EQ(p.Value("CURROUTPNOMINALCURR"), 12);
  EXPECT_EQ(p.Value("device_status"), 0x08);            // loop current fixed
  EXPECT_EQ(p.Value("xmtr_specific_status_14"), 0x80);  // SIM.CURR.OUT 1
  EXPECT_EQ(p.Ask(3).substr(0, 12), "001841400000");
  p.device->Set("CURROUTPSIMMODE", Tagged::Byte(0));
  EXPECT_EQ(p.Value("CURROUTPNOMINALCURR"), 8);
  EXPECT_EQ(p.Value("device_status"), 0);
  EXPECT_EQ(p.Value("xmtr_specific_status_14"), 0);
}

TEST(DeviceProcess, BeyondTheSensorsLimitAndBack) {
  // DN50 at 10 m/s: 70.686 m³/h.
  Process p("steps:80,12.5:1", {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)},
                                {"CURROUTPTIMECONST", Tagged::F64(0.01)},
                                {"device_status", Tagged::Byte(0x20)}});
  p.Advance(0.5);
  EXPECT_EQ(p.Value("device_status"), 0x20 | 0x04 | 0x01);  // saturated, beyond the limits; cold start kept
  EXPECT_EQ(p.Value("xmtr_specific_status_11"), 0x01);      // FLOW RANGE
  p.Advance(1);
  EXPECT_EQ(p.Value("device_status"), 0x20);
  EXPECT_EQ(p.Value("xmtr_specific_status_11"), 0);
}

// A polling address other than 0 is multidrop: the loop current stays at
// 4 mA, fixed, whatever the flow or the output's simulation; percent of
// range and the primary variable still follow the flow. Back at address 0
// the current follows the flow again.
TEST(DeviceProcess, AMultidropDeviceParksItsLoopCurrentAtFourMilliamperes) {
  Process p("ramp:0:40:10",
            {{"SYSPARASYSTEMDAMPING", Tagged::F64(0)}, {"CURROUTPTIMECONST", Tagged::F64(0)}});
  EXPECT_EQ(p.Ask(6, "03"), "004803");  // configuration changed, loop current fixed
  for (double t : {2.5, 5.0}) {
    p.Advance(2.5);
    SCOPED_TRACE(t);
    EXPECT_NEAR(p.Value("MEASVARVOLFLOW"), 4 * t, 1e-4);
    EXPECT_NEAR(p.Value("flow_percent_range"), 8 * t, 1e-3);
    EXPECT_EQ(p.Value("CURROUTPNOMINALCURR"), 4);
    EXPECT_EQ(p.Value("device_status"), 0x40 | 0x08);  // loop current fixed
  }
  // Commands 2 and 3 send the parked current: 4.0 is 40 80 00 00.
  EXPECT_EQ(p.Ask(2).substr(0, 12), "004840800000");
  EXPECT_EQ(p.Ask(3).substr(0, 12), "004840800000");
  // Neither the simulated current nor saturation moves it.
  p.device->Set("CURROUTPSIMVAL", Tagged::F64(12));
  p.device->Set("CURROUTPSIMMODE", Tagged::Byte(1));
  p.Advance(4.9);  // 39.6 m³/h
  EXPECT_EQ(p.Value("CURROUTPNOMINALCURR"), 4);
  EXPECT_EQ(p.Value("xmtr_specific_status_14"), 0);
  p.device->Set("CURROUTPSIMMODE", Tagged::Byte(0));
  EXPECT_EQ(p.Ask(6, "00"), "004000");
  EXPECT_NEAR(p.Value("CURROUTPNOMINALCURR"), 4 + 0.16 * 39.6 * 2, 1e-3);
  EXPECT_EQ(p.Value("device_status"), 0x40);
}

}  // namespace
}  // namespace kvx::host
