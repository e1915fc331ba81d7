#pragma once
// Rendered pages against reference images "{:03}.png": one line per page, optional
// diff images (differing pixels red, the rest grey).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "pptd_core/render/screenshot.hpp"

namespace pptd::render {

bool compare_pages(const std::filesystem::path& output, const std::filesystem::path& reference,
                   const std::vector<std::uint64_t>& pages, const std::optional<std::filesystem::path>& diff_out,
                   double threshold, const LinePrinter& print = print_to_stdout);

}  // namespace pptd::render
