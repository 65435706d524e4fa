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
#include "host/core/records.h"
#include "model/codes.h"
#include "model/runtime.h"

namespace kvx::fuzz {
namespace {

// A method-local object of the runtime that counts as nothing for the host.
class Sequence final : public HostRefSequence {
 public:
  explicit Sequence(std::vector<Ptr<HostItemRef>> refs) : refs_(std::move(refs)) {}
  std::int32_t Count() override { return static_cast<std::int32_t>(refs_.size()); }
  Ptr<HostItemRef> Item(std::int32_t position) override {
    if (position < 0 || static_cast<std::size_t>(position) >= refs_.size())
      throw HostError(kErrInvalidArg, "HostRefSequence.Item", "no such position");
    return refs_[static_cast<std::size_t>(position)];
  }

 private:
  std::vector<Ptr<HostItemRef>> refs_;
};

// A method runtime that answers everything from the fuzzer's bytes.
class FuzzRuntime final : public HostMethodRuntime {
 public:
  FuzzRuntime(host::Session& s, FuzzedDataProvider& in) : s_(s), in_(in) {}

  Ptr<HostObject> SecondInterface() override {
    if (in_.ConsumeIntegral<std::uint8_t>() == 0) return nullptr;  // a runtime without it
    return std::make_shared<Sequence>(std::vector<Ptr<HostItemRef>>{});
  }
  Truth AbortRequested() override { return ToTruth(in_.ConsumeBool()); }
  Ptr<HostRefSequence> AbortMethods() override {
    std::vector<Ptr<HostItemRef>> refs;
    const int count = in_.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i)
      refs.push_back(s_.factory().MakeRef(ItemName(in_, s_, ItemKind::Method), ItemKind::Method));
    return std::make_shared<Sequence>(std::move(refs));
  }
  Truth AddAbortMethod(std::string_view) override { return ToTruth(in_.ConsumeBool()); }
  void SetAllResponseCodesHandling(std::int32_t) override { MaybeFail(); }
  void SetStatusHandling(std::int32_t, std::int32_t) override { MaybeFail(); }
  void SetXmtrAllResponseCodesHandling(std::int32_t) override { MaybeFail(); }
  void SetXmtrStatusHandling(std::int32_t, std::int32_t) override { MaybeFail(); }
  std::int32_t Acknowledge(std::string_view, std::int32_t) override { return Int(); }
  std::string GetDictionaryString(std::string_view text) override {
    return in_.ConsumeBool() ? std::string(text) : in_.ConsumeRandomLengthString(200);
  }
  std::int32_t GetDeviceVariableValue(std::string_view, std::int32_t, std::string_view) override {
    return Int();
  }
  void DisplayResponseStatus(std::int32_t, std::uint8_t) override { MaybeFail(); }
  void SetLocals(const Ptr<MethodLocals>&) override { MaybeFail(); }
  std::int32_t GetLongValue(std::string_view) override { return Int(); }
  std::int16_t GetIntegerValue(std::string_view) override { return in_.ConsumeIntegral<std::int16_t>(); }
  double GetFloatValue(std::string_view) override { return AnyDouble(in_); }
  Truth AssignLong(std::string_view, std::int32_t) override { return ToTruth(in_.ConsumeBool()); }
  Truth AssignInteger(std::string_view, std::int16_t) override { return ToTruth(in_.ConsumeBool()); }
  Truth AssignFloat(std::string_view, double) override { return ToTruth(in_.ConsumeBool()); }
  Truth AssignVariable(std::string_view, std::string_view) override { return ToTruth(in_.ConsumeBool()); }
  Truth PutActionFloat(double) override { return ToTruth(in_.ConsumeBool()); }
  std::int32_t SaveValues() override { return Int(); }
  std::int32_t SendCommand(std::int32_t) override { return Int(); }
  std::int32_t SendCommandTransaction(std::int32_t, std::int32_t) override { return Int(); }
  std::int32_t SendWithStatus(std::int32_t, const Ptr<MethodLocalArray>& status) override {
    status->Value(in_.ConsumeBytesAsString(3));
    return Int();
  }

 private:
  std::int32_t Int() {
    MaybeFail();
    return in_.ConsumeIntegral<std::int32_t>();
  }
  // Now and then an operation fails, as a host's may.
  void MaybeFail() {
    if (in_.ConsumeIntegral<std::uint8_t>() == 0xFF)
      throw HostError(kErrFail, "host", "runtime operation failed");
  }

  host::Session& s_;
  FuzzedDataProvider& in_;
};

// A new record of the host's class for a kind, with a reference to `name`;
// nothing when the fuzzer says so.
template <class Concrete>
Ptr<Concrete> Fresh(host::Session& s, FuzzedDataProvider& in, const std::string& name, std::int32_t kind) {
  if (in.ConsumeIntegral<std::uint8_t>() == 0) return nullptr;
  auto record = s.factory().Make<Concrete>();
  record->set_ref(s.factory().MakeRef(name, kind));
  return record;
}

void Request(host::Session& s, FuzzedDataProvider& in) {
  const IDDDataModel& m = s.model();
  HostKernel& k = s.kernel();
  HostComponentModel& cm = s.component_model();
  const int op = in.ConsumeIntegralInRange(0, 14);
  static constexpr std::int32_t kKindOfOp[] = {ItemKind::Variable,
                                               ItemKind::Variable,
                                               ItemKind::Variable,
                                               ItemKind::Menu,
                                               ItemKind::Method,
                                               ItemKind::Method,
                                               -1,
                                               ItemKind::Array,
                                               ItemKind::Collection,
                                               ItemKind::Command,
                                               ItemKind::Relation,
                                               -1,
                                               -1,
                                               ItemKind::Method,
                                               -1};
  const std::int32_t kind = kKindOfOp[op];
  const std::string name = ItemName(in, s, in.ConsumeBool() ? kind : -1);
  // Current values of any kind for any variables, the item's own included.
  const int values = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < values; ++i) {
    std::string variable = ItemName(in, s, ItemKind::Variable);
    s.values()[variable] = AnyValue(in);
  }
  switch (op) {
    case 0: {
      Ptr<HostVariable> r = Fresh<host::Variable>(s, in, name, kind);
      m.ComputeVarAttrs(k, cm, name, r);
      break;
    }
    case 1: {
      Ptr<HostVariable> r = Fresh<host::Variable>(s, in, name, kind);
      m.ComputeVarType(k, cm, name, r);
      break;
    }
    case 2: {
      Ptr<HostVariable> r = Fresh<host::Variable>(s, in, name, kind);
      m.ComputeVarValidity(k, cm, name, r);
      break;
    }
    case 3: {
      Ptr<HostMenu> r = Fresh<host::Menu>(s, in, name, kind);
      m.ComputeMenuAttrs(k, cm, name, r);
      break;
    }
    case 4: {
      Ptr<HostMethod> r = Fresh<host::Method>(s, in, name, kind);
      m.ComputeMethodAttrs(k, cm, name, r);
      break;
    }
    case 5: {
      Ptr<HostMethod> r = Fresh<host::Method>(s, in, name, kind);
      m.ComputeMethodValidity(k, cm, name, r);
      break;
    }
    case 6: {
      Ptr<HostObject> r = Ptr<HostVariable>(Fresh<host::Variable>(s, in, name, ItemKind::EditDisplay));
      m.ComputeEditDisplayAttrs(k, cm, name, r);
      break;
    }
    case 7: {
      Ptr<HostItemArray> r = Fresh<host::ItemArray>(s, in, name, kind);
      m.ComputeArrayAttrs(k, cm, name, r);
      break;
    }
    case 8: {
      Ptr<HostCollection> r = Fresh<host::Collection>(s, in, name, kind);
      m.ComputeCollectionAttrs(k, cm, name, r);
      break;
    }
    case 9: {
      Ptr<HostCommand> r = Fresh<host::Command>(s, in, name, kind);
      m.ComputeCmdAttrs(k, cm, name, r);
      break;
    }
    case 10: {
      Ptr<HostRelation> r = Fresh<host::Relation>(s, in, name, kind);
      m.ComputeRefreshSpecifier(k, cm, name, r);
      break;
    }
    case 11: {
      Ptr<HostObject> r = Ptr<HostRelation>(Fresh<host::Relation>(s, in, name, ItemKind::Relation));
      m.ComputeUnitSpecifier(k, cm, name, r);
      break;
    }
    case 12: {
      Ptr<HostObject> r = Ptr<HostRelation>(Fresh<host::Relation>(s, in, name, ItemKind::Relation));
      m.ComputeWriteAsOneSpecifier(k, cm, name, r);
      break;
    }
    case 13: {
      s.component_model().set_runtime_provider([&](std::int32_t, std::string_view) -> Ptr<HostMethodRuntime> {
        if (in.ConsumeIntegral<std::uint8_t>() == 0) return nullptr;  // a host that gives none
        return std::make_shared<FuzzRuntime>(s, in);
      });
      Truth in_abort = ToTruth(in.ConsumeBool());
      try {
        m.ExecuteMethodBody(k, cm, name, in.ConsumeIntegral<std::int32_t>(), in_abort);
      } catch (...) {
        s.component_model().set_runtime_provider(nullptr);
        throw;
      }
      s.component_model().set_runtime_provider(nullptr);
      break;
    }
    default:
      (void)m.GetCompilerAttrs();
      break;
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
