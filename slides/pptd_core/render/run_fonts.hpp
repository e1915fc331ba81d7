#pragma once
// Before the first page: the fonts a package asks for (its customFonts, the families
// its selected pages use, their registry fonts and substitution targets) are found in
// the font folder or downloaded, cached and registered. Never fails; what cannot be
// had is a "falling back" warning.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/package_dir.hpp"
#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/fonts/custom_font_temp_dir.hpp"
#include "pptd_core/render/render_context.hpp"

namespace pptd::render {

// The web-font CSS service's host: PPTD_WEB_FONT_CSS_HOST when set, else the built-in
// one.
std::string web_font_css_host();

// What the page trees read for their families may hold at most, when kept for drawing.
inline constexpr std::size_t kKeptPagesBudget = std::size_t(32) << 20;

// With `kept_pages`, it is given one slot per page; a page read from its file is left
// in its slot while the pages kept stay within kKeptPagesBudget (the one page of a
// run of one, whatever its size), so that drawing need not read it again.
CustomFontTempDir prepare_run_fonts(const YamlValue& manifest, const std::vector<YamlValue>& pages,
                                    const std::optional<std::vector<std::uint64_t>>& page_list,
                                    const std::filesystem::path& package_dir, const PackageDir* package,
                                    FontContext& fonts, const std::optional<std::string>& font_dir_option,
                                    std::vector<std::optional<YamlValue>>* kept_pages = nullptr);

std::optional<std::filesystem::path> find_cached_font_file(const std::optional<std::filesystem::path>& cache,
                                                           const std::string& file_name, std::string_view key);
// Writes to the cache folder, else to the run's temporary folder; the file name must
// be a single path component.
std::optional<std::filesystem::path> store_font_file(const std::optional<std::filesystem::path>& cache,
                                                     CustomFontTempDir& temp, const std::string& file_name,
                                                     const Bytes& bytes, std::string_view display_name);

std::string web_font_slug(std::string_view family);

}  // namespace pptd::render
