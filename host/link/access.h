// Which command reads or writes a variable, found in the component's own
// command descriptions: the indexed access where the variable is an element
// of the array that a request's index item selects (the block parameters
// through commands 174 and 175, the hardware block table entries through
// the sub-indices 2 to 4), otherwise a command whose reply (to read) or
// request (to write) names the variable directly (the HART items through
// their universal commands).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/link/descriptions.h"

namespace kvx::host {

struct Route {
  std::int32_t command = 0;
  std::int32_t transaction = 0;
  // The indexed access: the index variable and the index that selects the
  // variable; empty for a direct route.
  std::string index_variable;
  std::int32_t index = 0;
};

enum class Direction : std::uint8_t { Read, Write };

// The data items of a request or reply list (none when the list is absent),
// and the name of the variable an item refers to (empty for a constant).
const std::vector<Ptr<DataItem>>* ItemsOf(const std::optional<Ptr<DataItemList>>& list);
std::string RefName(const DataItem& item);

std::optional<Route> FindRoute(Descriptions& descriptions, std::string_view variable, Direction direction);

}  // namespace kvx::host
