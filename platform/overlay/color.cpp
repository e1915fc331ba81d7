#include "platform/overlay/color.hpp"

#include <algorithm>

namespace platform::overlay {

namespace {
// Drawing sets this for the duration of one view's drawing; empty means the system's.
std::optional<Appearance>& currentSlot() {
  static std::optional<Appearance> slot;
  return slot;
}
}  // namespace

Appearance systemAppearanceForColours();  // ui.cpp

std::optional<std::string> Appearance::bestMatch(const std::vector<std::string_view>& names) const {
  for (std::string_view n : names) {
    if (n == name_) return std::string(n);
  }
  return std::nullopt;
}

Appearance Appearance::current() {
  if (currentSlot()) return *currentSlot();
  return systemAppearanceForColours();
}

void Appearance::performAsCurrent(const std::function<void()>& f) const {
  std::optional<Appearance> saved = currentSlot();
  currentSlot() = *this;
  struct Restore {
    std::optional<Appearance>& slot;
    std::optional<Appearance> value;
    ~Restore() { slot = std::move(value); }
  } restore{currentSlot(), std::move(saved)};
  f();
}

Color Color::dynamic(Provider provider) {
  Color c;
  c.provider_ = std::make_shared<const Provider>(std::move(provider));
  return c;
}

Rgba Color::resolve() const { return resolve(Appearance::current()); }

Rgba Color::resolve(const Appearance& appearance) const {
  if (provider_) return (*provider_)(appearance);
  return fixed_;
}

}  // namespace platform::overlay
