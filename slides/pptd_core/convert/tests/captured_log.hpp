#pragma once
// The test binary's one logger: a process keeps the first logger it is given, so
// every test that reads the log reads it through this one, whichever runs first.

#include <memory>
#include <string>
#include <vector>

#include "pptd_core/log/log.hpp"

namespace pptd::convert::testing {

struct CapturedLog {
  std::vector<std::string> messages;  // as logged
  std::vector<std::string> leveled;   // "{level} {message}"
  void clear() {
    messages.clear();
    leveled.clear();
  }
};

inline CapturedLog& captured_log_lines() {
  static CapturedLog log;
  struct Capture : Logger {
    bool enabled(LogLevel) const override { return true; }
    void log(const LogRecord& r) override {
      captured_log_lines().messages.push_back(std::string(r.message));
      captured_log_lines().leveled.push_back(std::string(level_word(r.level)) + " " + std::string(r.message));
    }
    void flush() override {}
  };
  static const bool installed = set_logger(std::make_unique<Capture>());
  (void)installed;
  return log;
}

// The messages alone.
inline std::vector<std::string>& captured_log() { return captured_log_lines().messages; }

}  // namespace pptd::convert::testing
