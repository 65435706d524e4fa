// The registration lists of every item kind, in registration order, derived
// from the item tables of the blocks, and the name indexes used to dispatch
// requests. Everything here is built while the component compiles.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "commands/arrays.h"
#include "commands/collections.h"
#include "commands/commands.h"
#include "commands/relations.h"
#include "menus/block_menus.h"
#include "menus/root_menus.h"
#include "methods/methods.h"
#include "variables/curr_outp.h"
#include "variables/display.h"
#include "variables/framework.h"
#include "variables/hart.h"
#include "variables/process_sensor.h"
#include "variables/pulse_freq.h"
#include "variables/service_version.h"
#include "variables/state_io.h"
#include "variables/supervision.h"
#include "variables/totalizer.h"
#include "variables/units.h"

namespace kvx::frame {

// Pointers to the rows of several tables, in the order given.
template <class T, std::size_t... N>
consteval auto Flatten(const std::array<T, N>&... tables) {
  std::array<const T*, (N + ...)> out{};
  std::size_t i = 0;
  auto take = [&](const auto& table) {
    for (const auto& row : table) out[i++] = &row;
  };
  (take(tables), ...);
  return out;
}

// Item names sorted for a binary search, each with its registration position.
template <std::size_t N>
struct NameIndex {
  std::array<std::string_view, N> names{};
  std::array<std::uint16_t, N> positions{};

  // The registration position of `name` (exact, case-sensitive), or -1.
  constexpr int Find(std::string_view name) const {
    auto it = std::lower_bound(names.begin(), names.end(), name);
    if (it == names.end() || *it != name) return -1;
    return positions[static_cast<std::size_t>(it - names.begin())];
  }
};

template <class T, std::size_t N>
consteval NameIndex<N> MakeIndex(const std::array<const T*, N>& rows) {
  std::array<std::pair<std::string_view, std::uint16_t>, N> pairs{};
  for (std::size_t i = 0; i < N; ++i) pairs[i] = {rows[i]->name, static_cast<std::uint16_t>(i)};
  std::sort(pairs.begin(), pairs.end());
  NameIndex<N> index;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0 && pairs[i].first == pairs[i - 1].first) throw "item name registered twice";
    index.names[i] = pairs[i].first;
    index.positions[i] = pairs[i].second;
  }
  return index;
}

inline constexpr auto kVariables =
    Flatten(var::kHart, var::kFramework, var::kCurrOutp, var::kDisplay, var::kMeasVar, var::kProcPara,
            var::kPulseFreq, var::kSensPara, var::kService, var::kStateIo, var::kSupervision,
            var::kSysUnit, var::kTotalizer, var::kVersionInfo, var::kFrameworkTail);
inline constexpr auto kMenus = Flatten(menu::kRootMenus, menu::kBlockMenus, menu::kHostMenus);
inline constexpr auto kMethods = Flatten(method::kMethods);
inline constexpr auto kArrays = Flatten(arr::kParamArrays, arr::kStdArrays);
inline constexpr auto kCollections = Flatten(coll::kCollections);
inline constexpr auto kCommands = Flatten(cmd::kUniversal, cmd::kIndexed);
inline constexpr auto kRelations = Flatten(rel::kRelations);

static_assert(kVariables.size() == 206);
static_assert(kMenus.size() == 36);
static_assert(kMethods.size() == 16);
static_assert(kArrays.size() == 7);
static_assert(kCollections.size() == 4);
static_assert(kCommands.size() == 15);
static_assert(kRelations.size() == 16);

inline constexpr auto kVariableIndex = MakeIndex(kVariables);
inline constexpr auto kMenuIndex = MakeIndex(kMenus);
inline constexpr auto kMethodIndex = MakeIndex(kMethods);
inline constexpr auto kArrayIndex = MakeIndex(kArrays);
inline constexpr auto kCollectionIndex = MakeIndex(kCollections);
inline constexpr auto kCommandIndex = MakeIndex(kCommands);
inline constexpr auto kRelationIndex = MakeIndex(kRelations);

// The row of `name` in a registration list, or nothing.
template <class T, std::size_t N>
constexpr const T* Lookup(const NameIndex<N>& index, const std::array<const T*, N>& rows,
                          std::string_view name) {
  int pos = index.Find(name);
  return pos < 0 ? nullptr : rows[static_cast<std::size_t>(pos)];
}

}  // namespace kvx::frame
