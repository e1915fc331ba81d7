#pragma once
// Checks one PPTD package folder against the package schema.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "pptd_core/check/check_options.hpp"
#include "pptd_core/check/field_checks.hpp"
#include "pptd_core/check/issue.hpp"
#include "pptd_core/document/package_dir.hpp"
#include "pptd_core/document/yaml_value.hpp"

namespace pptd {

// A failure message means no report was made: a bad level, a refused member
// path, a folder-walk error or a failed repair. Everything else is a finding.
base::Result<CheckReport> check_pptd_dir(const std::string& folder, const CheckOptions& options);

// Reads and parses one member, or adds a FileNotFound or InvalidYaml finding.
std::optional<YamlValue> load_yaml_checked(const PackageDir& dir, const std::string& member,
                                           Issues& out);

}  // namespace pptd
