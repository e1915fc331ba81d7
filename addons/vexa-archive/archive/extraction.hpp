#pragma once
// One extraction of a gzip-compressed tar archive into a folder: the body of one
// extractTarGz call, run on a worker thread.

#include <cstdint>
#include <string>

#include "common/io_error.hpp"

namespace addons::archive {

struct ExtractionResult {
  std::uint32_t entries = 0;  // entries the tar reader yielded, skipped ones included
  double duration_ms = 0;
};

common::IoResult<ExtractionResult> run_extraction(const std::string& archive, const std::string& destination,
                                                  unsigned workers);

}  // namespace addons::archive
