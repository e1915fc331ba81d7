#include "pptd_core/log/log.hpp"

#include <atomic>
#include <mutex>

namespace pptd {
namespace {

std::once_flag installed_once;
std::atomic<Logger*> installed{nullptr};  // lives until exit once installed
std::atomic<int> max_level_value{static_cast<int>(LogLevel::Trace)};

}  // namespace

bool set_logger(std::unique_ptr<Logger> logger) {
  bool done = false;
  std::call_once(installed_once, [&] {
    installed.store(logger.release());
    done = true;
  });
  return done;
}

void set_max_level(LogLevel level) { max_level_value.store(static_cast<int>(level)); }

LogLevel max_level() { return static_cast<LogLevel>(max_level_value.load()); }

std::string_view level_word(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
    case LogLevel::Trace: return "trace";
  }
  return "";
}

void log(LogLevel level, std::string_view target, std::string_view message) {
  if (static_cast<int>(level) > max_level_value.load()) return;
  Logger* logger = installed.load();
  if (!logger || !logger->enabled(level)) return;
  logger->log(LogRecord{level, target, message});
}

}  // namespace pptd
