/*
 * Parses a --process spec into a Profile, a sum of parts that At evaluates at a time t in seconds.
 * A spec is parts joined by '+', each a kind followed by ':'-separated fields; "default" stands
 * for kDefault and kProcessOff gives no profile. Every bad spec throws host::InputError naming the
 * whole spec as given. Noise is deterministic: each whole second hashes its index with the seed,
 * so the same seed and t give the same value.
 */
#include "device/process.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "host/core/values.h"

namespace kvx::device {

namespace {

// Always yields at least one part: an empty text gives one empty part and a trailing separator an
// empty last one, so "a:" gives "a" and "".
std::vector<std::string_view> Split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(by);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Accepts only a whole, finite number: "1.5" passes, while "1.5x", "", "inf" and "nan" throw.
double ParseNumber(std::string_view text, std::string_view spec) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    throw host::InputError("--process '" + std::string(spec) + "': '" + std::string(text) +
                           "' is not a number");
  return v;
}

std::uint64_t Mix(std::uint64_t x) {  // splitmix64
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

Profile Profile::Parse(std::string_view spec) {
  Profile profile;
  profile.text_ = std::string(spec);
  const std::string_view whole = spec;
  // Error messages keep the spec as written, while parsing uses the expansion.
  if (spec == "default") spec = kDefault;
  auto bad = [&](const std::string& why) {
    return host::InputError("--process '" + std::string(whole) + "': " + why);
  };
  for (auto text : Split(spec, '+')) {
    auto fields = Split(text, ':');
    const std::string_view kind = fields[0];
    Part p;
    // Counts the fields after the kind: ramp needs exactly 3, noise 2 or 3.
    auto need = [&](std::size_t low, std::size_t high, std::string_view form) {
      if (fields.size() - 1 < low || fields.size() - 1 > high) throw bad("expected " + std::string(form));
    };
    auto number = [&](std::size_t i) { return ParseNumber(fields[i], whole); };
    if (kind == "constant") {
      need(1, 1, "constant:V");
      p.kind = Kind::Constant;
      p.a = number(1);
    } else if (kind == "ramp") {
      need(3, 3, "ramp:FROM:TO:SECONDS");
      // The designated initializer leaves every other field, steps and seed included, at its
      // default.
      p = {.kind = Kind::Ramp, .a = number(1), .b = number(2), .c = number(3)};
      if (p.c <= 0) throw bad("the ramp's time must be above 0");
    } else if (kind == "sine") {
      need(3, 3, "sine:MEAN:AMPLITUDE:PERIOD");
      p = {.kind = Kind::Sine, .a = number(1), .b = number(2), .c = number(3)};
      if (p.c <= 0) throw bad("the period must be above 0");
    } else if (kind == "steps") {
      need(2, 2, "steps:V1,V2,...:SECONDS");
      p.kind = Kind::Steps;
      // Every comma-separated value must be a number, so an empty list or a doubled comma throws.
      for (auto v : Split(fields[1], ',')) p.steps.push_back(ParseNumber(v, whole));
      p.c = number(2);
      if (p.c <= 0) throw bad("the step time must be above 0");
    } else if (kind == "noise") {
      need(2, 3, "noise:MEAN:AMPLITUDE[:SEED]");
      p = {.kind = Kind::Noise, .a = number(1), .b = number(2)};
      if (fields.size() == 4) {
        std::uint64_t seed = 0;
        auto f = fields[3];
        auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), seed);
        if (f.empty() || ec != std::errc() || end != f.data() + f.size())
          throw bad("the seed must be a whole number");
        p.seed = seed;
      }
    } else {
      throw bad("a profile is constant, ramp, sine, steps, noise or default, joined by '+' (or off)");
    }
    profile.parts_.push_back(std::move(p));
  }
  return profile;
}

std::optional<Profile> ParseProcess(std::string_view spec) {
  if (spec == kProcessOff) return std::nullopt;
  return Profile::Parse(spec);
}

double Profile::Noise(const Part& p, double seconds) {
  // A value in [-1, 1] for each whole second, straight lines between them.
  auto at = [&](std::int64_t k) {
    // The seed and the second's index are mixed into one key, so each seed gives its own sequence.
    const auto bits = Mix(p.seed * 0x100000001B3ULL ^ static_cast<std::uint64_t>(k));
    // The top 53 bits are scaled into [0, 1), then doubled and shifted to [-1, 1).
    return static_cast<double>(bits >> 11) / static_cast<double>(1ULL << 53) * 2 - 1;
  };
  const double k = std::floor(seconds);
  const double f = seconds - k;
  const auto i = static_cast<std::int64_t>(k);
  // At t = 2.25 this is 0.75 of second 2's value plus 0.25 of second 3's; floor keeps negative
  // times right, -0.5 lying between -1 and 0.
  return p.a + p.b * (at(i) * (1 - f) + at(i + 1) * f);
}

double Profile::At(double t) const {
  double sum = 0;
  for (const auto& p : parts_) {
    switch (p.kind) {
      case Kind::Constant:
        sum += p.a;
        break;
      case Kind::Ramp: {
        // A sawtooth: with 0 to 10 over 10 s, t = 15 gives phase 0.5 and the value 5, and each
        // period starts again from FROM.
        const double phase = std::fmod(t, p.c) / p.c;
        sum += p.a + (p.b - p.a) * phase;
        break;
      }
      case Kind::Sine:
        sum += p.a + p.b * std::sin(2 * std::numbers::pi * t / p.c);
        break;
      case Kind::Steps: {
        // Steps repeat: with steps 1,2,3 of 10 s each, t = 25 gives index 2 and t = 35 index 0.
        const auto n = static_cast<std::size_t>(std::floor(t / p.c)) % p.steps.size();
        sum += p.steps[n];
        break;
      }
      case Kind::Noise:
        sum += Noise(p, t);
        break;
    }
  }
  return sum;
}

}  // namespace kvx::device
