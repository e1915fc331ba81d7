#pragma once
// BrowserWindowMapper: binds the browser bridge's windows to native windows, only on
// unambiguous evidence (one on-screen window of a matching browser with the same
// rectangle, an unchanged process, a native window nobody else holds), and keeps each
// binding honest against fresh window lists for the rest of the recording.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RecordReplayCore/browser_capture_event.hpp"
#include "RecordReplayCore/browser_evidence.hpp"
#include "RecordReplayCore/event_vocabulary.hpp"
#include "platform/desktop/ax_types.hpp"
#include "platform/dispatch.hpp"

namespace platform::desktop {
class WindowServer;
class Workspace;
}  // namespace platform::desktop

namespace rr {

struct NativeWindow {
  int32_t pid = 0;
  uint32_t windowID = 0;
  EventApp app;
  platform::desktop::Rect bounds;
  std::optional<double> scale;
  std::optional<int64_t> launchDateMs;
  bool isOnScreen = false;
};

enum class MapperRejection {
  stopped,
  invalid_evidence,
  source_identity_changed,
  native_snapshot_unavailable,
  no_native_candidate,
  ambiguous_native_candidate,
  process_identity_changed,
  process_identity_unverified,
  native_identity_reused,
  native_identity_claimed,
  binding_limit,
  document_limit,
  unknown_closed_document,
  closed_event_after_cutoff,
  closed_tail_expired,
};
std::string_view rawValue(MapperRejection rejection);

struct MapperResolution {
  std::optional<BrowserNativeBinding> binding;
  std::optional<MapperRejection> rejection;
};

// The address a verified browser window shows, as the page events bound to it last said
// (for windows whose page the accessibility bus does not show).
class BrowserPageAddresses {
 public:
  virtual ~BrowserPageAddresses() = default;
  // Whether any window of the process has such an address (cheap; asked first).
  virtual bool hasPageAddress(int32_t pid) = 0;
  // The address the window showed at `atMs`.
  virtual std::optional<std::string> pageAddress(int32_t pid, uint32_t windowID, int64_t atMs) = 0;
  // The window showed an address of its own at `atMs`: what page events told before is
  // no longer current.
  virtual void supersedePageAddress(int32_t pid, uint32_t windowID, int64_t atMs) = 0;
};

// One display: its bounds in global points and its backing scale.
struct DisplayInfo {
  platform::desktop::Rect bounds;
  double scale = 1;
};

class BrowserWindowMapper final : public BrowserPageAddresses,
                                  public std::enable_shared_from_this<BrowserWindowMapper> {
 public:
  using WindowList = std::function<std::optional<std::vector<NativeWindow>>()>;
  using LaunchDate = std::function<std::optional<int64_t>(int32_t pid)>;
  using Clock = std::function<int64_t()>;

  static std::shared_ptr<BrowserWindowMapper> make(WindowList windows, LaunchDate processLaunchDate, Clock nowMs,
                                                   int64_t closeGraceMs = 2000, int maxBindings = 128,
                                                   int maxDocuments = 128);
  ~BrowserWindowMapper();

  void start();
  void stop();
  void refresh();
  MapperResolution resolve(const BrowserCaptureEvent& event);
  std::optional<BrowserNativeBinding> binding(const BrowserCaptureEvent& event) { return resolve(event).binding; }

  // Only an open, valid binding has an address: a window that closed, or whose identity
  // can no longer be trusted, has none, and neither has one bound without a verified
  // process (no entry is kept for it).
  bool hasPageAddress(int32_t pid) override;
  std::optional<std::string> pageAddress(int32_t pid, uint32_t windowID, int64_t atMs) override;
  void supersedePageAddress(int32_t pid, uint32_t windowID, int64_t atMs) override;

  int64_t closeGraceMs() const { return closeGraceMs_; }
  int maxBindings() const { return maxBindings_; }
  int maxDocuments() const { return maxDocuments_; }

  // The window server's layer-0 windows of running applications, with the scale of the
  // one display holding each whole window.
  static std::optional<std::vector<NativeWindow>> systemWindows(platform::desktop::WindowServer& server,
                                                                platform::desktop::Workspace& workspace,
                                                                const std::vector<DisplayInfo>& displays);
  static std::optional<int64_t> systemLaunchDate(platform::desktop::Workspace& workspace, int32_t pid);
  static std::optional<platform::desktop::Rect> bounds(const BrowserCaptureEvent& event);
  static bool sameBounds(const platform::desktop::Rect& a, const platform::desktop::Rect& b);
  static bool coordinates(const BrowserCaptureEvent& event, const platform::desktop::Rect& expected,
                          const NativeWindow& actual);
  static bool matches(std::string_view product, const std::optional<std::string>& bundle);

 private:
  BrowserWindowMapper(WindowList windows, LaunchDate processLaunchDate, Clock nowMs, int64_t closeGraceMs,
                      int maxBindings, int maxDocuments);

  struct SourceIdentity {
    std::string capture, epoch, instance, product;
    bool operator==(const SourceIdentity&) const = default;
  };
  using NativeIdentity = std::pair<int32_t, uint32_t>;
  using DocumentIdentity = std::pair<int64_t, std::string>;
  // An address a page event told (none: no longer known), from when the page showed it.
  struct AddressSpan {
    std::optional<std::string> url;
    int64_t sinceMs = 0;
    int64_t learnedAtMs = 0;
  };
  static constexpr std::size_t kAddressesKept = 16;
  struct Entry {
    NativeWindow native;
    std::optional<int64_t> launchDateMs;
    int64_t firstEventMs = 0;
    int64_t lastSeenMs = 0;
    std::optional<int64_t> closedAtMs;
    std::optional<MapperRejection> invalid;
    std::set<DocumentIdentity> documents;
    std::deque<AddressSpan> addresses;  // oldest first; none: no page event bound told one
  };
  const Entry* currentEntry(int32_t pid, uint32_t windowID) const;  // lock held
  static void learnAddress(Entry& entry, std::optional<std::string> url, int64_t sinceMs, int64_t learnedAtMs);

  void update(const std::vector<NativeWindow>& windows, int64_t now);  // lock held
  void arm(platform::Duration delay);                                   // lock held

  std::mutex lock_;
  WindowList windows_;
  LaunchDate processLaunchDate_;
  Clock nowMs_;
  int64_t closeGraceMs_;
  int maxBindings_;
  int maxDocuments_;
  std::optional<SourceIdentity> source_;
  std::map<int64_t, Entry> entries_;
  std::map<NativeIdentity, int64_t> claims_;
  std::optional<platform::Queue> queue_;
  platform::DelayedWork timer_;
  bool active_ = false;
  bool closed_ = false;
};

}  // namespace rr
