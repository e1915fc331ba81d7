#pragma once
// Custom file and folder icons where the desktop's file managers keep them: the icon image
// is written as a PNG under the user's data folder, and its file URI goes into the GIO
// metadata attribute "metadata::custom-icon" of the item. The session's metadata service
// (over the session bus) stores the attribute; any process reads it back from there.

#include <optional>
#include <string>

#include "platform/desktop/icon_service.hpp"

namespace platform::desktop::icons {

inline constexpr const char* kCustomIconAttribute = "metadata::custom-icon";

// The folder icon images go to: <data folder>/vexa/folder-icons.
std::optional<std::string> customIconFolder();

// Writes the icon's image (named by its content, so setting the same icon again adds no
// file) and records its URI on the item. False when the image cannot be written or the
// metadata service cannot store the attribute (no session bus, no service).
bool storeCustomIcon(const RgbaImage& icon, const std::string& path);

// The local file of the item's custom icon, whoever set it; nullopt when there is none or
// it is not a local file.
std::optional<std::string> customIconFile(const std::string& path);

}  // namespace platform::desktop::icons
