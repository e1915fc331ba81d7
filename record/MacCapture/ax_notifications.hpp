#pragma once
// Accessibility notifications: the one thread whose run loop carries every observer of the
// process, the per-process notification source with its subscription plan, and the
// per-element burst throttle for value changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MacCapture/ax_reading.hpp"
#include "platform/desktop/accessibility.hpp"
#include "platform/desktop/ax_observer.hpp"
#include "platform/desktop/run_loop.hpp"

namespace rr {

class AXNotificationRunLoop {
 public:
  static constexpr const char* kThreadName = "ai.vexa.record-replay.ax-notifications";
  // Started on first use, never stopped.
  static AXNotificationRunLoop& shared();
  // Runs work on the notification thread and waits; inline when called from it.
  void sync(const std::function<void()>& work);
  platform::desktop::RunLoop& runLoop() { return *runLoop_; }

 private:
  AXNotificationRunLoop();
  platform::desktop::RunLoop* runLoop_ = nullptr;
};

class AXNotificationSource {
 public:
  virtual ~AXNotificationSource() = default;
  virtual void update(const std::vector<AXElement>& roots, const std::optional<AXElement>& focused) = 0;
  virtual void stop() = 0;
  virtual bool isReady() { return true; }
};

class SystemAXNotificationSource final : public AXNotificationSource {
 public:
  using Receive = std::function<void(const AXElement& element, const std::string& name, int64_t timeMs)>;
  using Plan = std::vector<std::pair<AXElement, std::set<std::string>>>;

  static const std::vector<std::string>& contentNotifications();
  static const std::vector<std::string>& applicationNotifications();
  static const std::set<int>& retryableErrors();
  static constexpr std::size_t kMaxRoots = 15;

  SystemAXNotificationSource(int32_t pid, Receive receive, std::shared_ptr<platform::desktop::AccessibilityBackend> ax,
                             std::shared_ptr<platform::desktop::AXObserverBackend> observers);
  ~SystemAXNotificationSource() override;

  void update(const std::vector<AXElement>& roots, const std::optional<AXElement>& focused) override;
  void stop() override;
  bool isReady() override;

  static Plan subscriptionPlan(const AXElement& app, const std::vector<AXElement>& roots,
                               const std::optional<AXElement>& focused);

  struct Context {
    Receive receive;
  };
  struct Subscription {
    AXElement element;
    std::set<std::string> requested, registered, pending;
  };

 private:
  void replace(const std::vector<AXElement>& roots, const std::optional<AXElement>& focused);
  void registerNames(const std::set<std::string>& names, Subscription& into);
  void stopOnThread();

  std::shared_ptr<Context> context_;
  AXElement app_;
  platform::desktop::AXObserverRef observer_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<platform::desktop::AccessibilityBackend> ax_;
  std::shared_ptr<platform::desktop::AXObserverBackend> observers_;
};

class AXNotificationThrottle {
 public:
  int64_t burstWindowMs = 1000;
  int burstLimit = 6;
  int64_t muteMs = 5000;
  std::size_t maxTrackedElements = 512;

  bool shouldIgnore(const AXElement& element, int64_t nowMs);
  bool isMuted(const AXElement& element, int64_t nowMs) const;
  std::size_t tracked() const { return recent_.size() + mutedUntil_.size(); }

 private:
  void prune(int64_t nowMs);
  std::unordered_map<AXElement, std::vector<int64_t>, AXElementHash> recent_;
  std::unordered_map<AXElement, int64_t, AXElementHash> mutedUntil_;
};

}  // namespace rr
