#pragma once
// The automatic repair that level "auto" runs before the checks: certain
// mends of page files, written back only when a page changed.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/check/field_checks.hpp"
#include "pptd_core/document/package_dir.hpp"

namespace pptd {

// Mends the pages the manifest lists. Only members found by the package walk
// are read and rewritten. A failure message ends the whole check.
base::Result<std::vector<CheckIssue>> repair_pptd_pages(const PackageDir& dir,
                                                        const std::string& manifest,
                                                        const NameSet& members);

CheckIssue fixed_issue(IssueCode code, std::string_view file, std::string path, ElementId id,
                       std::string message);

// "failed to write {}: {}"
std::string write_failure_message(std::string_view path, std::string_view error);

}  // namespace pptd
