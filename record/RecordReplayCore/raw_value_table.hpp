#pragma once
// Lookups between an enum and its raw texts, for tables kept in .cpp files:
// either (value, text) pairs, or texts listed in the enum's declaration order.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

namespace rr::raw_table {

// The text paired with value; empty when the table lacks it.
template <typename Pairs, typename E>
std::string_view textOf(const Pairs& table, E value) {
  for (const auto& [v, s] : table)
    if (v == value) return s;
  return {};
}

template <typename Pairs>
auto valueOf(const Pairs& table, std::string_view text) -> std::optional<std::decay_t<decltype(std::begin(table)->first)>> {
  for (const auto& [v, s] : table)
    if (s == text) return v;
  return std::nullopt;
}

// The enum value whose position in names holds text.
template <typename E, typename Names>
std::optional<E> indexedValueOf(const Names& names, std::string_view text) {
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace rr::raw_table
