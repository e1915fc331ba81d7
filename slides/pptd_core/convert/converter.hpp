#pragma once
// PPTX file -> PPTD package folder: the manifest, one page file per slide and
// the pictures the pages use. Prints and logs nothing; the first failure is
// the result, and what was written before it stays.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "pptd_core/document/package_trees.hpp"
#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/conversion_state.hpp"
#include "pptd_core/convert/element_passes.hpp"

namespace pptd::convert {

// Counters a caller may want to see after a conversion (tests, benchmarks).
struct ConversionStats {
  std::size_t inherited_conversions = 0;
  std::size_t pages = 0;
  std::size_t media = 0;
};

// Slides are converted on `threads` threads (0: one per usable core, at most 8;
// 1: on the caller's); the result is the same with any number.
//
// With `trees`, the pages are handed over there as the trees reading their files back
// would give, and only the pages that could not be are written (with the manifest and
// the media, always written): for a caller that draws the package at once. When the
// manifest itself could not be handed over, `trees` is left as it was and every file
// is written.

// What a conversion may take. The package it writes, pages and media together,
// is at most `package_bytes`: past that it fails (package_too_large) and leaves
// nothing. Pages waiting to be written are held up to `held_page_bytes`
// together; past that they are converted again when written.
inline constexpr std::uint64_t kMaxPackageBytes = 4ull << 30;
struct ConversionLimits {
  std::uint64_t package_bytes = kMaxPackageBytes;
  std::uint64_t held_page_bytes = kHeldPageBytes;
};

base::Result<void> convert_pptx_to_pptd(const std::string& input_path, const std::string& output_dir,
                                        ConversionStats* stats = nullptr, std::size_t threads = 1,
                                        PackageTrees* trees = nullptr,
                                        const ConversionLimits& limits = {});

// The trimmed text of the first title element, references resolved.
std::optional<std::string> read_core_title(std::string_view core_text);
std::string page_file_path(std::uint64_t n);
// The presentation's firstSlideNum ("+" and digits only), else 1.
std::uint64_t read_first_slide_number(std::string_view presentation_text);
std::optional<YamlValue> attach_theme_styles(const ThemeColors& colors, const StyleMap& text_styles,
                                             const StyleMap& table_styles);
// The manifest and page documents as values, before rendering.
YamlValue manifest_document(const ManifestRecord& manifest);
YamlValue page_document(const PageRecord& page);
YamlValue page_document(PageRecord&& page);  // takes the record's contents instead of copying them

}  // namespace pptd::convert
