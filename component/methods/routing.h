// The routing of a method execution to its body, by exact name. Bodies use
// it too, to run their abort methods.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"

namespace kvx::method {

// Runs the body of the named method; an unknown name runs nothing.
void Run(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

}  // namespace kvx::method
