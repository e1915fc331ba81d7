#include "RRControlContract/task_binding.hpp"

namespace rr {

std::optional<base::Uuid> RRTaskBinding::fromEnvironment(
    const std::map<std::string, std::string, std::less<>>& environment) {
  auto it = environment.find(environmentKey);
  if (it == environment.end()) return std::nullopt;
  return base::Uuid::parse(it->second);
}

}  // namespace rr
