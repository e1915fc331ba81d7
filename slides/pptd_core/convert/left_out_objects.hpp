#pragma once
// Warnings for what a slide holds that the page cannot show: embedded objects
// without a preview, and EMF or WMF pictures (shown as missing images).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/convert/zip_archive.hpp"

namespace pptd::convert {

// One warning per object, naming it and the slide.
void warn_left_out_objects(const XmlNode& slide_root, const RelationshipMap& rels, std::string_view slide_path,
                           const ZipArchive& archive, std::uint64_t slide_number,
                           const std::vector<std::string>& already_warned = {});

}  // namespace pptd::convert
