// PPTX files are outside input: any bytes must open as an archive or fail
// cleanly, every entry must read or fail cleanly within its declared size and
// the conversion's memory budget (the corpus holds small files that declare or
// unpack to gigabytes), and any text must parse (or not) without harm; what
// parses must survive being written and parsed again unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "pptd_core/convert/converter.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/xml_node.hpp"
#include "pptd_core/convert/zip_archive.hpp"
#include "pptd_core/document/xml_reader.hpp"

namespace {

void xml_text(std::string_view text) {
  using namespace pptd::convert;
  auto tree = parse_xml_part(text);
  if (tree) {
    std::string written = write_xml_element(*tree);
    auto back = parse_xml_part(written);
    if (!back || write_xml_element(*back) != written) __builtin_trap();
    (void)find_descendants(*tree, "p");
    (void)node_attr(*tree, "val");
  }
  (void)read_core_title(text);
  (void)normalize_and_resolve_part(text, {{"bg1", "lt1"}}, {{"lt1", "#FFFFFF"}, {"accent1", "#4472C4"}});
  pptd::XmlReaderOptions loose;
  loose.check_end_names = false;
  pptd::XmlPullReader reader(text, loose);
  for (int i = 0; i < 100000; ++i) {
    pptd::XmlEvent ev = reader.next();
    if (ev == pptd::XmlEvent::Eof || ev == pptd::XmlEvent::Error) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  xml_text(bytes);
  auto archive = pptd::convert::ZipArchive::open(bytes);
  if (!archive.ok()) {
    if (archive.error().empty()) __builtin_trap();
    return 0;
  }
  for (const std::string& name : archive->names()) {
    // Entries as the converter reads its parts: within the memory budget,
    // or refused with a reason, whatever sizes they declare.
    auto r = archive->read(name, pptd::convert::kPartMemoryBudget / pptd::convert::kPartTextCopies);
    if (r.status == pptd::convert::ZipArchive::Status::Failed && r.error.empty()) __builtin_trap();
    auto part = pptd::convert::read_zip_part(*archive, name);
    if (!part.ok() && part.error().empty()) __builtin_trap();
    if (part.ok() && *part) xml_text(**part);
  }
  return 0;
}
