#include "platform/desktop/notification_center.hpp"

#include <chrono>

#include "base/json_read.hpp"

namespace platform::desktop {

base::Result<std::unique_ptr<NotificationCenterModel>> NotificationCenterModel::load(std::string_view json) {
  Script s;
  if (!json.empty()) {
    auto parsed = base::json::parse(json);
    if (!parsed) return base::fail("notification centre: " + parsed.error());
    const auto& j = *parsed;
    try {
      if (j.contains("bundleIdentifier") && j["bundleIdentifier"].is_string())
        s.bundleIdentifier = j["bundleIdentifier"].get<std::string>();
      s.status = j.value("status", int64_t{0});
      s.grant = j.value("grant", false);
      if (j.contains("error") && j["error"].is_string()) s.error = j["error"].get<std::string>();
      s.delayMs = j.value("delayMs", 5);
      s.silent = j.value("silent", false);
    } catch (const std::exception& e) {
      return base::fail(std::string("notification centre: ") + e.what());
    }
  }
  return std::make_unique<NotificationCenterModel>(std::move(s));
}

NotificationCenterModel::NotificationCenterModel() = default;
NotificationCenterModel::NotificationCenterModel(Script script) : script_(std::move(script)) {}

NotificationCenterModel::~NotificationCenterModel() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
  }
  stop_.notify_all();
  for (auto& t : threads_) t.join();
}

std::optional<std::string> NotificationCenterModel::mainBundleIdentifier() {
  std::lock_guard<std::mutex> lock(m_);
  return script_.bundleIdentifier;
}

void NotificationCenterModel::later(std::function<void()> answer) {
  std::lock_guard<std::mutex> lock(m_);
  if (script_.silent) return;
  auto delay = std::chrono::milliseconds(script_.delayMs);
  threads_.emplace_back([this, delay, answer = std::move(answer)] {
    {
      std::unique_lock<std::mutex> lock(m_);
      if (stop_.wait_for(lock, delay, [this] { return stopping_; })) return;
    }
    answer();
  });
}

void NotificationCenterModel::requestAuthorization(uint64_t options, RequestHandler done) {
  bool granted = false;
  std::optional<std::string> error;
  {
    std::lock_guard<std::mutex> lock(m_);
    requests_.push_back(options);
    if (script_.status == authorization::notDetermined)
      script_.status = script_.grant ? authorization::authorized : authorization::denied;
    granted = script_.status == authorization::authorized || script_.status == authorization::provisional ||
              script_.status == authorization::ephemeral;
    error = script_.error;
  }
  later([done = std::move(done), granted, error] { done(granted, error); });
}

void NotificationCenterModel::getAuthorizationStatus(StatusHandler done) {
  int64_t status = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    status = script_.status;
  }
  later([done = std::move(done), status] { done(status); });
}

void NotificationCenterModel::setStatus(int64_t status) {
  std::lock_guard<std::mutex> lock(m_);
  script_.status = status;
}

std::vector<uint64_t> NotificationCenterModel::requests() const {
  std::lock_guard<std::mutex> lock(m_);
  return requests_;
}

}  // namespace platform::desktop
