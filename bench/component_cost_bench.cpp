// The component's own cost. Against the null host (records that keep
// nothing, see null_host.h) nearly all the time of a request is the
// component's: the sweep time divided by the host calls it makes is the
// component's cost per host call, shown next to the cost of one empty
// virtual call measured in the same run. The same runs count the heap
// allocations made outside null-host code, that is the component's own.
// The growth benchmarks show the sweep time against the host calls per
// item: items grouped by their number of host calls, a constant time per
// call across the groups means the cost grows linearly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/empty_call.h"
#include "bench/null_host.h"
#include "bench/requests.h"

namespace kvx::bench {
namespace {

// CPU time of the calling thread, in nanoseconds: like the benchmarks' own
// figures, it leaves out the time other processes take.
double ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Nanoseconds per empty virtual call, the best of a few timed rounds.
double EmptyCallNanoseconds() {
  constexpr std::int64_t kCalls = 1 << 22;
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    Callee* callee = &EmptyCallee();
    const double start = ThreadCpuNanoseconds();
    for (std::int64_t i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(callee);
      callee->Call();
    }
    best = std::min(best, (ThreadCpuNanoseconds() - start) / static_cast<double>(kCalls));
  }
  return best;
}

// The allocation counter sees the component's allocations: the component
// allocates the collection that GetCompilerAttrs hands out.
void CheckAllocationCounting() {
  static const bool checked = [] {
    const std::uint64_t before = CountedAllocations().others;
    auto attrs = ReferenceSession().model().GetCompilerAttrs();
    if (CountedAllocations().others == before) {
      std::fprintf(stderr, "kvx_bench: the component's allocations are not counted\n");
      std::exit(1);
    }
    return true;
  }();
  (void)checked;
}

void BM_EmptyVirtualCall(benchmark::State& state) {
  Callee* callee = &EmptyCallee();
  for (auto _ : state) {
    benchmark::DoNotOptimize(callee);
    callee->Call();
  }
}
BENCHMARK(BM_EmptyVirtualCall);

// The registered items (kind and name) in registration order.
std::vector<std::pair<std::int32_t, std::string>> Items() {
  std::vector<std::pair<std::int32_t, std::string>> items;
  for (const auto& item : ReferenceSession().items()) items.emplace_back(item->ref()->kind(), item->name());
  return items;
}

// What a component-cost benchmark measures besides its time: the clock,
// the host calls and the allocations from the start of its timed loop.
struct Meter {
  explicit Meter(NullHost& host) : h(host), empty_call_ns(EmptyCallNanoseconds()) {
    CheckAllocationCounting();
    h.ResetCalls();
    allocations = CountedAllocations();
    start = ThreadCpuNanoseconds();
  }
  NullHost& h;
  double empty_call_ns;
  Allocations allocations;
  double start;
};

// Host calls, time per call and its ratio to an empty virtual call, and the
// allocations per iteration inside and outside null-host code.
void ReportComponentCost(benchmark::State& state, const Meter& meter) {
  const double took = ThreadCpuNanoseconds() - meter.start;
  const Allocations after = CountedAllocations();
  const Allocations& before = meter.allocations;
  const NullHost& h = meter.h;
  const double empty_call_ns = meter.empty_call_ns;
  const auto iterations = static_cast<double>(state.iterations());
  const auto calls = static_cast<double>(h.calls());
  state.counters["host_calls"] = calls / iterations;
  state.counters["time_per_call"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["empty_call_ns"] = empty_call_ns;
  state.counters["ratio_to_empty_call"] = calls == 0 ? 0 : took / calls / empty_call_ns;
  state.counters["component_allocs"] = static_cast<double>(after.others - before.others) / iterations;
  state.counters["null_host_allocs"] = static_cast<double>(after.null_host - before.null_host) / iterations;
}

// Every registered item once against the null host. With shared records the
// null host allocates nothing; with fresh records it allocates one record per
// creation the component asks for, counted apart.
void BM_SweepNullHost(benchmark::State& state) {
  const auto mode = static_cast<NullHost::Records>(state.range(0));
  const IDDDataModel& m = ReferenceSession().model();
  NullHost h(mode);
  std::vector<Target> targets;
  for (const auto& [kind, name] : Items()) targets.push_back(NullTarget(h, kind, name));
  const Meter meter(h);
  for (auto _ : state) {
    for (Target& t : targets) Compute(m, h.kernel(), h.component_model(), t);
  }
  ReportComponentCost(state, meter);
}
BENCHMARK(BM_SweepNullHost)
    ->ArgName("fresh_records")
    ->Arg(static_cast<int>(NullHost::Records::Shared))
    ->Arg(static_cast<int>(NullHost::Records::Fresh))
    ->Unit(benchmark::kMicrosecond);

// The reference host's sweep against the component's own cost, in the same
// run: each iteration sweeps every item once with the reference host (new,
// empty records, made before the clock runs) and once against the null host
// with a fresh record per creation. `ratio` is the reference host's time
// over the null host's: what the reference host adds to the component's own
// work.
void BM_SweepAgainstComponent(benchmark::State& state) {
  host::Session& s = ReferenceSession();
  const IDDDataModel& m = s.model();
  NullHost h(NullHost::Records::Fresh);
  std::vector<Target> null_targets;
  for (const auto& [kind, name] : Items()) null_targets.push_back(NullTarget(h, kind, name));
  std::vector<Target> targets;
  targets.reserve(s.items().size());
  s.journal().FailAt(0);
  double reference_ns = 0, component_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    targets.clear();
    for (const auto& item : s.items()) targets.push_back(FreshTarget(s, item));
    state.ResumeTiming();
    const double start = ThreadCpuNanoseconds();
    for (Target& t : targets) Compute(m, s.kernel(), s.component_model(), t);
    const double middle = ThreadCpuNanoseconds();
    for (Target& t : null_targets) Compute(m, h.kernel(), h.component_model(), t);
    component_ns += ThreadCpuNanoseconds() - middle;
    reference_ns += middle - start;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["reference_us"] = reference_ns / iterations / 1000;
  state.counters["component_us"] = component_ns / iterations / 1000;
  state.counters["ratio"] = component_ns == 0 ? 0 : reference_ns / component_ns;
}
BENCHMARK(BM_SweepAgainstComponent)->Unit(benchmark::kMicrosecond);

// One method body against the null host (the null runtime answers every
// interaction with 0 and never asks for an abort).
void BM_MethodBodyNullHost(benchmark::State& state, std::string_view name) {
  const IDDDataModel& m = ReferenceSession().model();
  NullHost h;
  const Meter meter(h);
  for (auto _ : state) {
    Truth in_abort = kFalse;
    m.ExecuteMethodBody(h.kernel(), h.component_model(), name, 7, in_abort);
  }
  ReportComponentCost(state, meter);
}
BENCHMARK_CAPTURE(BM_MethodBodyNullHost, TrimmCurrOutp1, "TrimmCurrOutp1");
BENCHMARK_CAPTURE(BM_MethodBodyNullHost, IsRelSymmetry, "IsRelSymmetry");

// Growth. Some requests make the reference host compute run-time records of
// other items (a code table whose entries are copied, the array of an index
// type): the host runs those nested requests itself and keeps their calls out
// of the request's count, so these items are timed apart. The others, and
// every item against the null host, are sorted by the host calls one request
// makes and cut into kGroups groups of about equal size; each benchmark
// sweeps one group.
constexpr int kGroups = 6;

struct Measured {
  Ptr<host::ItemRecord> item;
  std::uint64_t reference_calls = 0;
  std::uint64_t null_host_calls = 0;
  bool runtime_records = false;  // the reference host computes run-time records for it
};

// True when the request reads nothing through the kernel but current values:
// every kernel call is a GetVariable whose record is asked for its Value only.
bool ReadsValuesOnly(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("HostKernel.")) continue;
    if (!lines[i].starts_with("HostKernel.GetVariable(")) return false;
    if (i + 1 == lines.size() || lines[i + 1] != "HostVariable.Value()") return false;
  }
  return true;
}

const std::vector<Measured>& MeasuredItems() {
  static const std::vector<Measured> measured = [] {
    host::Session& s = ReferenceSession();
    NullHost h;
    std::vector<Measured> out;
    s.journal().Enable(true);
    for (const auto& item : s.items()) {
      Measured m{.item = item};
      s.journal().Clear();
      m.reference_calls = ReferenceCalls(s, item);
      m.runtime_records = !ReadsValuesOnly(s.journal().lines());
      Target t = NullTarget(h, item->ref()->kind(), item->name());
      h.ResetCalls();
      Compute(s.model(), h.kernel(), h.component_model(), t);
      m.null_host_calls = h.calls();
      out.push_back(m);
    }
    s.journal().Enable(false);
    s.journal().Clear();
    return out;
  }();
  return measured;
}

struct Group {
  std::vector<Ptr<host::ItemRecord>> items;
  std::uint64_t calls = 0;  // host calls of one sweep of the group
};

Group GroupOf(bool on_null_host, int group) {
  std::vector<std::pair<std::uint64_t, Ptr<host::ItemRecord>>> counted;
  for (const Measured& m : MeasuredItems()) {
    if (on_null_host) {
      counted.emplace_back(m.null_host_calls, m.item);
    } else if (!m.runtime_records) {
      counted.emplace_back(m.reference_calls, m.item);
    }
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t begin = counted.size() * static_cast<std::size_t>(group) / kGroups;
  const std::size_t end = counted.size() * static_cast<std::size_t>(group + 1) / kGroups;
  Group g;
  for (std::size_t i = begin; i < end; ++i) {
    g.items.push_back(counted[i].second);
    g.calls += counted[i].first;
  }
  return g;
}

void ReportGrowth(benchmark::State& state, const Group& g) {
  const auto items = static_cast<double>(g.items.size());
  const auto calls = static_cast<double>(g.calls);
  state.counters["items"] = items;
  state.counters["calls_per_item"] = calls / items;
  state.counters["time_per_item"] =
      benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["time_per_call"] =
      benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A sweep of the group's items on the reference host, new records for every
// sweep, made while the clock stands.
void SweepReference(benchmark::State& state, const Group& g) {
  host::Session& s = ReferenceSession();
  std::vector<Target> targets;
  for (auto _ : state) {
    state.PauseTiming();
    targets.clear();
    for (const auto& item : g.items) targets.push_back(FreshTarget(s, item));
    state.ResumeTiming();
    for (Target& t : targets) Compute(s.model(), s.kernel(), s.component_model(), t);
  }
  ReportGrowth(state, g);
}

void BM_Growth(benchmark::State& state) {
  SweepReference(state, GroupOf(false, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Growth)->ArgName("group")->DenseRange(0, kGroups - 1)->Unit(benchmark::kMicrosecond);

// The items whose requests make the reference host compute run-time records.
void BM_SweepRuntimeRecordItems(benchmark::State& state) {
  Group g;
  for (const Measured& m : MeasuredItems()) {
    if (!m.runtime_records) continue;
    g.items.push_back(m.item);
    g.calls += m.reference_calls;
  }
  SweepReference(state, g);
}
BENCHMARK(BM_SweepRuntimeRecordItems)->Unit(benchmark::kMicrosecond);

void BM_GrowthNullHost(benchmark::State& state) {
  host::Session& s = ReferenceSession();
  const Group g = GroupOf(true, static_cast<int>(state.range(0)));
  NullHost h;
  std::vector<Target> targets;
  for (const auto& item : g.items) targets.push_back(NullTarget(h, item->ref()->kind(), item->name()));
  for (auto _ : state) {
    for (Target& t : targets) Compute(s.model(), h.kernel(), h.component_model(), t);
  }
  ReportGrowth(state, g);
}
BENCHMARK(BM_GrowthNullHost)->ArgName("group")->DenseRange(0, kGroups - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvx::bench

BENCHMARK_MAIN();
