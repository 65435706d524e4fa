// Fault injection: every host call that a request makes can fail. For every
// registered item and every Compute operation of its kind, and for every
// method body, the k-th counted host call (runtime operations included) is
// made to fail, for every k from 1 to the number of calls the request makes
// when nothing fails. Each time the request must end with exactly that error,
// make no call after it, and leave the record as the calls before it wrote it.
// The sanitizer build runs the same test for crashes and leaks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"
#include "host/core/compute_table.h"
#include "host/core/records.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/presentation/json.h"
#include "model/codes.h"
#include "model/runtime.h"
#include "tests/fake_runtime.h"

namespace kvx::host {

// A Compute operation as a test parameter: its name.
void PrintTo(const ComputeOperation& op, std::ostream* os) { *os << op.name; }

}  // namespace kvx::host

namespace kvx::test {
namespace {

using host::Session;
using Lines = std::vector<std::string>;
using Record = Ptr<host::ItemRecord>;

// A new, empty record of the host for a registered item, as a host creates
// one before it asks the component to fill it.
Record FreshRecord(Session& s, const Record& item) {
  Record fresh = host::NewRecord(s.factory(), item->ref()->kind());
  if (fresh) fresh->set_ref(item->ref());
  return fresh;
}

// The kernel the requests run with: the session's, except that it hands out
// the run-time record of a variable, array, collection or method computed
// once, as a host that keeps its run-time records does (the session's kernel
// computes one anew for every look-up, which makes requests that read a code
// table once per entry slow to repeat thousands of times). Every call is
// journaled and counted exactly as by the session's kernel.
class CachingKernel final : public HostKernel {
 public:
  explicit CachingKernel(Session& s) : s_(s) {}

  Ptr<HostVariable> GetVariable(const Ptr<HostItemRef>& ref) override {
    return Cached(variables_, ref, "GetVariable", [&] { return s_.kernel().GetVariable(ref); });
  }
  Ptr<HostItemArray> GetArray(const Ptr<HostItemRef>& ref) override {
    return Cached(arrays_, ref, "GetArray", [&] { return s_.kernel().GetArray(ref); });
  }
  Ptr<HostCollection> GetCollection(const Ptr<HostItemRef>& ref) override {
    return Cached(collections_, ref, "GetCollection", [&] { return s_.kernel().GetCollection(ref); });
  }
  Ptr<HostItem> GetArrayElement(const Ptr<HostArrayView>& array, const Tagged& index) override {
    return s_.kernel().GetArrayElement(array, index);
  }
  Ptr<HostItem> GetCollectionMember(const Ptr<HostCollectionView>& collection,
                                    const Tagged& member) override {
    return s_.kernel().GetCollectionMember(collection, member);
  }
  Ptr<HostMethod> GetMethod(const Ptr<HostItemRef>& ref) override {
    return Cached(methods_, ref, "GetMethod", [&] { return s_.kernel().GetMethod(ref); });
  }

 private:
  template <class T, class Fetch>
  Ptr<T> Cached(std::map<std::string, Ptr<T>, std::less<>>& cache, const Ptr<HostItemRef>& ref,
                std::string_view op, Fetch fetch) {
    auto own =
        std::dynamic_pointer_cast<host::ItemRef>(static_cast<const std::shared_ptr<HostItemRef>&>(ref));
    if (own) {
      if (auto it = cache.find(own->name()); it != cache.end()) {
        s_.journal().Call("HostKernel", op, ref);
        return it->second;
      }
    }
    Ptr<T> record = fetch();
    if (own) cache.emplace(own->name(), record);
    return record;
  }

  Session& s_;
  std::map<std::string, Ptr<HostVariable>, std::less<>> variables_;
  std::map<std::string, Ptr<HostItemArray>, std::less<>> arrays_;
  std::map<std::string, Ptr<HostCollection>, std::less<>> collections_;
  std::map<std::string, Ptr<HostMethod>, std::less<>> methods_;
};

// Every Compute operation that fills the record of a registered item.
std::vector<host::ComputeOperation> ItemOperations() {
  std::vector<host::ComputeOperation> out;
  for (const host::ComputeOperation& op : host::kComputeOperations)
    if (op.kind >= 0 && op.kind != ItemKind::EditDisplay) out.push_back(op);
  return out;
}

// What one run of a request left: its error, its journal, its counted calls
// and its record as ddhost shows it.
struct RunResult {
  std::optional<HostError> error;
  Lines trace;
  std::size_t calls = 0;
  std::string record;
};

// Runs `request` with the k-th counted call failing (0: none fails); the
// record's JSON only when `show` is set.
RunResult RunFailingAt(Session& s, std::size_t k, const Record& record, const std::function<void()>& request,
                       bool show = false) {
  // Only the clean run keeps its journal; a failing run is checked by its
  // count of calls and by the failing call, which its error names.
  s.journal().Enable(k == 0);
  s.journal().Clear();
  s.journal().FailAt(k);
  RunResult run;
  try {
    request();
  } catch (const HostError& e) {
    run.error = e;
  } catch (const std::exception& e) {
    // Anything but the host's error escaping the component is a fault.
    run.error = HostError(0, "not a host error", e.what());
  }
  run.calls = s.journal().count();
  s.journal().FailAt(0);
  run.trace = s.journal().lines();
  if (record && show) {
    host::Outcome o;
    o.record = record;
    o.kind = record->ref()->kind();
    run.record = host::DumpJson(host::OutcomeJson(o, false));
  }
  return run;
}

// The record is compared for the first calls of every request (the records
// of the longest requests are large, and comparing them at every call would
// make the run quadratic in their size).
constexpr std::size_t kRecordChecks = 100;

// Fails every call of one request in turn; returns the number of calls
// (injection points). `make_record` gives the record a run fills (or
// nothing), `request` runs the request on the last record made.
std::size_t FailEveryCall(Session& s, const std::string& what, const std::function<Record()>& make_record,
                          const std::function<void(const Record&)>& request) {
  Record record = make_record();
  const RunResult clean = RunFailingAt(s, 0, record, [&] { request(record); });
  if (clean.error) {
    ADD_FAILURE() << what << " fails with nothing injected: " << clean.error->source() << ": "
                  << clean.error->description();
    return 0;
  }
  EXPECT_EQ(clean.trace.size(), clean.calls) << what;
  auto creation = [&](std::size_t call) { return clean.trace[call - 1].starts_with("HostFactory."); };
  std::string previous_record;
  for (std::size_t k = 1; k <= clean.calls; ++k) {
    record = make_record();
    const bool show = k <= kRecordChecks && (creation(k) || (k > 1 && creation(k - 1)));
    const RunResult run = RunFailingAt(
        s, k, record, [&] { request(record); }, show);
    const std::string at = what + ", call " + std::to_string(k) + " of " + std::to_string(clean.calls);
    if (!run.error) {
      ADD_FAILURE() << at << ": the request succeeded";
      return k;
    }
    const bool same_error = run.error->number() == kErrFail && run.error->source() == "host" &&
                            run.error->description() ==
                                "injected failure of call " + std::to_string(k) + ": " + clean.trace[k - 1];
    // Nothing after the failing call.
    const bool stopped = run.calls == k;
    // A creation changes no record: failing right after it leaves the record
    // as failing at it did.
    const bool kept = !show || k == 1 || !creation(k - 1) || run.record == previous_record;
    if (!same_error || !stopped || !kept) {
      ADD_FAILURE() << at << " (" << clean.trace[k - 1] << "):" << (same_error ? "" : " another error: ")
                    << (same_error ? "" : run.error->source() + ": " + run.error->description())
                    << (stopped ? "" : " calls after the failing one: " + std::to_string(run.calls - k))
                    << (kept ? "" : " the record changed after a creation");
      return k;
    }
    previous_record = run.record;
  }
  return clean.calls;
}

// One Compute operation over every item of its kind.
class ComputeFaults : public ::testing::TestWithParam<host::ComputeOperation> {};

TEST_P(ComputeFaults, EveryHostCallFailsWithItsError) {
  const host::ComputeOperation& op = GetParam();
  auto s = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  CachingKernel kernel(*s);
  std::size_t points = 0;
  std::size_t requests = 0;
  for (const Record& item : s->items()) {
    if (op.kind != item->ref()->kind()) continue;
    const std::string name = item->name();
    points += FailEveryCall(
        *s, std::string(op.name) + "(" + name + ")", [&] { return FreshRecord(*s, item); },
        [&](const Record& record) {
          host::ComputeRecord bound = op.bind(std::static_pointer_cast<HostItem>(record), name);
          op.call(s->model(), kernel, s->component_model(), name, bound);
        });
    ++requests;
  }
  std::cout << "fault injection: " << points << " injection points in " << requests << " " << op.name
            << " requests\n";
  RecordProperty("injection_points", static_cast<int>(points));
  EXPECT_GE(points, requests);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, ComputeFaults, ::testing::ValuesIn(ItemOperations()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Method bodies

// How the operator and the device answer a run.
struct Script {
  int abort_from = 0;  // AbortRequested answers true from this check on (0: never)
  std::string_view selection_name{};
  int selection = 0;  // the value GetLongValue gives for selection_name
};

// An abort-method list as the runtime hands it out.
class RefSequence final : public HostRefSequence, public host::Record {
 public:
  RefSequence(host::JournalPtr j, std::vector<Ptr<HostItemRef>> refs)
      : host::Record(std::move(j), "HostRefSequence"), refs_(std::move(refs)) {}
  std::int32_t Count() override {
    Note("Count");
    return static_cast<std::int32_t>(refs_.size());
  }
  Ptr<HostItemRef> Item(std::int32_t position) override {
    Note("Item", position);
    return refs_.at(static_cast<std::size_t>(position));
  }

 private:
  std::vector<Ptr<HostItemRef>> refs_;
};

// The runtime's answers when every operation is a counted host call of the
// session's journal, so that fault injection reaches it. Current values come
// from the host's values and everything else plainly; assignments are
// acknowledged and kept nowhere, so that every run of a body is the same.
class CountedRun : public RuntimeScript {
 public:
  CountedRun(Session& s, const Script& script, int& checks, std::vector<std::string>& abort_methods)
      : s_(s), script_(script), checks_(checks), abort_methods_(abort_methods) {}

  template <class... Args>
  void Note(std::string_view op, const Args&... args) {
    s_.journal().Call("HostMethodRuntime", op, args...);
  }
  Ptr<HostObject> SecondInterface() {
    return std::make_shared<RefSequence>(s_.factory().journal(), std::vector<Ptr<HostItemRef>>{});
  }
  Truth AbortRequested() {
    ++checks_;
    return ToTruth(script_.abort_from != 0 && checks_ >= script_.abort_from);
  }
  Ptr<HostRefSequence> AbortMethods() {
    std::vector<Ptr<HostItemRef>> refs;
    for (const auto& name : abort_methods_) refs.push_back(s_.factory().MakeRef(name, ItemKind::Method));
    return std::make_shared<RefSequence>(s_.factory().journal(), std::move(refs));
  }
  Truth AddAbortMethod(std::string_view method) {
    abort_methods_.emplace_back(method);
    return kTrue;
  }
  double Value(std::string_view variable) const {
    if (!script_.selection_name.empty() && variable == script_.selection_name) return script_.selection;
    auto it = s_.values().find(variable);
    return it == s_.values().end() || !it->second.is_number() ? 0 : it->second.as_double();
  }

 private:
  Session& s_;
  const Script& script_;
  int& checks_;
  std::vector<std::string>& abort_methods_;
};

TEST(FaultInjection, EveryCallOfEveryMethodBodyFailsWithItsError) {
  auto s = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  CachingKernel kernel(*s);
  // Each body without an abort and with an abort requested from its first,
  // second, third or fourth check on; the trim also at each selection.
  std::vector<Script> scripts;
  for (int abort_from : {0, 1, 2, 3, 4}) {
    for (int selection : {0, 1, 2}) scripts.push_back({abort_from, "CURROUTPADJSEL", selection});
  }
  std::size_t points = 0;
  std::size_t runs = 0;
  for (const Record& item : s->items()) {
    if (item->ref()->kind() != ItemKind::Method) continue;
    const std::string name = item->name();
    std::set<Lines> seen;  // scripts that lead along the same path are run once
    for (const Script& script : scripts) {
      int checks = 0;
      std::vector<std::string> abort_methods;
      s->component_model().set_runtime_provider(
          [&](std::int32_t, std::string_view) -> Ptr<HostMethodRuntime> {
            return std::make_shared<FakeRuntime<CountedRun>>(*s, script, checks, abort_methods);
          });
      auto body = [&](const Record&) {
        checks = 0;
        abort_methods.clear();
        Truth in_abort = kFalse;
        s->model().ExecuteMethodBody(kernel, s->component_model(), name, 7, in_abort);
      };
      const RunResult clean = RunFailingAt(*s, 0, nullptr, [&] { body(nullptr); });
      if (!seen.insert(clean.trace).second) continue;
      const std::string what = "ExecuteMethodBody(" + name + ") abort from check " +
                               std::to_string(script.abort_from) + ", selection " +
                               std::to_string(script.selection);
      points += FailEveryCall(
          *s, what, [] { return Record(); }, body);
      ++runs;
    }
    s->component_model().set_runtime_provider(nullptr);
  }
  std::cout << "fault injection: " << points << " injection points in " << runs << " method body runs\n";
  RecordProperty("injection_points", static_cast<int>(points));
  EXPECT_GT(points, runs);
}

}  // namespace
}  // namespace kvx::test
