#pragma once
// The login session's dictionary, where the owner of secure event input is published.

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace platform::desktop {

inline constexpr const char* kSessionSecureInputPIDKey = "kCGSSessionSecureInputPID";

using SessionValue = std::variant<std::string, double, bool>;
using SessionDictionary = std::map<std::string, SessionValue>;

class LoginSession {
 public:
  virtual ~LoginSession() = default;
  // Absent when there is no session dictionary.
  virtual std::optional<SessionDictionary> currentDictionary() = 0;
};

}  // namespace platform::desktop
