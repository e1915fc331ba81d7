#pragma once
// The collecting buffer of one machine run.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvel::mhchem {

enum class Slot { a, b, p, o, q, d, dType, r, rdt, rd, rqt, rq, text, rm };
inline constexpr std::size_t kSlotCount = 14;

struct ChemBuffer {
  std::array<std::optional<std::string>, kSlotCount> slots;
  std::int32_t parenthesis_level = 0;
  bool begins_with_bond = false;
  bool sb = false;

  std::optional<std::string>& at(Slot s) { return slots[static_cast<std::size_t>(s)]; }
  const std::optional<std::string>& at(Slot s) const { return slots[static_cast<std::size_t>(s)]; }
  // Absent and the empty text count alike.
  bool empty(Slot s) const { return !at(s) || at(s)->empty(); }
  std::string text(Slot s) const { return at(s) ? *at(s) : std::string(); }
  std::optional<std::string> take(Slot s) {
    auto out = std::move(at(s));
    at(s).reset();
    return out;
  }
  // After "output" of "ce": the slots go, the level and beginsWithBond stay.
  void clear_slots() {
    for (auto& s : slots) s.reset();
    sb = false;
  }
  void reset() { *this = ChemBuffer{}; }
};

}  // namespace morvel::mhchem
