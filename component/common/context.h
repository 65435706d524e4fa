// What every routine of the component receives: the host's kernel and
// component model, and the host's factory of new records.
#pragma once

#include <string_view>

#include "model/codes.h"
#include "model/factory.h"
#include "model/records.h"

namespace kvx {

struct Ctx {
  HostKernel& kernel;
  HostComponentModel& cm;
  HostFactory& factory;

  Ctx(HostKernel& k, HostComponentModel& m) : kernel(k), cm(m), factory(m.Factory()) {}

  // A new reference to an item, initialised with its name and kind.
  Ptr<HostItemRef> Ref(std::string_view name, std::int32_t kind) const {
    auto ref = factory.NewItemRef();
    ref->Init(name, kind);
    return ref;
  }
};

}  // namespace kvx
