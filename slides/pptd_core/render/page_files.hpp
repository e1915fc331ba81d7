#pragma once
// Page files of a package, read only from inside the package folder.

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "pptd_core/document/package_dir.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd::render {

// The page named by a manifest item: "I/O error at {}: {}" (also for a path that
// leaves the package, is absolute or passes a symbolic link) or
// "invalid YAML in {}: {}", {} being the package folder joined with the item.
base::Result<YamlValue> read_package_yaml(const PackageDir* package, const std::filesystem::path& folder,
                                          const std::string& member);

}  // namespace pptd::render
