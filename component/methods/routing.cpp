#include "methods/routing.h"

#include "methods/index.h"

namespace kvx::method {

// The body receives the method's own name: the row's, equal to `name`.
void Run(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort) {
  const Desc* desc = Lookup(kMethodIndex, kMethodList, name);
  if (desc != nullptr && desc->body != nullptr) desc->body(ctx, desc->name, obj, in_abort);
}

}  // namespace kvx::method
