#pragma once
// What the "check" command hands to the checker.

#include <optional>
#include <string>

namespace pptd {

struct CheckOptions {
  // Accepted and kept for callers; no check reads them.
  std::optional<double> text_overflow_width_ratio;
  std::optional<double> text_overflow_height_ratio;
  std::optional<double> text_overflow_min_overflow_px;
  std::string input;
  std::string level = "keep";  // "keep" or "auto"
  std::optional<std::string> page_spec;
  std::optional<std::string> severity_spec;
};

}  // namespace pptd
