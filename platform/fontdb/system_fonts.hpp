#pragma once
// The font files installed on this system, as fontconfig lists them. Internal to the
// font database: fontconfig only finds files, FreeType reads them.

#include <filesystem>
#include <vector>

namespace platform::fontdb::detail {

// Each file once, sorted; files fontconfig knows but that are not TrueType or
// OpenType (bitmap and Type 1 fonts, web fonts) are left out.
std::vector<std::filesystem::path> list_system_font_files();

}  // namespace platform::fontdb::detail
