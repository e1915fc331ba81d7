#include "pptd_core/log/log.hpp"

#include <atomic>
#include <mutex>

namespace pptd {
namespace {

std::once_flag installed_once;
std::atomic<Logger*> installed{nullptr};  // lives until exit once installed
std::atomic<int> max_level_value{static_cast<int>(LogLevel::Trace)};

// The records of this thread go here while a LogHold lives.
thread_local std::vector<HeldRecord>* held = nullptr;

void hold(LogLevel level, std::string_view target, std::string_view key, std::string_view message,
          HeldRecord::Once once) {
  held->push_back(HeldRecord{level, std::string(target), std::string(message), std::string(key), once});
}

// True the first time a key is seen in the process.
bool first_in_process(std::string_view key) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> seen;
  std::lock_guard guard(lock);
  return seen.emplace(key).second;
}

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
  if (held) return hold(level, target, {}, message, HeldRecord::Once::No);
  Logger* logger = installed.load();
  if (!logger || !logger->enabled(level)) return;
  logger->log(LogRecord{level, target, message});
}

void log_once(LogLevel level, std::string_view target, std::string_view key, std::string_view message) {
  if (held) return hold(level, target, key, message, HeldRecord::Once::Process);
  if (first_in_process(key)) log(level, target, message);
}

void log_first(LogLevel level, std::string_view target, std::string_view key, std::string_view message) {
  if (held) return hold(level, target, key, message, HeldRecord::Once::Caller);
  log(level, target, message);
}

bool log_held() { return held != nullptr; }

LogHold::LogHold(std::vector<HeldRecord>& into) : outer_(held) { held = &into; }

LogHold::~LogHold() { held = outer_; }

void release_held(const std::vector<HeldRecord>& records, std::set<std::string, std::less<>>& seen) {
  for (const HeldRecord& r : records) {
    switch (r.once) {
      case HeldRecord::Once::No: log(r.level, r.target, r.message); break;
      case HeldRecord::Once::Process: log_once(r.level, r.target, r.key, r.message); break;
      case HeldRecord::Once::Caller:
        if (seen.emplace(r.key).second) log_first(r.level, r.target, r.key, r.message);
        break;
    }
  }
}

}  // namespace pptd
