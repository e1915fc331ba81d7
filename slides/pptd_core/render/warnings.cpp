#include "pptd_core/render/warnings.hpp"

#include "pptd_core/log/log.hpp"

namespace pptd::render {

void log_warn(std::string_view target, std::string_view message) { log_warning(target, message); }

void warn_once(std::string_view key, std::string_view message) {
  log_once(LogLevel::Warning, kTargetCommon, key, message);
}

}  // namespace pptd::render
