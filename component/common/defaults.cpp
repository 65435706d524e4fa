/*
 * Default attribute routines that clear every class flag of a variable or method and both handling
 * flags of a variable.
 */
#include "common/defaults.h"

namespace kvx {

void ClassDefault(const Ctx&, HostFlagSet& flags) {
  for (std::int32_t i = 0; i < VarClass::Count; ++i) flags.Flag(i, kFalse);
}

void HandlingDefault(const Ctx&, HostVariable& variable) {
  variable.Handling(Handling::Write, kFalse);
  variable.Handling(Handling::Read, kFalse);
}

void MethodClassDefault(const Ctx&, HostFlagSet& flags) {
  for (std::int32_t i = 0; i < MethodClass::Count; ++i) flags.Flag(i, kFalse);
}

}  // namespace kvx
