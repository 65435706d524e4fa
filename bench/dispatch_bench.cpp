// Cost of dispatching Compute requests by name through the reference host: a
// registered name runs its routine, an unknown name returns the record
// untouched.
#include <benchmark/benchmark.h>

#include "host/session.h"
#include "host/values.h"

namespace {

kvx::host::Session& SharedSession() {
  static auto session = kvx::host::Session::Open(KVX_COMPONENT_PATH, kvx::host::DefaultState());
  return *session;
}

void BM_ComputeVarAttrs(benchmark::State& state, const char* name) {
  auto& s = SharedSession();
  kvx::Ptr<kvx::HostVariable> record = s.Find("CURROUTPSPAN")->AsVariable();
  for (auto _ : state) {
    auto out = s.model().ComputeVarAttrs(s.kernel(), s.component_model(), name, record);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK_CAPTURE(BM_ComputeVarAttrs, registered, "CURROUTPSPAN");
BENCHMARK_CAPTURE(BM_ComputeVarAttrs, unknown, "TAG");

}  // namespace

BENCHMARK_MAIN();
