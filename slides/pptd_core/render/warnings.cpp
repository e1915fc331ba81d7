#include "pptd_core/render/warnings.hpp"

#include <mutex>
#include <set>
#include <string>

#include "pptd_core/log/log.hpp"

namespace pptd::render {

void log_warn(std::string_view target, std::string_view message) { log_warning(target, message); }

void warn_once(std::string_view key, std::string_view message) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> seen;
  std::lock_guard guard(lock);
  if (!seen.emplace(key).second) return;
  log_warning(kTargetCommon, message);
}

}  // namespace pptd::render
