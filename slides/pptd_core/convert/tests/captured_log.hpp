#pragma once
// What conversions log, for tests: a process installs one logger, so every test of
// the binary shares this one, whichever runs first.

#include <memory>
#include <string>
#include <vector>

#include "pptd_core/log/log.hpp"

namespace pptd::convert::testing {

inline std::vector<std::string>& captured_log() {
  struct Capture : Logger {
    std::vector<std::string>* lines;
    bool enabled(LogLevel) const override { return true; }
    void log(const LogRecord& r) override { lines->push_back(std::string(r.message)); }
    void flush() override {}
  };
  static std::vector<std::string> lines;
  static const bool installed = [] {
    auto capture = std::make_unique<Capture>();
    capture->lines = &lines;
    return set_logger(std::move(capture));
  }();
  (void)installed;
  return lines;
}

}  // namespace pptd::convert::testing
