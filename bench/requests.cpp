/*
 * Prepares and runs the benchmark requests. A Target carries an item's kind, name, the Compute
 * operations for that kind and a record bound through the first of them. FreshTarget and
 * RegisteredItem draw on the reference host's session, NullTarget picks the null host's shared
 * record for the kind, Compute runs each operation in order, and ReferenceCalls reads the
 * journal's count after one request.
 */
#include "bench/requests.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "device/device.h"
#include "host/core/values.h"

namespace kvx::bench {

void Compute(const IDDDataModel& m, HostKernel& k, HostComponentModel& cm, Target& t) {
  for (const host::ComputeOperation& op : t.operations) op.call(m, k, cm, t.name, t.record);
}

host::Session& ReferenceSession() {
  // A function-local static: opened on the first call and shared by every later caller.
  static const std::unique_ptr<host::Session> session =
      host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  return *session;
}

Target FreshTarget(host::Session& s, const Ptr<host::ItemRecord>& item) {
  Target t;
  t.kind = item->ref()->kind();
  t.name = item->name();
  t.operations = host::RecordOperations(t.kind);
  Ptr<host::ItemRecord> record = host::NewRecord(s.factory(), t.kind);
  // Without a new record for this kind, the registered item itself becomes the record.
  if (record) {
    record->set_ref(item->ref());
  } else {
    record = item;
  }
  // front() requires the kind to have at least one operation; that first one binds the record.
  t.record = t.operations.front().bind(std::static_pointer_cast<HostItem>(record), t.name);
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
  t.operations = host::RecordOperations(kind);
  Ptr<HostObject> record;
  switch (kind) {
    case ItemKind::Variable:
      record = h.variable();
      break;
    case ItemKind::Menu:
      record = h.menu();
      break;
    case ItemKind::Method:
      record = h.method();
      break;
    case ItemKind::Array:
      record = h.array();
      break;
    case ItemKind::Collection:
      record = h.collection();
      break;
    case ItemKind::Command:
      record = h.command();
      break;
    case ItemKind::Relation:
      record = h.relation();
      break;
    // Any kind not listed above gets the null host's plain object record.
    default:
      record = h.object();
      break;
  }
  t.record = t.operations.front().bind(record, t.name);
  return t;
}

std::uint64_t ReferenceCalls(host::Session& s, const Ptr<host::ItemRecord>& item) {
  Target t = FreshTarget(s, item);
  s.journal().FailAt(0);
  Compute(s.model(), s.kernel(), s.component_model(), t);
  return s.journal().count();
}

}  // namespace kvx::bench
