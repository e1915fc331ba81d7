#pragma once
// The overlay's forced look: light or dark. Where none is set the overlay follows the
// system. Travels as its raw value.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/overlay/color.hpp"

namespace rr {

enum class RecordingAppearance : std::uint8_t { light, dark };

std::string_view rawValue(RecordingAppearance appearance);
// Exact match, case-sensitive.
std::optional<RecordingAppearance> recordingAppearanceFromRaw(std::string_view raw);
// The system appearance a window takes for it.
platform::overlay::Appearance systemAppearance(RecordingAppearance appearance);

}  // namespace rr
