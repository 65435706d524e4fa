// The registration list of the methods and its name index.
#pragma once

#include "common/name_index.h"
#include "methods/methods.h"

namespace kvx::method {

inline constexpr auto kMethodList = Flatten(kMethods);
inline constexpr auto kMethodIndex = MakeIndex(kMethodList);

}  // namespace kvx::method
