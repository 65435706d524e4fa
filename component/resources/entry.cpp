// The resource entry point of the library.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/export.h"
#include "model/interfaces.h"
#include "resources/resources.h"

// Outputs are cleared before the argument check, so every failure path leaves any pointers the
// caller passed holding null data and zero size.
KVX_EXPORT std::int32_t KvxFindResource(const char* type, std::int32_t id, const std::uint8_t** data,
                                        std::size_t* size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (!type || !data || !size) return kvx::kErrResourceNotFound;
  const auto found = kvx::resources::Find(type, id);
  if (found.empty()) return kvx::kErrResourceNotFound;
  *data = found.data();
  *size = found.size();
  return kvx::kOk;
}

// Fails the build if this function's signature stops matching the KvxFindResourceFn pointer type.
static_assert(std::is_same_v<decltype(&KvxFindResource), KvxFindResourceFn>);
