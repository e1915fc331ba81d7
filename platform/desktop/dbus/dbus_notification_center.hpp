#pragma once
// The notification centre of a Linux session: the session bus's notification service
// (org.freedesktop.Notifications). The desktop asks no one's permission before showing a
// notification, so an application is authorised when the service is there and denied when
// it is not. This process is an application the centre serves when it has an identity
// (a desktop entry); without one it has no bundle identifier.

#include <functional>
#include <optional>
#include <string>

#include "platform/desktop/notification_center.hpp"

namespace platform::desktop {

class DbusNotificationCenter final : public NotificationCenter {
 public:
  // `identity`: this process's bundle identifier; by default its application identity.
  explicit DbusNotificationCenter(std::function<std::optional<std::string>()> identity = {});

  std::optional<std::string> mainBundleIdentifier() override;
  // Answers on a thread of its own once the service has answered or the call timed out.
  void requestAuthorization(uint64_t options, RequestHandler done) override;
  void getAuthorizationStatus(StatusHandler done) override;

  // Whether the session bus has a notification service that answers (one that the bus
  // starts on demand counts). Blocks for at most the call's time-out.
  static bool servicePresent();

 private:
  std::function<std::optional<std::string>()> identity_;
};

}  // namespace platform::desktop
