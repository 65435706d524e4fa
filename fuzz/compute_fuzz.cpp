// The component's dispatch under arbitrary requests: every Compute operation
// and ExecuteMethodBody, with a registered or an arbitrary name, on a new
// record (or on nothing), after current values of any kind (NaN, infinities,
// the largest numbers, texts where numbers are expected, the empty value)
// were given to registered or unregistered variables. A method body meets a
// runtime whose every answer comes from the fuzzer. The host's errors may
// end a request; anything else that escapes, and any sanitizer report, is a
// finding.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "host/core/compute_table.h"
#include "host/core/records.h"
#include "model/codes.h"
#include "model/runtime.h"
#include "tests/fake_runtime.h"

namespace kvx::fuzz {
namespace {

// A method runtime's answers taken from the fuzzer's bytes; now and then an
// operation fails, as a host's may.
class FuzzedRun : public test::RuntimeScript {
 public:
  FuzzedRun(host::Session& s, FuzzedDataProvider& in) : s_(s), in_(in) {}

  template <class... Args>
  void Note(std::string_view, const Args&...) {
    if (in_.ConsumeIntegral<std::uint8_t>() == 0xFF)
      throw HostError(kErrFail, "host", "runtime operation failed");
  }
  Ptr<HostObject> SecondInterface() {
    if (in_.ConsumeIntegral<std::uint8_t>() == 0) return nullptr;  // a runtime without it
    return std::make_shared<test::FakeRefSequence>();
  }
  Truth AbortRequested() { return ToTruth(in_.ConsumeBool()); }
  Ptr<HostRefSequence> AbortMethods() {
    std::vector<Ptr<HostItemRef>> refs;
    const int count = in_.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i)
      refs.push_back(s_.factory().MakeRef(ItemName(in_, s_, ItemKind::Method), ItemKind::Method));
    return std::make_shared<test::FakeRefSequence>(std::move(refs));
  }
  Truth AddAbortMethod(std::string_view) { return ToTruth(in_.ConsumeBool()); }
  Truth Taken() { return ToTruth(in_.ConsumeBool()); }
  std::int32_t Number() { return in_.ConsumeIntegral<std::int32_t>(); }
  std::string Dictionary(std::string_view text) {
    return in_.ConsumeBool() ? std::string(text) : in_.ConsumeRandomLengthString(200);
  }
  double Value(std::string_view) { return AnyValueNumber(); }
  void Status(const Ptr<MethodLocalArray>& status) { status->Value(in_.ConsumeBytesAsString(3)); }

 private:
  // Any number, whole ones and the extremes often.
  double AnyValueNumber() {
    return in_.ConsumeBool() ? static_cast<double>(in_.ConsumeIntegral<std::int32_t>()) : AnyDouble(in_);
  }

  host::Session& s_;
  FuzzedDataProvider& in_;
};

// A new record for an operation, with a reference to `name`: the host's
// class for the operation's kind (an edit display's record is a variable's,
// a specifier's a relation's); nothing when the fuzzer says so.
Ptr<HostObject> Fresh(host::Session& s, FuzzedDataProvider& in, const std::string& name,
                      const host::ComputeOperation& op) {
  if (in.ConsumeIntegral<std::uint8_t>() == 0) return nullptr;
  const std::int32_t kind = op.kind < 0 ? ItemKind::Relation : op.kind;
  auto record = host::NewRecord(s.factory(), kind == ItemKind::EditDisplay ? ItemKind::Variable : kind);
  record->set_ref(s.factory().MakeRef(name, kind));
  return std::static_pointer_cast<HostItem>(record);
}

void Request(host::Session& s, FuzzedDataProvider& in) {
  const IDDDataModel& m = s.model();
  HostKernel& k = s.kernel();
  HostComponentModel& cm = s.component_model();
  constexpr int kOperations = static_cast<int>(host::kComputeOperations.size());
  // Every Compute operation, then ExecuteMethodBody, then GetCompilerAttrs.
  const int op = in.ConsumeIntegralInRange(0, kOperations + 1);
  const host::ComputeOperation* compute = op < kOperations ? &host::kComputeOperations[op] : nullptr;
  // The kind of the item named: an edit display or a specifier may name anything.
  std::int32_t kind = op == kOperations ? ItemKind::Method : -1;
  if (compute && compute->kind != ItemKind::EditDisplay) kind = compute->kind;
  const std::string name = ItemName(in, s, in.ConsumeBool() ? kind : -1);
  // Current values of any kind for any variables, the item's own included.
  const int values = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < values; ++i) {
    std::string variable = ItemName(in, s, ItemKind::Variable);
    s.values()[variable] = AnyValue(in);
  }
  if (compute) {
    host::ComputeRecord record = compute->bind(Fresh(s, in, name, *compute), name);
    compute->call(m, k, cm, name, record);
  } else if (op == kOperations) {
    s.component_model().set_runtime_provider([&](std::int32_t, std::string_view) -> Ptr<HostMethodRuntime> {
      if (in.ConsumeIntegral<std::uint8_t>() == 0) return nullptr;  // a host that gives none
      return std::make_shared<test::FakeRuntime<FuzzedRun>>(s, in);
    });
    Truth in_abort = ToTruth(in.ConsumeBool());
    try {
      m.ExecuteMethodBody(k, cm, name, in.ConsumeIntegral<std::int32_t>(), in_abort);
    } catch (...) {
      s.component_model().set_runtime_provider(nullptr);
      throw;
    }
    s.component_model().set_runtime_provider(nullptr);
  } else {
    (void)m.GetCompilerAttrs();
  }
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvx::fuzz::SharedSession();  // loads the component before fuzzing starts
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::host::Session& s = kvx::fuzz::SharedSession();
  kvx::fuzz::ResetSession(s);
  return kvx::fuzz::RunInput(data, size, "request",
                             [&](FuzzedDataProvider& in) { kvx::fuzz::Request(s, in); });
}
