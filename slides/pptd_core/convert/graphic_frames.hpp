#pragma once
// The chart frames of a slide: each graphic frame that points at a chart part
// becomes one chart element with the frame's name and unrounded bounds.
// Table frames are the shape pass's (convert_table), and frames with a
// preview picture the picture pass's; both are passed over here.

#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/media_store.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

// Chart elements in document order. A chart whose part exists but cannot be read
// (damaged, encrypted, too large) is left out with a warning naming it and the slide.
base::Result<std::vector<YamlValue>> convert_graphic_frame(const XmlNode& slide_root, const RelationshipMap& rels,
                                                           std::string_view slide_path, const ZipArchive& archive,
                                                           const ThemeColors& colors, const ColorMap& color_map,
                                                           std::uint64_t slide_number = 0, MediaStore* media = nullptr);

}  // namespace pptd::convert
