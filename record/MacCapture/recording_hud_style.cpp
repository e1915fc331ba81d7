#include "MacCapture/recording_hud_style.hpp"

namespace rr {

namespace ov = platform::overlay;

RecordingHUDStyle::Color RecordingHUDStyle::adaptive(Rgba light, Rgba dark) {
  return Color::dynamic([light, dark](const ov::Appearance& appearance) {
    auto match = appearance.bestMatch({ov::kAppearanceLight, ov::kAppearanceDark});
    return match && *match == ov::kAppearanceDark ? dark : light;
  });
}

// Function-local statics: each colour is made once, on first use, even when asked for
// from two threads at the same moment.
#define RR_HUD_ADAPTIVE(name, l, d)          \
  const RecordingHUDStyle::Color& RecordingHUDStyle::name() { \
    static const Color colour = adaptive(l, d); \
    return colour;                             \
  }
#define RR_HUD_FIXED(name, v)                \
  const RecordingHUDStyle::Color& RecordingHUDStyle::name() { \
    static const Color colour{v};              \
    return colour;                             \
  }

RR_HUD_ADAPTIVE(surface, Rgba::bytes(255, 255, 255, 1), Rgba::bytes(41, 41, 41, 1))
RR_HUD_ADAPTIVE(toast, Rgba::bytes(43, 43, 43, 1), Rgba::bytes(64, 64, 64, 1))
RR_HUD_FIXED(toastLabel, Rgba::bytes(255, 255, 255, 0.84))
RR_HUD_ADAPTIVE(label, Rgba::bytes(0, 0, 0, 0.9), Rgba::bytes(255, 255, 255, 0.84))
RR_HUD_ADAPTIVE(secondary, Rgba::bytes(0, 0, 0, 0.6), Rgba::bytes(255, 255, 255, 0.56))
RR_HUD_ADAPTIVE(muted, Rgba::bytes(0, 0, 0, 0.45), Rgba::bytes(255, 255, 255, 0.42))
RR_HUD_ADAPTIVE(hover, Rgba::bytes(0, 0, 0, 0.05), Rgba::bytes(255, 255, 255, 0.1))
RR_HUD_ADAPTIVE(pressed, Rgba::bytes(0, 0, 0, 0.15), Rgba::bytes(255, 255, 255, 0.18))
RR_HUD_ADAPTIVE(buttonFill, Rgba::bytes(0, 0, 0, 0.03), Rgba::bytes(255, 255, 255, 0.05))
RR_HUD_FIXED(brandBlue, Rgba::bytes(23, 131, 255, 1))
RR_HUD_ADAPTIVE(danger, Rgba::bytes(255, 56, 73, 1), Rgba::bytes(255, 71, 86, 1))

#undef RR_HUD_ADAPTIVE
#undef RR_HUD_FIXED

}  // namespace rr
