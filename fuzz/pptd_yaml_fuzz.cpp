// PPTD manifests and pages are outside input: any UTF-8 text must read or
// fail cleanly, what reads must write back to an equal tree, and the page
// checks must get through any mapping.
#include <cstdint>
#include <string_view>

#include "pptd_core/check/page_checks.hpp"
#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/yaml_debug.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/document/yaml_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!pptd::is_valid_utf8(text)) return 0;
  auto tree = pptd::parse_yaml(text);
  if (!tree.ok()) {
    if (tree.error().find(" at line ") == std::string::npos) __builtin_trap();
    return 0;
  }
  (void)pptd::debug_form(*tree);
  auto written = pptd::write_yaml(*tree);
  if (!written.ok()) __builtin_trap();
  auto back = pptd::parse_yaml(*written);
  if (!back.ok() || *back != *tree) __builtin_trap();
  if (tree->untagged().is_mapping()) {
    pptd::Issues issues;
    pptd::check_page(issues, "p.page", tree->untagged(), pptd::NameSet{"media/a.png"},
                     pptd::PageSize{960, 540}, pptd::ThemeNames{});
  }
  return 0;
}
