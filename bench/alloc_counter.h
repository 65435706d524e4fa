// Heap allocations of the benchmark process, counted by the replaced global
// operator new of this binary. The component is loaded into the same
// process, so its allocations are counted too; allocations made while the
// null host marks its own code (InNullHost) are counted apart.
#pragma once

#include <cstdint>

namespace kvx::bench {

struct Allocations {
  std::uint64_t others = 0;     // everything outside null-host code
  std::uint64_t null_host = 0;  // inside null-host code
};

// The counts of the calling thread so far.
Allocations CountedAllocations();

}  // namespace kvx::bench
