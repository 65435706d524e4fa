// How a collection is described: its label and members. Every member refers
// to a variable.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "common/context.h"

namespace kvx::coll {

struct Member {
  std::string_view name;        // the name by which the host finds the member
  std::string_view variable{};  // the variable it refers to
  std::string_view description = "";
  std::string_view help = "";
};

struct Desc {
  std::string_view name;
  std::optional<std::string_view> label{};  // written where present
  std::span<const Member> members{};
};

void Describe(const Desc& desc, const Ctx& ctx, HostCollection& record);

}  // namespace kvx::coll
