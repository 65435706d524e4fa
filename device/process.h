// The process the simulated device measures: a flow profile over time, and
// the clock the device reads time from. The device runs the profile through
// its parameters (direction, damping, low-flow cut-off, simulation, current
// output, totalizer; device.cpp); docs/simulated-device.md has the model.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::device {

// Seconds since the process started. Tests drive a ManualClock; served
// devices read a SteadyClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Seconds() = 0;
};

class ManualClock final : public Clock {
 public:
  double Seconds() override { return now_; }
  void Advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0;
};

class SteadyClock final : public Clock {
 public:
  double Seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The flow in the pipe in m³/h as a function of time: one or more parts
// joined by '+', their values added.
//   constant:V            V
//   ramp:FROM:TO:SECONDS  from FROM to TO in SECONDS, then again from FROM
//   sine:MEAN:AMPLITUDE:PERIOD
//   steps:V1,V2,...:SECONDS  each value for SECONDS, then the first again
//   noise:MEAN:AMPLITUDE[:SEED]  a new random value in MEAN ± AMPLITUDE
//                         every second, joined by straight lines; the same
//                         SEED (default 1) gives the same flow
//   default               sine:12.5:2.5:60
class Profile {
 public:
  static constexpr std::string_view kDefault = "sine:12.5:2.5:60";
  // Throws InputError for a text that is none of the forms above.
  static Profile Parse(std::string_view spec);
  double At(double seconds) const;
  const std::string& text() const { return text_; }

 private:
  enum class Kind { Constant, Ramp, Sine, Steps, Noise };
  struct Part {
    Kind kind = Kind::Constant;
    double a = 0, b = 0, c = 0;
    std::vector<double> steps{};
    std::uint64_t seed = 1;
  };
  static double Noise(const Part& p, double seconds);
  std::vector<Part> parts_;
  std::string text_;
};

// The process a device measures, as --process names it: nothing for "off"
// (the flow stays as the state has it), else the profile. Throws InputError
// for a text that is neither.
inline constexpr std::string_view kProcessOff = "off";
std::optional<Profile> ParseProcess(std::string_view spec);

}  // namespace kvx::device
