#pragma once
// Paths that a package writes to name its own files (pages, pictures) are
// cleaned before anything is opened, and refused when they could leave the
// package or are not paths at all.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pptd {

base::Result<std::string> normalize_archive_path(std::string_view path);

}  // namespace pptd
