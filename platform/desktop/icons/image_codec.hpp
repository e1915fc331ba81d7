#pragma once
// Encoded images to RGBA and back: PNG and JPEG are read, PNG is written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/icon_service.hpp"

namespace platform::desktop::icons {

// Nullopt for data that is no image of a known format, or that is damaged.
std::optional<RgbaImage> decodeImage(const uint8_t* data, std::size_t size);
std::optional<RgbaImage> decodeImageFile(const std::string& path);
// An 8-bit RGBA PNG; nullopt for an empty image.
std::optional<std::string> encodePng(const RgbaImage& image);

}  // namespace platform::desktop::icons
