#pragma once
// Diagrams (SmartArt) as the deck last showed them: PowerPoint stores a drawing
// of each diagram it saved, made of ordinary shapes; each diagram frame of a
// slide is replaced by a group of those shapes placed in the frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/zip_archive.hpp"

namespace pptd::convert {

struct DiagramSplice {
  std::string slide_text;
  // The drawings' own relationships (their pictures), under ids of their own
  // and with targets from the package root, to add to the slide's.
  RelationshipMap relationships;
};

// None when the slide holds no diagram frame or does not parse. A diagram
// without a stored drawing stays out of the slide, with a warning.
std::optional<DiagramSplice> splice_diagram_drawings(std::string_view slide_text, std::string_view slide_rels_text,
                                                     std::string_view slide_path, const ZipArchive& archive,
                                                     std::uint64_t slide_number);

}  // namespace pptd::convert
