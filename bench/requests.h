// The requests the benchmarks time: one item's Compute operations on a
// record, against the reference host or the null host, and the records to
// run them on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/null_host.h"
#include "host/core/compute_table.h"
#include "host/core/session.h"
#include "model/interfaces.h"

namespace kvx::bench {

// One item's record, and the Compute operations its kind runs.
struct Target {
  std::int32_t kind = 0;
  std::string name;
  host::ComputeRecord record;  // bound to the interface of its kind
  std::span<const host::ComputeOperation> operations;
};

// The Compute operations that a host runs for an item of the target's kind,
// as the reference host's describe does (a method: its attributes, then its
// validity). Failures propagate.
void Compute(const IDDDataModel& model, HostKernel& kernel, HostComponentModel& cm, Target& target);

// The benchmarks' reference host: the component loaded through its entry
// points, every item registered, the built-in default state.
host::Session& ReferenceSession();

// A new, empty record of the reference host for a registered item, as the
// host creates one before it asks the component to fill it.
Target FreshTarget(host::Session& session, const Ptr<host::ItemRecord>& item);
// The registered item of that name (aborts the benchmark run if none).
Ptr<host::ItemRecord> RegisteredItem(host::Session& session, std::string_view name);

// A null-host record for an item of the given kind and name.
Target NullTarget(NullHost& host, std::int32_t kind, std::string_view name);

// Host calls that one request of the item makes on the reference host.
std::uint64_t ReferenceCalls(host::Session& session, const Ptr<host::ItemRecord>& item);

}  // namespace kvx::bench
