#pragma once
// 128-bit UUIDs. random() is a version-4 UUID from the kernel's secure source
// (getrandom); text() is the canonical 8-4-4-4-12 form in upper case; parse()
// accepts exactly that form with hex digits of either case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  static Uuid random();
  static std::optional<Uuid> parse(std::string_view text);
  std::string text() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
};

// Fills buf from the kernel's secure random source.
void secureRandomBytes(void* buf, size_t len);

}  // namespace base
