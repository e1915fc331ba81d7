#pragma once
// Prints error and warning records on standard error as "{level}: {message}".

#include "pptd_core/log/log.hpp"

namespace pptd::cli {

class StderrLogger : public Logger {
 public:
  bool enabled(LogLevel level) const override;
  void log(const LogRecord& record) override;
  void flush() override {}
};

}  // namespace pptd::cli
