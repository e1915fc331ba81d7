#pragma once
// The logger of the converter's test program. The first logger installed stays for the
// process, so every test of the program that reads the log reads this one.

#include <string>
#include <vector>

#include "pptd_core/log/log.hpp"

namespace pptd::convert::test_log {

struct Capture : Logger {
  bool enabled(LogLevel) const override { return true; }
  void log(const LogRecord& r) override {
    messages().push_back(std::string(r.message));
    lines().push_back(std::string(level_word(r.level)) + " " + std::string(r.message));
  }
  void flush() override {}

  // Each record's message, and its level word and message; a test clears them first.
  static std::vector<std::string>& messages() {
    static std::vector<std::string> all;
    return all;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> all;
    return all;
  }
};

inline void install() {
  static const bool installed = set_logger(std::make_unique<Capture>());
  (void)installed;
}

}  // namespace pptd::convert::test_log
