#pragma once
// Colours and appearances. A `Color` is either fixed or dynamic: a dynamic colour asks its
// provider for a value every time it is resolved, against the appearance current at that
// moment (the drawing appearance), so one colour object serves light and dark windows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::overlay {

// sRGB components in 0..1, straight (not premultiplied) alpha.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
  // Components given as whole numbers out of 255, alpha as a fraction.
  static Rgba bytes(int r, int g, int b, double a) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
  Rgba withAlpha(double alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The system's two standard looks.
inline constexpr std::string_view kAppearanceLight = "aqua";
inline constexpr std::string_view kAppearanceDark = "darkAqua";

// A named look. Windows and views may carry one; where none is set they follow their
// container and, at the top, the system.
class Appearance {
 public:
  explicit Appearance(std::string name = std::string(kAppearanceLight)) : name_(std::move(name)) {}
  static Appearance light() { return Appearance(std::string(kAppearanceLight)); }
  static Appearance dark() { return Appearance(std::string(kAppearanceDark)); }

  const std::string& name() const { return name_; }
  // The first of `names` this appearance matches; absent when none does.
  std::optional<std::string> bestMatch(const std::vector<std::string_view>& names) const;

  // The appearance colours resolve against when no other is given (the system's until a
  // drawing or performAsCurrent() sets another). Main thread only.
  static Appearance current();
  // Runs f with `this` as the current appearance, restoring the previous one afterwards.
  void performAsCurrent(const std::function<void()>& f) const;

  friend bool operator==(const Appearance&, const Appearance&) = default;

 private:
  std::string name_;
};

class Color {
 public:
  using Provider = std::function<Rgba(const Appearance&)>;

  Color() = default;  // clear
  Color(Rgba value) : fixed_(value) {}  // NOLINT: a fixed colour is just its value
  static Color clear() { return Color(); }
  static Color dynamic(Provider provider);

  bool isDynamic() const { return provider_ != nullptr; }
  // The value under the current appearance.
  Rgba resolve() const;
  Rgba resolve(const Appearance& appearance) const;

  // Fixed colours compare by value, dynamic ones by identity.
  friend bool operator==(const Color& a, const Color& b) {
    return a.provider_ == b.provider_ && (a.provider_ || a.fixed_ == b.fixed_);
  }

 private:
  Rgba fixed_{};
  std::shared_ptr<const Provider> provider_;
};

}  // namespace platform::overlay
