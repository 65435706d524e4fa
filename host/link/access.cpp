/*
 * Finds which HART command and transaction carry a variable for a read or a write. FindRoute keeps
 * only the commands whose operation matches the direction. It then looks for an indexed route
 * through an index variable's array, and only if none is found, for a direct route where the
 * variable itself is a data item.
 */
#include "host/link/access.h"

#include <vector>

namespace kvx::host {

const std::vector<Ptr<DataItem>>* ItemsOf(const std::optional<Ptr<DataItemList>>& list) {
  // An absent list and a null list both give nullptr, so callers test a single pointer.
  return list && *list ? &(*list)->entries() : nullptr;
}

std::string RefName(const DataItem& item) {
  const auto& ref = item.state().ref;
  // An item without a reference gives the empty name, which callers skip.
  return ref && *ref ? (*ref)->name() : std::string();
}

std::optional<Route> FindRoute(Descriptions& descriptions, std::string_view variable, Direction direction) {
  const std::int32_t operation = direction == Direction::Read ? CmdOperation::Read : CmdOperation::Write;
  std::vector<Ptr<Command>> commands;
  for (const auto& [number, name] : descriptions.Commands()) {
    auto record = descriptions.CommandRecord(name);
    if (record->state().operation == operation) commands.push_back(std::move(record));
  }
  // The indexed access first: a block parameter travels by its index even
  // where a universal command also carries it.
  for (const auto& command : commands) {
    for (const auto& t : command->transactions()->entries()) {
      const auto* request = ItemsOf(t->state().request);
      if (!request) continue;
      for (const auto& item : *request) {
        if (!item->state().is_index) continue;
        const std::string index_variable = RefName(*item);
        if (index_variable.empty()) continue;
        // An index variable reaches its array through the indexed_array of its type; an index item
        // whose type names no array is passed over.
        auto indexed = descriptions.VariableRecord(index_variable)->type()->state().indexed_array;
        if (!indexed || !*indexed) continue;
        auto array = descriptions.ArrayRecord((*indexed)->name());
        if (auto index = Descriptions::IndexOf(*array, variable)) {
          // The route records the index variable and the variable's index in its array; a
          // transaction without a number counts as 0.
          return Route{*command->state().number, t->state().number.value_or(0), index_variable, *index};
        }
      }
    }
  }
  for (const auto& command : commands) {
    for (const auto& t : command->transactions()->entries()) {
      // A read looks for the variable in the reply and a write in the request; info and index
      // items are never taken as the carried value.
      const auto* items = ItemsOf(direction == Direction::Read ? t->state().reply : t->state().request);
      if (!items) continue;
      for (const auto& item : *items) {
        if (!item->state().is_info && !item->state().is_index && RefName(*item) == variable)
          return Route{*command->state().number, t->state().number.value_or(0), {}, 0};
      }
    }
  }
  return std::nullopt;
}

}  // namespace kvx::host
