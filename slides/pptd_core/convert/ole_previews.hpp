#pragma once
// Previews of embedded objects saved the older way: the object's picture is kept
// in the slide's VML drawing, in a shape named by the object's spid. Each such
// object gets that picture placed in its frame, as newer files store it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/zip_archive.hpp"

namespace pptd::convert {

struct PreviewSplice {
  std::string slide_text;
  // The pictures, under ids of their own with targets from the package root.
  RelationshipMap relationships;
  // Objects whose preview is a picture the page cannot draw (EMF, WMF): left out,
  // with the warning already given.
  std::vector<std::string> left_out;
};

// None when no embedded object on the slide needs a preview from the VML drawing.
std::optional<PreviewSplice> splice_object_previews(std::string_view slide_text, std::string_view slide_rels_text,
                                                    std::string_view slide_path, const ZipArchive& archive,
                                                    std::uint64_t slide_number);

}  // namespace pptd::convert
