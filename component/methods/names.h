// The names of registered items that method bodies use, checked while the
// component compiles: a body that names an unknown variable or method does
// not build.
#pragma once

#include "methods/index.h"
#include "variables/index.h"

namespace kvx::method {

// A variable that a body reads or assigns.
consteval std::string_view Variable(std::string_view name) { return var::VariableName(name); }

}  // namespace kvx::method
