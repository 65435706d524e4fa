// What a host pays for the component's requests with the reference host:
// single Compute requests of representative items, the sweep over every
// registered item, and the registration through the eight Init operations.
// Every request fills a new, empty record, as a host's first look at an item
// does; creating and destroying the records is left out of the time.
//
// Counters: host_calls is the number of host calls one request (or one
// sweep, one registration) makes; time_per_call divides the time by them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/requests.h"
#include "device/device.h"
#include "host/core/component_model.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"

namespace kvx::bench {
namespace {

constexpr std::int64_t kBatch = 64;

// Host calls per iteration, and the time per host call.
void ReportCalls(benchmark::State& state, double calls) {
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["host_calls"] = calls / iterations;
  state.counters["time_per_call"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One item's Compute request on new records, kBatch records at a time.
void BM_Request(benchmark::State& state, std::string_view name) {
  host::Session& s = ReferenceSession();
  const Ptr<host::ItemRecord> item = RegisteredItem(s, name);
  std::vector<Target> batch;
  batch.reserve(kBatch);
  s.journal().FailAt(0);
  while (state.KeepRunningBatch(kBatch)) {
    state.PauseTiming();
    batch.clear();
    for (std::int64_t i = 0; i < kBatch; ++i) batch.push_back(FreshTarget(s, item));
    state.ResumeTiming();
    for (Target& t : batch) Compute(s.model(), s.kernel(), s.component_model(), t);
  }
  ReportCalls(state, static_cast<double>(s.journal().count()));
}

// The benchmarks carry the name of the operation that the item's kind runs.
void BM_ComputeVarAttrs(benchmark::State& state, std::string_view name) { BM_Request(state, name); }
void BM_ComputeCmdAttrs(benchmark::State& state, std::string_view name) { BM_Request(state, name); }
void BM_ComputeMenuAttrs(benchmark::State& state, std::string_view name) { BM_Request(state, name); }
void BM_ComputeArrayAttrs(benchmark::State& state, std::string_view name) { BM_Request(state, name); }

// Plain enumeration; conditional validity and handling; unit by selector;
// the manufacturer code table; the distributor copied from it.
BENCHMARK_CAPTURE(BM_ComputeVarAttrs, CURROUTPSPAN, "CURROUTPSPAN");
BENCHMARK_CAPTURE(BM_ComputeVarAttrs, CURROUTPSIMVAL, "CURROUTPSIMVAL");
BENCHMARK_CAPTURE(BM_ComputeVarAttrs, MEASVARVOLFLOW, "MEASVARVOLFLOW");
BENCHMARK_CAPTURE(BM_ComputeVarAttrs, company_identification_code, "company_identification_code");
BENCHMARK_CAPTURE(BM_ComputeVarAttrs, private_label_distributor, "private_label_distributor");
// Commands 0, 2 and 174.
BENCHMARK_CAPTURE(BM_ComputeCmdAttrs, read_unique_identifier, "read_unique_identifier");
BENCHMARK_CAPTURE(BM_ComputeCmdAttrs, read_pv_current_and_percent_range, "read_pv_current_and_percent_range");
BENCHMARK_CAPTURE(BM_ComputeCmdAttrs, read_member_of_array, "read_member_of_array");
BENCHMARK_CAPTURE(BM_ComputeMenuAttrs, root_menu, "root_menu");
BENCHMARK_CAPTURE(BM_ComputeMenuAttrs, upload_variables, "upload_variables");
BENCHMARK_CAPTURE(BM_ComputeArrayAttrs, arrVarParams1SubIdx1, "arrVarParams1SubIdx1");

// Every registered item once, in registration order.
void BM_Sweep(benchmark::State& state) {
  host::Session& s = ReferenceSession();
  std::vector<Target> targets;
  targets.reserve(s.items().size());
  s.journal().FailAt(0);
  for (auto _ : state) {
    state.PauseTiming();
    targets.clear();
    for (const auto& item : s.items()) targets.push_back(FreshTarget(s, item));
    state.ResumeTiming();
    for (Target& t : targets) Compute(s.model(), s.kernel(), s.component_model(), t);
  }
  ReportCalls(state, static_cast<double>(s.journal().count()));
  state.counters["items"] = static_cast<double>(s.items().size());
  state.counters["time_per_item"] =
      benchmark::Counter(static_cast<double>(s.items().size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMicrosecond);

// One method body as `ddhost run` runs it: the current output trim at 4 mA
// (warning, reference meter, the meter value entered, the value written to
// the device), through the reference method runtime, the HART link and the
// simulated device. The operator and the runner are new for every run.
void BM_MethodBody(benchmark::State& state) {
  auto s = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  s->values()["CURROUTPADJSEL"] = Tagged::I32(1);
  device::Device device(*s, s->device_state());
  device::InProcess transport(device);
  host::HartLink link(*s, transport);
  std::unique_ptr<host::ScriptedOperator> op;
  std::unique_ptr<host::MethodRunner> runner;
  s->journal().FailAt(0);
  const std::size_t frames_before = link.exchanges().size();
  for (auto _ : state) {
    state.PauseTiming();
    runner.reset();
    op = std::make_unique<host::ScriptedOperator>(std::vector<std::string>{"ok", "ok", "4.02"});
    runner = std::make_unique<host::MethodRunner>(*s, link, *op, "en");
    state.ResumeTiming();
    if (runner->Run("TrimmCurrOutp1").aborted) state.SkipWithError("the trim was aborted");
  }
  ReportCalls(state, static_cast<double>(s->journal().count()));
  state.counters["frames"] =
      static_cast<double>(link.exchanges().size() - frames_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MethodBody)->Unit(benchmark::kMicrosecond);

// The eight Init operations in order, into a new item collection and new
// command and relation lists each time.
using Init = void (IDDDataModel::*)(HostComponentModel&, HostRefList&, HostRefList&) const;
constexpr Init kInits[] = {&IDDDataModel::InitVariables, &IDDDataModel::InitMenus,
                           &IDDDataModel::InitMethods,   &IDDDataModel::InitEditDisplays,
                           &IDDDataModel::InitArrays,    &IDDDataModel::InitCollections,
                           &IDDDataModel::InitCommands,  &IDDDataModel::InitRelations};

void BM_Init(benchmark::State& state) {
  host::Session& s = ReferenceSession();
  host::Factory& f = s.factory();
  s.journal().FailAt(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto cm = std::make_shared<host::ComponentModel>(f.journal(), f, f.Make<host::ItemCollection>(),
                                                     f.Make<host::MessageLog>());
    auto commands = f.Make<host::RefList>();
    auto relations = f.Make<host::RefList>();
    state.ResumeTiming();
    for (Init init : kInits) (s.model().*init)(*cm, *commands, *relations);
    state.PauseTiming();
    cm.reset();
    commands.reset();
    relations.reset();
    state.ResumeTiming();
  }
  ReportCalls(state, static_cast<double>(s.journal().count()));
}
BENCHMARK(BM_Init)->Unit(benchmark::kMicrosecond);

void BM_InitNullHost(benchmark::State& state) {
  NullHost h;
  const IDDDataModel& m = ReferenceSession().model();
  for (auto _ : state) {
    for (Init init : kInits) (m.*init)(h.component_model(), h.command_list(), h.relation_list());
  }
  ReportCalls(state, static_cast<double>(h.calls()));
}
BENCHMARK(BM_InitNullHost)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvx::bench
