#include "pptd_core/render/page_files.hpp"

#include <new>

#include "pptd_core/document/archive_path.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd::render {

base::Result<YamlValue> read_package_yaml(const PackageDir* package, const std::filesystem::path& folder,
                                          const std::string& member) {
  const std::string shown = (folder / member).string();
  auto rel = normalize_archive_path(member);
  if (!rel) return base::fail("I/O error at " + shown + ": " + rel.error());
  if (!package) return base::fail("I/O error at " + shown + ": package folder is not readable");
  // A page too large to hold fails as a page, not as the run's uncaught end.
  try {
    auto text = package->read_file(*rel);
    if (!text) return base::fail("I/O error at " + shown + ": " + text.error());
    auto tree = parse_yaml(*text);
    if (!tree) return base::fail("invalid YAML in " + shown + ": " + tree.error());
    return tree;
  } catch (const std::bad_alloc&) {
    return base::fail("not enough memory to read " + shown);
  }
}

}  // namespace pptd::render
