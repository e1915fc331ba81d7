#pragma once
// Follows the application the user works in and turns what its accessibility tree reports
// into recording input: initial and debounced snapshots through the window watcher,
// selection and focus events, priming of hidden trees, readiness retries and diagnostics.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacCapture/ax_notifications.hpp"
#include "MacCapture/ax_primer.hpp"
#include "MacCapture/ax_reading.hpp"
#include "MacCapture/ax_tree_snapshot.hpp"
#include "MacCapture/ax_window_watcher.hpp"
#include "MacCapture/scroll_capture_hint.hpp"
#include "RecordReplayCore/recorded_event.hpp"
#include "platform/dispatch.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

class AXCaptureObserver : public std::enable_shared_from_this<AXCaptureObserver> {
 public:
  using SourceFactory = std::function<std::shared_ptr<AXNotificationSource>(int32_t pid, SystemAXNotificationSource::Receive)>;
  using AllowWebArea = std::function<bool(int32_t pid, const std::optional<std::string>& url)>;
  using ContextChange = std::function<void(int32_t pid, const std::string& name, int64_t timeMs)>;
  using Sink = std::function<void(const RecordedEvent&)>;

  static constexpr const char* kObserverUnavailableCode = "ax_observer_unavailable";
  static constexpr const char* kObserverUnavailableMessage =
      "accessibility notifications could not be registered for this app (still launching or not responding); its window "
      "content is missing until it is reactivated";
  static constexpr const char* kTreeUnreadableCode = "ax_tree_unreadable";
  static constexpr const char* kTreeUnreadableMessage =
      "the focused window's accessibility tree could not be read (timeout, unreadable window or size limit); window content "
      "around this time is missing";
  static const std::vector<int64_t>& productionRetryDelaysMs();

  struct Options {
    std::shared_ptr<AXWindowWatcher> watcher;
    AXReaderRef reader;
    SourceFactory factory;
    std::function<std::optional<int32_t>()> frontmostPID;
    int32_t recorderPID = 0;
    std::vector<int64_t> readinessRetryDelaysMs;
    std::shared_ptr<AXPriming> appAccessibility;
    AllowWebArea allowWebArea;
    ContextChange onContextChange;
    Sink sink;
    std::shared_ptr<platform::desktop::Workspace> workspace;  // notices and application context
  };

  static std::shared_ptr<AXCaptureObserver> make(Options options);
  ~AXCaptureObserver();

  void start();
  void observe(std::optional<int32_t> pid);
  void stop();
  void handleScroll(const ScrollCaptureHint& hint);

  enum class Mode { stopped, frontmost, explicitPid };
  Mode mode() const;
  std::optional<int32_t> followedPID() const;
  const platform::Queue& queue() const { return queue_; }

  struct Epoch;

 private:
  explicit AXCaptureObserver(Options options);
  void switchProcess(std::optional<int32_t> pid);
  void followFrontmost(std::optional<int32_t> activatedPID, bool noticeCarriesApp);
  void applicationLaunched(int32_t pid);
  void initialWork(int32_t pid, std::shared_ptr<AXNotificationSource> source, std::shared_ptr<Epoch> epoch);
  void refreshSubscriptions(int32_t pid, AXNotificationSource& source);
  void scheduleReadinessRetry(int32_t pid, std::shared_ptr<AXNotificationSource> source, std::shared_ptr<Epoch> epoch,
                              std::size_t attempt);
  std::optional<AXWindowSnapshot> snapshot(int32_t pid, const std::shared_ptr<AXNotificationSource>& source,
                                           const std::shared_ptr<Epoch>& epoch);
  std::optional<AXWindowSnapshot> readWindow(int32_t pid, const std::shared_ptr<AXNotificationSource>& source,
                                             const std::shared_ptr<Epoch>& epoch, bool& readBlockAlone);
  void closeBurst(int32_t pid, const std::shared_ptr<AXNotificationSource>& source, const std::shared_ptr<Epoch>& epoch);
  void receive(const AXElement& element, const std::string& name, int64_t timeMs, int32_t pid,
               const std::shared_ptr<Epoch>& epoch, uint64_t version);
  void reportUnreadableTree(int32_t pid, const std::shared_ptr<Epoch>& epoch);
  RecordedEvent diagnostic(int32_t pid, const char* code, const char* message) const;
  void removeWorkspaceObservers();
  bool primeAllowed(const std::shared_ptr<Epoch>& epoch) const;

  Options o_;
  AXTreeSnapshot snapshots_;
  platform::Queue queue_;
  mutable std::recursive_mutex lifecycle_;
  std::optional<uint64_t> workspaceObserver_;
  std::optional<uint64_t> launchObserver_;
  std::shared_ptr<AXNotificationSource> source_;
  std::shared_ptr<Epoch> epoch_;
  Mode mode_ = Mode::stopped;
  std::optional<int32_t> pid_;
  std::mutex reportLock_;
  std::map<int32_t, int64_t> lastUnreadableReportMs_;
  std::mutex throttleLock_;
  AXNotificationThrottle valueThrottle_;
  std::vector<platform::DelayedWork> timers_;  // only touched on queue_
};

}  // namespace rr
