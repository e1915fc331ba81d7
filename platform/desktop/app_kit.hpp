#pragma once
// This application's own window objects as the shell-integration add-on sees them: windows
// with their view trees (class names, tooltips, instance variables), status items and their
// buttons, the screens, the cursor, the pointer and its buttons, and whether the application
// is active. Views are named by opaque handles (the form a host hands out for its native
// windows) that are only ever looked up in the model's registry: a stale or foreign handle
// finds nothing and is never followed.
//
// Fixture (the "appKit" object of the desktop fixture; every key optional):
// { "active": false, "yieldsActivation": true,
//   "screens": [[x,y,w,h], ...]            screen frames, bottom-left origin; first is primary
//   "mouse": {"location": [x,y], "buttons": 0}      buttons: bit 0 primary, bit 1 secondary ...
//   "statusItems": [{"id": "tray", "title": "3", "button": true}],
//   "windows": [{"id": "w", "number": 11, "styleMask": 128, "frame": [x,y,w,h], "visible": true,
//                "key": false, "ignoresMouseEvents": false, "content": <view> | null}] }
// <view>: {"id": "v", "class": "NSView", "toolTip": "...", "frame": [x,y,w,h],
//          "ivars": [{"name": "statusItem_", "type": "@\"NSStatusItem\"", "item": "tray" | null}],
//          "subviews": [<view>...]}
// The windows array is the application's window list and the stacking order, front first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/desktop/ax_types.hpp"

namespace platform::desktop {

// The object replacement character an attachment leaves in a plain title.
inline constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";
// Window style bit of a panel that does not activate its application.
inline constexpr uint64_t kNonactivatingPanelMask = 128;

// One run of an attributed title: an attachment (with its bounds) or text.
struct TitleRun {
  std::optional<Rect> attachment;
  std::string text;
  friend bool operator==(const TitleRun&, const TitleRun&) = default;
};

struct StatusButton {
  std::optional<double> fontSize;  // absent until a font was set
  std::vector<TitleRun> attributedTitle;
  std::optional<std::string> accessibilityLabel;
  Rect frame{0, 0, 24, 22};

  // The plain title: attachments read as U+FFFC.
  std::string title() const;
  void setTitle(std::string_view title);
};

struct StatusItem {
  std::string id;
  std::optional<StatusButton> button;
};

struct InstanceVariable {
  std::string name;
  std::string typeEncoding;
  std::optional<uint64_t> statusItem;  // the stored object, absent for nil
};

struct View {
  std::string id;
  std::string className;
  std::optional<std::string> toolTip;
  std::vector<InstanceVariable> ivars;
  std::vector<uint64_t> subviews;
  std::optional<uint64_t> window;
  Rect frame;
};

// A frame change in progress, interpolated as time passes.
struct FrameAnimation {
  Rect from;
  Rect to;
  double duration = 0;  // seconds
  std::string timing;   // "linear"
  std::chrono::steady_clock::time_point start;
};

struct Window {
  std::string id;
  int64_t number = 0;
  uint64_t styleMask = 0;
  std::optional<uint64_t> contentView;
  Rect frame;
  bool visible = true;
  bool key = false;
  bool ignoresMouseEvents = false;
  int64_t animationBehavior = 0;
  bool hidesOnDeactivate = false;
  std::optional<FrameAnimation> animation;

  // The frame shown at `now`: the animation's interpolation while one runs.
  Rect frameAt(std::chrono::steady_clock::time_point now) const;
};

// The cursor last made current.
struct Cursor {
  std::string name;  // "arrow", "pointingHand", "IBeam", "openHand", "closedHand", "custom"
  Size imageSize;    // custom cursors
  Point hotSpot;
  std::size_t imageBytes = 0;
  int timesSet = 0;
};

struct MouseState {
  Point location;  // bottom-left origin, as the screens
  uint64_t buttons = 0;
};

class AppKitModel {
 public:
  struct State {
    bool active = false;
    bool yieldsActivation = true;
    std::vector<int32_t> yieldedTo;
    std::vector<Rect> screens;
    MouseState mouse;
    bool mouseScripted = false;  // the fixture gave the pointer; otherwise a live source is asked
    std::optional<Cursor> cursor;
    std::map<uint64_t, View> views;  // the registry: handle -> view
    std::map<uint64_t, Window> windows;
    std::vector<uint64_t> windowOrder;  // the application's window list, front first
    std::map<uint64_t, StatusItem> statusItems;
    std::map<std::string, uint64_t, std::less<>> ids;
    // The window server's answer to "which window is at this point", when a live server
    // holds windows the model does not know; otherwise the model's own stacking decides.
    std::function<int64_t(Point)> windowNumberSource;

    View* view(uint64_t handle);
    Window* window(uint64_t id);
    StatusItem* statusItem(uint64_t id);
    // The number of the front visible window holding the point (AppKit coordinates), 0 if none.
    int64_t windowNumberAt(Point p) const;
  };

  static base::Result<std::unique_ptr<AppKitModel>> load(std::string_view json);
  AppKitModel();

  // Runs f under the model's lock.
  template <typename F>
  auto with(F&& f) {
    std::lock_guard<std::mutex> lock(m_);
    return f(s_);
  }

  // The handle of a view, window or status item named in the fixture.
  std::optional<uint64_t> handleOf(std::string_view id);
  // Removes a view and its subviews from the registry (a window closing); their handles
  // go stale and are never given out again.
  void destroyView(std::string_view id);
  // Adds views (fixture form) under `parent`; returns the new view's handle.
  base::Result<uint64_t> addView(std::string_view parent, std::string_view viewJson);
  // The model's state as JSON, for tests to inspect.
  std::string describe();

 private:
  std::mutex m_;
  State s_;
  uint64_t next_;
  friend struct AppKitLoader;
};

// The 8 leading bytes of a handle Buffer in native order; absent when shorter or zero.
std::optional<uint64_t> handleValue(const uint8_t* data, std::size_t size);

}  // namespace platform::desktop
