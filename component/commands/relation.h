// How a refresh relation is described: what is re-read when what changes.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/context.h"

namespace kvx::rel {

// A short ordered list of variable names.
struct Names {
  std::array<std::string_view, 9> name{};
  std::size_t count = 0;
  constexpr Names() = default;
  constexpr Names(std::initializer_list<std::string_view> list) {  // NOLINT: implicit by design
    for (std::string_view n : list) name[count++] = n;
  }
  constexpr std::span<const std::string_view> view() const { return {name.data(), count}; }
};

struct Desc {
  std::string_view name;
  Names refreshed{};  // re-read by the host, in this order
  Names triggers{};   // whose change makes the host re-read them
};

void Describe(const Desc& desc, const Ctx& ctx, HostRelation& record);

}  // namespace kvx::rel
