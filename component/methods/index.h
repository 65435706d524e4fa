// The registration list of the methods and its name index.
#pragma once

#include <string_view>

#include "common/name_index.h"
#include "methods/methods.h"

namespace kvx::method {

inline constexpr auto kMethodList = Flatten(kMethods);
inline constexpr auto kMethodIndex = MakeIndex(kMethodList);

// `name`, when a method is registered under it; otherwise the build stops at
// the call that names it.
consteval std::string_view MethodName(std::string_view name) {
  if (kMethodIndex.Find(name) < 0) throw "no method is registered under this name";
  return name;
}

}  // namespace kvx::method
