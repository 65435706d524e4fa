// How a method is described: its attributes and its body.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"

namespace kvx::method {

using Body = void (*)(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

struct Desc {
  std::string_view name;
  Body body = nullptr;
};

void Describe(const Desc& desc, const Ctx& ctx, HostMethod& record);

}  // namespace kvx::method
