// The component's Compute operations as one table: for each, the kind of
// item whose record it fills and the call with the record as the interface
// the operation takes. The session, the benchmarks, the fuzz target and the
// fault-injection test all dispatch through it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "host/core/factory.h"
#include "host/core/records.h"
#include "model/interfaces.h"

namespace kvx::host {

// A record under the interface an operation takes.
using ComputeRecord =
    std::variant<Ptr<HostObject>, Ptr<HostVariable>, Ptr<HostMenu>, Ptr<HostMethod>, Ptr<HostItemArray>,
                 Ptr<HostCollection>, Ptr<HostCommand>, Ptr<HostRelation>>;

struct ComputeOperation {
  std::string_view name;  // "ComputeVarAttrs"
  // The kind of item whose record it fills; -1 for the specifiers, which
  // are asked about a part of a relation rather than an item.
  std::int32_t kind;
  // A record of the kind is computed through it (Session::Compute): a
  // variable through its attributes, a method through its attributes and
  // then its validity, an edit display through ComputeEditDisplayAttrs.
  bool computes_record;
  // It answers a validity (the answer of call).
  bool validity;
  // `record` (of `name`) under the interface the operation takes, nothing
  // as nothing; a record of another interface throws HostError. Bound once,
  // a record serves every call of the operations of its kind.
  ComputeRecord (*bind)(const Ptr<HostObject>& record, std::string_view name);
  // Calls the operation on a record that `bind` of an operation of the same
  // interface gave. Returns the answer of a validity operation, kTrue for
  // the others.
  Truth (*call)(const IDDDataModel& model, HostKernel& kernel, HostComponentModel& cm, std::string_view name,
                ComputeRecord& record);
};

// Every Compute operation, in the order of the component's interface.
extern const std::array<ComputeOperation, 13> kComputeOperations;

// The operations through which a record of `kind` is computed, in order
// (any kind the table does not name: ComputeEditDisplayAttrs).
std::span<const ComputeOperation> RecordOperations(std::int32_t kind);

// A new, empty record of the host's class for `kind`, without a reference;
// nothing for a kind without records of its own (edit displays).
Ptr<ItemRecord> NewRecord(const Factory& factory, std::int32_t kind);

}  // namespace kvx::host
