// The three default routines that every attribute routine starts from.
#pragma once

#include "common/context.h"

namespace kvx {

// Sets the 13 class flags of a variable to false, in ascending order.
void ClassDefault(const Ctx& ctx, HostFlagSet& flags);
// Sets handling flag 0 (write) and then flag 1 (read) to false.
void HandlingDefault(const Ctx& ctx, HostVariable& variable);
// Sets the 11 class flags of a method to false, in ascending order.
void MethodClassDefault(const Ctx& ctx, HostFlagSet& flags);

}  // namespace kvx
