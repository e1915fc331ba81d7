#pragma once
// The "convert" command: its options, and the driver that checks the input,
// picks the output folder and runs the converter.

#include <cstdio>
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
base::Result<void> run_convert_command(const ConvertOptions& options, std::FILE* out);

}  // namespace pptd::cli
