#include "methods/method.h"

namespace kvx::method {

// Method rows are filled in with label, help and class; an empty row leaves
// the record.
void Describe(const Desc&, const Ctx&, HostMethod&) {}

}  // namespace kvx::method
