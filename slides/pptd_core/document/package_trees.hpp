#pragma once
// A package's manifest and pages as trees, for a run that made the package itself and
// need not write the pages out only to read them back.

#include <optional>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

struct PackageTrees {
  YamlValue manifest;
  // In the manifest's page order; a page without a tree is read from its file.
  std::vector<std::optional<YamlValue>> pages;
};

}  // namespace pptd
