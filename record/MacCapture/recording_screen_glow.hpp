#pragma once
// The soft blue glow along every screen's edges while a recording runs. Its panels never
// take the mouse, focus or a place in the window cycle, and their window numbers are kept
// in the process-wide registry so that window-owner lookups skip them. Main thread only,
// except the registry.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "RRCaptureRuntime/capture_values.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/ui.hpp"
#include "platform/overlay/window.hpp"

namespace rr {

// A glow strip's panel: never key or main, and kept exactly where it is put (over the
// menu bar and the dock too).
class ScreenGlowPanel : public platform::overlay::Window {
 public:
  static std::shared_ptr<ScreenGlowPanel> make(platform::overlay::Rect contentRect, std::uint64_t styleMask);
  bool canBecomeKey() const override { return false; }
  bool canBecomeMain() const override { return false; }
  platform::overlay::Rect constrainFrameRect(platform::overlay::Rect frame,
                                             const platform::overlay::Screen*) const override {
    return frame;
  }

 protected:
  using platform::overlay::Window::Window;
};

class RecordingScreenGlow : public std::enable_shared_from_this<RecordingScreenGlow> {
 public:
  static constexpr const char* kBreatheKey = "recording-breathe";

  struct Strip {
    platform::overlay::Rect frame;
    platform::overlay::Point start;  // the gradient runs from the screen's edge inwards
    platform::overlay::Point end;
    double scale = 1;
  };
  struct Panel {
    std::shared_ptr<ScreenGlowPanel> panel;
    std::uint32_t id = 0;
  };

  static RecordingScreenGlow& shared();
  static std::shared_ptr<RecordingScreenGlow> make();
  // The window numbers of every glow panel on screen.
  static ScreenGlowWindowIDs& windowIDs();

  // Four strips per distinct screen (mirrored screens share one set), in screen order:
  // left, right, bottom, top.
  static std::vector<Strip> strips(const std::vector<platform::overlay::Screen>& screens);

  void show();
  void hide();
  bool isShowing() const { return showing_; }
  const std::vector<Panel>& panels() const { return panels_; }

 private:
  RecordingScreenGlow() = default;
  void rebuild();
  void updateMotion();
  void closePanels();
  static std::shared_ptr<ScreenGlowPanel> makePanel(const Strip& strip);

  std::vector<Panel> panels_;
  bool showing_ = false;
  platform::overlay::ObserverToken screenObserver_;
  platform::overlay::ObserverToken motionObserver_;
};

}  // namespace rr
