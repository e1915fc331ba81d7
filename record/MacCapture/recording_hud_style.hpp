#pragma once
// The overlay's colours. Adaptive ones resolve each time they are drawn, against the
// appearance current then: the dark value when it best matches the dark look, the light
// value otherwise. Each colour is made once, on first use, and shared by every view.

#include "platform/overlay/color.hpp"

namespace rr {

struct RecordingHUDStyle {
  using Color = platform::overlay::Color;
  using Rgba = platform::overlay::Rgba;

  static Color adaptive(Rgba light, Rgba dark);

  static const Color& surface();
  static const Color& toast();
  static const Color& toastLabel();
  static const Color& label();
  static const Color& secondary();
  static const Color& muted();
  static const Color& hover();
  static const Color& pressed();
  static const Color& buttonFill();
  static const Color& brandBlue();
  static const Color& danger();
};

}  // namespace rr
