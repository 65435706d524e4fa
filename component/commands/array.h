// How an array is described: its help and elements. An element names its
// item directly, or is resolved at every request from an element of another
// array.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "commands/resolve.h"
#include "common/context.h"

namespace kvx::arr {

struct Element {
  std::int32_t index = 0;
  std::string_view item{};  // the item's name, unless resolved
  std::int32_t kind = ItemKind::Variable;
  std::string_view description = "";
  std::string_view help = "";
  // Resolved elements take the reference of another array's element; when
  // there is none they keep no reference.
  std::optional<ref::ElementOf> resolved{};
};

// A parameter: the variable the device keeps under `index`.
constexpr Element Param(std::int32_t index, std::string_view variable) {
  return {.index = index, .item = variable};
}

struct Desc {
  std::string_view name;
  std::optional<std::string_view> help{};  // written where present
  std::span<const Element> elements{};
};

void Describe(const Desc& desc, const Ctx& ctx, HostItemArray& record);

}  // namespace kvx::arr
