#pragma once
// The slides logger: one process-wide sink that warnings of the renderer and
// the asset code go through. The program installs it once at start; with
// none installed, records are dropped.

#include <memory>
#include <string_view>

namespace pptd {

enum class LogLevel { Error = 1, Warning, Info, Debug, Trace };

struct LogRecord {
  LogLevel level;
  std::string_view target;   // the module that logged
  std::string_view message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(LogLevel level) const = 0;
  virtual void log(const LogRecord& record) = 0;
  virtual void flush() = 0;
};

// Installs the logger unless one is installed already; returns whether it did.
bool set_logger(std::unique_ptr<Logger> logger);
void set_max_level(LogLevel level);
LogLevel max_level();

// "error", "warning", "info", "debug", "trace".
std::string_view level_word(LogLevel level);

void log(LogLevel level, std::string_view target, std::string_view message);
inline void log_error(std::string_view target, std::string_view message) {
  log(LogLevel::Error, target, message);
}
inline void log_warning(std::string_view target, std::string_view message) {
  log(LogLevel::Warning, target, message);
}

}  // namespace pptd
