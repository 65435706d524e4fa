// What the fuzz targets share: the reference host with the component loaded
// through its entry points, values of every tagged kind drawn from the
// fuzzer's bytes, and the rule that nothing but the host's own errors may
// leave a request.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "device/device.h"
#include "host/core/session.h"
#include "model/tagged.h"

namespace kvx::fuzz {

// The session of the fuzz run, opened once (load, create, register).
host::Session& SharedSession();

// Before each input: the current values back to the simulated device's state
// and an empty message log.
void ResetSession(host::Session& s);

// The simulated device of the fuzz run over the shared session, built once
// and put back into the state it was built in on every call (built anew
// only where that fails): every input meets the same device, at a fraction
// of the cost of building one.
device::Device& FreshDevice();

// A registered item's name by the fuzzer's choice, or any text.
std::string ItemName(FuzzedDataProvider& in, host::Session& s, std::int32_t kind);

// A value of any tagged kind: numbers at their edges (NaN, infinities, the
// largest and smallest, negative zero), texts that look like numbers or
// not, the empty value.
Tagged AnyValue(FuzzedDataProvider& in);
// A double with the same edges.
double AnyDouble(FuzzedDataProvider& in);

// A property that must hold did not: a finding.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// An exception other than the host's error escaped: a finding.
[[noreturn]] inline void Unexpected(std::string_view where, const std::exception& e) {
  std::fprintf(stderr, "%.*s: unexpected %s: %s\n", static_cast<int>(where.size()), where.data(),
               typeid(e).name(), e.what());
  std::abort();
}

// One input through `body(in)`. The host's error ends it (a failing request
// of the component ends the exchange that way); any other exception is a
// finding, reported as escaping from `what`.
template <class Body>
int RunInput(const std::uint8_t* data, std::size_t size, std::string_view what, Body&& body) {
  FuzzedDataProvider in(data, size);
  try {
    body(in);
  } catch (const HostError&) {
  } catch (const std::exception& e) {
    Unexpected(what, e);
  }
  return 0;
}

}  // namespace kvx::fuzz
