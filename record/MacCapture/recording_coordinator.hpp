#pragma once
// The one funnel from capture to the open session: completes raw events with target,
// application, window and surface, folds key presses, tells clicks from drags, holds
// context events behind open text or an open press so the log keeps the user's order,
// watches secure input, fuses page events, and ingests into the session bound at
// construction. It never reports; what cannot be recorded is dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "MacCapture/application_context.hpp"
#include "MacCapture/ax_target_resolver.hpp"
#include "MacCapture/browser_window_mapper.hpp"
#include "MacCapture/focus_timeline.hpp"
#include "MacCapture/recording_permissions.hpp"
#include "MacCapture/text_evidence.hpp"
#include "RecordReplayCore/browser_capture_event.hpp"
#include "RecordReplayCore/browser_event_fusion.hpp"
#include "RecordReplayCore/keyboard_reducer.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class RecordingCoordinator : public std::enable_shared_from_this<RecordingCoordinator> {
 public:
  struct Options {
    std::shared_ptr<RecordingService> service;
    AXReaderRef reader;
    int32_t recorderPID = 0;
    PidPredicate inAppBrowserPID;
    std::shared_ptr<const ApplicationContextResolving> contextResolver;
    std::function<std::optional<int32_t>()> frontmostPID;
    std::optional<int64_t> idleTextFlushMs;
    std::shared_ptr<const SecureInputProbing> secureInputProbe;
    int64_t secureInputPollMs = 250;
    // Where keys went at the moment they were typed; without it, the focus is read when
    // a key is handled.
    std::shared_ptr<FocusTimeline> focusTimeline;
    // What fields reported inserting, in order with their focus changes: a typed
    // character of an application the timeline knows is plain only with its field's
    // insertion of it. Without it, the timeline alone decides.
    std::shared_ptr<TextEvidence> textEvidence;
  };
  static constexpr std::size_t kHeldContextLimit = 200;
  static constexpr double kDragThreshold = 8.0;

  static std::shared_ptr<RecordingCoordinator> make(Options options);
  ~RecordingCoordinator();

  void handleTapEvent(RecordedEvent event);
  void handleWindowEvent(RecordedEvent event);
  void handleBrowserEvent(BrowserCaptureEvent event, std::optional<BrowserNativeBinding> binding);
  void setBrowserCaptureActive(bool active, bool discard);
  // Where browser windows' addresses are learned from the bridge while it runs; none
  // when it does not.
  void setPageAddresses(std::shared_ptr<BrowserPageAddresses> addresses);
  // Waits for everything enqueued before it; never call it from the coordinator's queue.
  void drainAndFlush(bool discard);
  void frontAppChanged() {}

  const std::optional<std::string>& captureSessionID() const { return captureSessionID_; }
  int64_t idleTextFlushMs() const { return idleTextFlushMs_; }
  int64_t secureInputPollMs() const { return secureInputPollMs_; }
  const platform::Queue& queue() const { return queue_; }

  using DecodedStroke = std::tuple<std::string, std::optional<std::string>, std::vector<std::string>>;
  static std::optional<DecodedStroke> decodeStroke(const std::optional<std::string>& key);
  static std::vector<RecordedEvent> events(const KeyboardReducer::Output& output);

 private:
  explicit RecordingCoordinator(Options options);
  void startSecureInputTimer();
  void scheduleSecurePoll();
  void scheduleBrowserFlush();

  void handleTap(RecordedEvent event);
  void keyboardPath(const RecordedEvent& enriched, const DecodedStroke& stroke, bool secure = false);
  std::optional<FocusTimeline::Decision> focusAtKey(const RecordedEvent& event);
  bool inBrowserUnread(const RecordedEvent& enriched) const;
  void ingestNative(const RecordedEvent& event);
  void ingestContext(RecordedEvent event);
  bool onRecorderControls(const RecordedEvent& event) const;
  RecordedEvent enrichTarget(const RecordedEvent& event) const;
  RecordedEvent enrichContext(RecordedEvent event) const;
  void addPageAddress(RecordedEvent& event, int32_t pid, int64_t readAtMs) const;
  RecordedEvent classifySurface(RecordedEvent event) const;
  void finishPress(const RecordedEvent& release);
  void resolvePendingPressAsClick();
  void flushPendingText();
  void releaseHeldContextEvents();
  void scheduleIdleFlush();
  bool isSecureStroke(const RecordedEvent& event) const;
  void pollSecureInput();
  void flushBrowser(bool force);
  void browserActive(bool active, bool discard);
  void browserEvent(const BrowserCaptureEvent& event, const std::optional<BrowserNativeBinding>& binding);

  std::shared_ptr<RecordingService> service_;
  AXTargetResolver resolver_;
  std::shared_ptr<const ApplicationContextResolving> contextResolver_;
  AXWebAreaProbe webAreaProbe_;
  int32_t recorderPID_;
  std::function<std::optional<int32_t>()> frontmostPID_;
  KeyboardReducer keyboard_;
  platform::Queue queue_;
  std::optional<std::string> captureSessionID_;
  std::optional<BrowserEventFusion> browserFusion_;
  platform::DelayedWork browserFlushTimer_;
  bool browserCaptureDiscarded_ = false;
  std::vector<RecordedEvent> heldContextEvents_;
  int64_t idleTextFlushMs_;
  uint64_t idleFlushGeneration_ = 0;
  platform::DelayedWork idleFlush_;
  std::shared_ptr<const SecureInputProbing> secureInputProbe_;
  int64_t secureInputPollMs_;
  std::optional<int32_t> secureInputOwner_;
  platform::DelayedWork secureInputTimer_;
  bool secureInputTimerLive_ = false;
  std::optional<RecordedEvent> pendingPress_;
  std::shared_ptr<FocusTimeline> focusTimeline_;
  std::shared_ptr<TextEvidence> textEvidence_;
  // Per process, the last key looked up and where it went.
  struct LastKey {
    uint64_t serial = 0;
    int moves = 0;
    std::optional<FocusTimeline::Decision> decision;
  };
  std::map<int32_t, LastKey> lastKeys_;
  std::shared_ptr<BrowserPageAddresses> pageAddresses_;
};

}  // namespace rr
