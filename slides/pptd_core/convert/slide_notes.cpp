#include "pptd_core/convert/slide_notes.hpp"

#include <vector>

#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/xml_node.hpp"

namespace pptd::convert {

base::Result<std::optional<std::string>> read_slide_notes(const std::optional<std::string>& slide_rels_text,
                                                          const ZipArchive& archive, std::string_view slide_path) {
  using Notes = std::optional<std::string>;
  if (!slide_rels_text) return Notes();
  auto rels = parse_xml_part(*slide_rels_text);
  if (!rels) return Notes();
  const XmlNode* rel = nullptr;
  for (const XmlNode* r : find_descendants(*rels, "Relationship")) {
    auto type = node_attr(*r, "Type");
    constexpr std::string_view suffix = "/notesSlide";
    if (type && type->size() >= suffix.size() && type->substr(type->size() - suffix.size()) == suffix) {
      rel = r;
      break;
    }
  }
  if (!rel) return Notes();
  auto target = node_attr(*rel, "Target");
  if (!target) return Notes();
  std::string path = resolve_relationship_target(slide_path, *target);
  auto text = read_zip_part(archive, path);
  if (!text.ok()) return base::fail(text.error());
  if (!*text) return Notes();
  auto root = parse_xml_part(**text);
  if (!root) return Notes();
  std::vector<std::optional<std::string>> paragraphs;
  for (const XmlNode* p : find_descendants(*root, "p")) {
    auto runs = find_descendants(*p, "t");
    if (runs.empty()) {
      paragraphs.emplace_back();
      continue;
    }
    std::string line;
    for (const XmlNode* t : runs) line += t->text;
    paragraphs.emplace_back(std::move(line));
  }
  while (!paragraphs.empty() && !paragraphs.back()) paragraphs.pop_back();
  std::string notes;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) notes += '\n';
    if (paragraphs[i]) notes += *paragraphs[i];
  }
  if (notes.empty()) return Notes();
  return Notes(std::move(notes));
}

}  // namespace pptd::convert
