#pragma once
// A slide's speaker notes as plain text.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "pptd_core/convert/zip_archive.hpp"

namespace pptd::convert {

base::Result<std::optional<std::string>> read_slide_notes(const std::optional<std::string>& slide_rels_text,
                                                          const ZipArchive& archive, std::string_view slide_path);

}  // namespace pptd::convert
