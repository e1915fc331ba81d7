#pragma once
// Reads what the database keeps about every face of one font file or memory block,
// with FreeType. Internal to the font database.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/fontdb/font_database.hpp"

namespace platform::fontdb::detail {

// Every face of the file (a collection gives several). Ids are left 0.
base::Result<std::vector<FaceInfo>> read_file_faces(const std::filesystem::path& path);
base::Result<std::vector<FaceInfo>> read_memory_faces(std::span<const std::uint8_t> data);

// A `name` table string as UTF-8, or empty when its platform and encoding are not
// ones we read. Exposed for tests.
std::string decode_name(std::uint16_t platform_id, std::uint16_t encoding_id,
                        const std::uint8_t* bytes, std::size_t length);

}  // namespace platform::fontdb::detail
