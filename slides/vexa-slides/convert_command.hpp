#pragma once
// The "convert" command: its options, and the driver that checks the input,
// picks the output folder and runs the converter.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "vexa-slides/arguments.hpp"

namespace pptd::cli {

// Threads converting the slides of a .pptx (convert, and screenshot of a .pptx):
// 0, one per usable core. Converting a slide is mostly allocating, which the
// program's thread-caching allocator (main.cpp) keeps from queueing.
inline constexpr std::size_t kConversionThreads = 0;

struct ConvertOptions {
  std::string input;
  std::optional<std::string> output;
  bool native_charts = false;  // accepted; no effect
  bool no_embed_font = false;  // accepted; no effect
};

base::Result<ConvertOptions> parse_convert_options(const Args& args);
base::Result<void> run_convert_command(const ConvertOptions& options, std::FILE* out);

}  // namespace pptd::cli
