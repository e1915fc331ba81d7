#pragma once
// The task a recording process is bound to, read from its environment.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"

namespace rr {

struct RRTaskBinding {
  static constexpr std::string_view environmentKey = "VEXA_RR_TASK_ID";

  // The UUID under environmentKey, untrimmed; absent when missing or not a UUID.
  static std::optional<base::Uuid> fromEnvironment(
      const std::map<std::string, std::string, std::less<>>& environment);
};

}  // namespace rr
