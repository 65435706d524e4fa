// The registration lists of every item kind, in registration order, derived
// from the item tables of the blocks, and the name indexes used to dispatch
// requests. Everything here is built while the component compiles.
#pragma once

#include <array>

#include "commands/arrays.h"
#include "commands/collections.h"
#include "commands/commands.h"
#include "commands/relations.h"
#include "common/name_index.h"
#include "menus/block_menus.h"
#include "menus/root_menus.h"
#include "methods/index.h"
#include "variables/index.h"

namespace kvx::frame {

inline constexpr const auto& kVariables = var::kVariableList;
inline constexpr auto kMenus = Flatten(menu::kRootMenus, menu::kBlockMenus, menu::kHostMenus);
inline constexpr const auto& kMethods = method::kMethodList;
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

inline constexpr const auto& kVariableIndex = var::kVariableIndex;
inline constexpr auto kMenuIndex = MakeIndex(kMenus);
inline constexpr const auto& kMethodIndex = method::kMethodIndex;
inline constexpr auto kArrayIndex = MakeIndex(kArrays);
inline constexpr auto kCollectionIndex = MakeIndex(kCollections);
inline constexpr auto kCommandIndex = MakeIndex(kCommands);
inline constexpr auto kRelationIndex = MakeIndex(kRelations);

}  // namespace kvx::frame
