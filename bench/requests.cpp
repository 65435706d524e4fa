#include "bench/requests.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "device/device.h"
#include "host/core/values.h"

namespace kvx::bench {

void Compute(const IDDDataModel& m, HostKernel& k, HostComponentModel& cm, Target& t) {
  switch (t.kind) {
    case ItemKind::Variable:
      m.ComputeVarAttrs(k, cm, t.name, t.variable);
      break;
    case ItemKind::Menu:
      m.ComputeMenuAttrs(k, cm, t.name, t.menu);
      break;
    case ItemKind::Method:
      m.ComputeMethodAttrs(k, cm, t.name, t.method);
      m.ComputeMethodValidity(k, cm, t.name, t.method);
      break;
    case ItemKind::Array:
      m.ComputeArrayAttrs(k, cm, t.name, t.array);
      break;
    case ItemKind::Collection:
      m.ComputeCollectionAttrs(k, cm, t.name, t.collection);
      break;
    case ItemKind::Command:
      m.ComputeCmdAttrs(k, cm, t.name, t.command);
      break;
    case ItemKind::Relation:
      m.ComputeRefreshSpecifier(k, cm, t.name, t.relation);
      break;
    default:
      m.ComputeEditDisplayAttrs(k, cm, t.name, t.other);
      break;
  }
}

host::Session& ReferenceSession() {
  static const std::unique_ptr<host::Session> session =
      host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  return *session;
}

Target FreshTarget(host::Session& s, const Ptr<host::ItemRecord>& item) {
  const host::Factory& f = s.factory();
  Target t;
  t.kind = item->ref()->kind();
  t.name = item->name();
  auto fresh = [&]<class R>(Ptr<R> record) {
    record->set_ref(item->ref());
    return record;
  };
  switch (t.kind) {
    case ItemKind::Variable:
      t.variable = fresh(f.Make<host::Variable>());
      break;
    case ItemKind::Menu:
      t.menu = fresh(f.Make<host::Menu>());
      break;
    case ItemKind::Method:
      t.method = fresh(f.Make<host::Method>());
      break;
    case ItemKind::Array:
      t.array = fresh(f.Make<host::ItemArray>());
      break;
    case ItemKind::Collection:
      t.collection = fresh(f.Make<host::Collection>());
      break;
    case ItemKind::Command:
      t.command = fresh(f.Make<host::Command>());
      break;
    case ItemKind::Relation:
      t.relation = fresh(f.Make<host::Relation>());
      break;
    default:
      t.other = std::static_pointer_cast<HostItem>(item);
      break;
  }
  return t;
}

Ptr<host::ItemRecord> RegisteredItem(host::Session& s, std::string_view name) {
  auto item = s.Find(name);
  if (!item) {
    std::fprintf(stderr, "kvx_bench: the component registers no item named %.*s\n",
                 static_cast<int>(name.size()), name.data());
    std::exit(1);
  }
  return item;
}

Target NullTarget(NullHost& h, std::int32_t kind, std::string_view name) {
  Target t;
  t.kind = kind;
  t.name = std::string(name);
  t.variable = h.variable();
  t.menu = h.menu();
  t.method = h.method();
  t.array = h.array();
  t.collection = h.collection();
  t.command = h.command();
  t.relation = h.relation();
  t.other = h.object();
  return t;
}

std::uint64_t ReferenceCalls(host::Session& s, const Ptr<host::ItemRecord>& item) {
  Target t = FreshTarget(s, item);
  s.journal().FailAt(0);
  Compute(s.model(), s.kernel(), s.component_model(), t);
  return s.journal().count();
}

}  // namespace kvx::bench
