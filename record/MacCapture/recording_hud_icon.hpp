#pragma once
// The overlay's icons: 16-point template images from SVG documents kept in the program,
// drawn in the tint of the view that shows them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/overlay/image.hpp"

namespace rr {

enum class RecordingHUDIcon : std::uint8_t { pause, resume, discard, close, grip };

inline constexpr std::array<RecordingHUDIcon, 5> kRecordingHUDIcons = {
    RecordingHUDIcon::pause, RecordingHUDIcon::resume, RecordingHUDIcon::discard, RecordingHUDIcon::close,
    RecordingHUDIcon::grip};

// The icon's SVG document.
std::string_view svgDocument(RecordingHUDIcon icon);
// The decoded template image; absent when it cannot be decoded.
std::optional<platform::overlay::Image> image(RecordingHUDIcon icon);

}  // namespace rr
