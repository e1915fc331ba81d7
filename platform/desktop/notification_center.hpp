#pragma once
// The user-notification centre: whether this process is an application the centre serves
// (it has a bundle identifier), authorization requests and the current authorization
// status. Answers arrive on the centre's own threads, as the system's completion handlers do.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace platform::desktop {

// Authorization status numbers as the centre reports them.
namespace authorization {
inline constexpr int64_t notDetermined = 0;
inline constexpr int64_t denied = 1;
inline constexpr int64_t authorized = 2;
inline constexpr int64_t provisional = 3;
inline constexpr int64_t ephemeral = 4;
}  // namespace authorization

class NotificationCenter {
 public:
  using RequestHandler = std::function<void(bool granted, std::optional<std::string> error)>;
  using StatusHandler = std::function<void(int64_t status)>;

  virtual ~NotificationCenter() = default;
  // Absent for a process outside an application bundle; the centre then serves nothing.
  virtual std::optional<std::string> mainBundleIdentifier() = 0;
  // `options`: badge 1, sound 2, alert 4.
  virtual void requestAuthorization(uint64_t options, RequestHandler done) = 0;
  virtual void getAuthorizationStatus(StatusHandler done) = 0;
};

// A scripted centre. Fixture (the "notifications" object of the desktop fixture):
// {"bundleIdentifier": "ai.vexa.app" | null, "status": 0, "grant": true,
//  "error": "text" | null, "delayMs": 5, "silent": false}
// A request while the status is undetermined is answered with "grant" and settles the
// status (authorized or denied); later requests answer from the status. "silent" makes the
// centre never call back. Each answer comes on its own thread after the delay.
class NotificationCenterModel final : public NotificationCenter {
 public:
  struct Script {
    std::optional<std::string> bundleIdentifier;
    int64_t status = authorization::notDetermined;
    bool grant = false;
    std::optional<std::string> error;
    int delayMs = 5;
    bool silent = false;
  };

  static base::Result<std::unique_ptr<NotificationCenterModel>> load(std::string_view json);
  NotificationCenterModel();
  explicit NotificationCenterModel(Script script);
  ~NotificationCenterModel() override;

  std::optional<std::string> mainBundleIdentifier() override;
  void requestAuthorization(uint64_t options, RequestHandler done) override;
  void getAuthorizationStatus(StatusHandler done) override;

  void setStatus(int64_t status);
  // The options of every request, in order.
  std::vector<uint64_t> requests() const;

 private:
  void later(std::function<void()> answer);

  mutable std::mutex m_;
  std::condition_variable stop_;
  bool stopping_ = false;
  Script script_;
  std::vector<uint64_t> requests_;
  std::vector<std::thread> threads_;
};

}  // namespace platform::desktop
