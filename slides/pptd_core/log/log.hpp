#pragma once
// The slides logger: one process-wide sink that warnings of the renderer and
// the asset code go through. The program installs it once at start; with
// none installed, records are dropped.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The first record of a key in the life of the process; the key is remembered
// even when the level is switched off, so the message never comes later either.
void log_once(LogLevel level, std::string_view target, std::string_view key, std::string_view message);

// For a cause several threads may each meet with caches of their own: logged at
// once when not held; when held, only the first record of its key in the
// releasing caller's order is logged (see release_held).
void log_first(LogLevel level, std::string_view target, std::string_view key, std::string_view message);

// A record kept back by a LogHold.
struct HeldRecord {
  enum class Once : unsigned char { No, Process, Caller };
  LogLevel level;
  std::string target;
  std::string message;
  std::string key;  // for log_once (Process) and log_first (Caller) records
  Once once = Once::No;
};

// While a hold lives, the records its thread logs are appended to `into`
// instead of reaching the logger, so work split over threads can log in the
// order it would have one piece after another. The hold is the one piece of
// per-thread state: other threads are not affected. Holds nest.
class LogHold {
 public:
  explicit LogHold(std::vector<HeldRecord>& into);
  ~LogHold();
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;

 private:
  std::vector<HeldRecord>* outer_;
};

// Whether a hold lives on this thread.
bool log_held();

// Logs held records in order (into an enclosing hold when there is one);
// `seen` is the caller's memory of log_first keys already logged.
void release_held(const std::vector<HeldRecord>& records, std::set<std::string, std::less<>>& seen);

}  // namespace pptd
