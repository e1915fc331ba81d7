#pragma once
// Which pages a check examines, and which findings it shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pptd_core/check/field_checks.hpp"

namespace pptd {

// 0-based positions in the order written, or none after adding the one
// finding that stops the selection. Out-of-range positions are reported and dropped.
std::optional<std::vector<std::size_t>> select_pages(Issues& out, std::string_view manifest,
                                                     const std::optional<std::string>& spec,
                                                     std::size_t count);

// Keeps findings whose severity or code (lower case) the severity list names.
std::vector<CheckIssue> filter_by_severity(std::vector<CheckIssue> issues,
                                           const std::optional<std::string>& spec);

}  // namespace pptd
