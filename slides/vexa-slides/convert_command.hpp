#pragma once
// The "convert" command's options. The converter itself is not part of this
// build yet, so the driver reports that plainly.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "vexa-slides/arguments.hpp"

namespace pptd::cli {

struct ConvertOptions {
  std::string input;
  std::optional<std::string> output;
  bool native_charts = false;  // accepted; no effect
  bool no_embed_font = false;  // accepted; no effect
};

base::Result<ConvertOptions> parse_convert_options(const Args& args);
base::Result<void> run_convert_command(const ConvertOptions& options);

}  // namespace pptd::cli
