#pragma once
// The slides of a conversion, converted on several threads and taken in slide
// order: pictures are numbered, their "src" values settled and each slide's log
// released as if one slide had followed another, so the package, the log and
// the failure reported do not depend on thread timing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "pptd_core/convert/conversion_state.hpp"

namespace pptd::convert {

// Converts the slides into state.pages. With one thread everything runs on the
// caller's. The first failing slide's error is the result; slides after it are
// not taken in, and what they logged is dropped.
base::Result<void> convert_slides(ConversionState& state, const std::vector<std::string>& targets,
                                  std::uint64_t first_number, std::size_t threads);

// A page set aside, converted again as it was taken in; on any thread, once
// every slide was taken in.
base::Result<PageRecord> convert_set_aside(ConversionState& state, const PageRecord::SetAside& aside);

// Threads for `slides` slides: one per usable core, at most 8.
std::size_t conversion_threads(std::size_t slides);

}  // namespace pptd::convert
