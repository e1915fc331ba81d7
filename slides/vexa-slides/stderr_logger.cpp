#include "vexa-slides/stderr_logger.hpp"

#include <cstdio>
#include <string>

namespace pptd::cli {

bool StderrLogger::enabled(LogLevel level) const {
  return level == LogLevel::Error || level == LogLevel::Warning;
}

void StderrLogger::log(const LogRecord& record) {
  if (!enabled(record.level)) return;
  std::string line = std::string(level_word(record.level)) + ": " + std::string(record.message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pptd::cli
