// Registration lists and name indexes built while the component compiles:
// the rows of several tables in one list, and a sorted index from an item's
// name to its position in that list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kvx {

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

// The row of `name` in a registration list, or nothing.
template <class T, std::size_t N>
constexpr const T* Lookup(const NameIndex<N>& index, const std::array<const T*, N>& rows,
                          std::string_view name) {
  int pos = index.Find(name);
  return pos < 0 ? nullptr : rows[static_cast<std::size_t>(pos)];
}

}  // namespace kvx
