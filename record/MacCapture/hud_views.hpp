#pragma once
// The overlay's small toolkit: a surface that keeps its fill in step with the appearance,
// the panel class, a time readout and a grip that drag their window, and the button with
// its hover and press feedback. Nothing here knows about recordings. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MacCapture/recording_hud_icon.hpp"
#include "platform/overlay/controls.hpp"
#include "platform/overlay/window.hpp"

namespace rr {

namespace ov = platform::overlay;

class HUDSurfaceView : public ov::View {
 public:
  static std::shared_ptr<HUDSurfaceView> make(ov::Color fill, ov::Rect frame);

  const ov::Color& fill() const { return fill_; }
  // Stores the fill and recolours.
  void setFill(ov::Color fill);
  // The layer's background becomes `fill` resolved under the effective appearance.
  void refreshColor();

  void viewDidChangeEffectiveAppearance() override;
  void viewDidMoveToWindow() override;

 protected:
  HUDSurfaceView(ov::Color fill, ov::Rect frame);

 private:
  ov::Color fill_;
};

// A floating panel that may become key although it does not activate the application.
class HUDPanel : public ov::Window {
 public:
  static std::shared_ptr<HUDPanel> make(ov::Rect contentRect, std::uint64_t styleMask);
  bool canBecomeKey() const override { return true; }

 protected:
  using ov::Window::Window;
};

// A non-editable label that drags its window.
class HUDReadout : public ov::Label {
 public:
  static std::shared_ptr<HUDReadout> make(std::string text = {});

  bool acceptsFirstMouse(const ov::MouseEvent&) const override { return true; }
  void mouseDown(const ov::MouseEvent& event) override;
  void resetCursorRects() override;

 protected:
  using ov::Label::Label;
};

// The grip: the grip icon in the secondary tint; dragging it drags the window.
class HUDDragHandle : public ov::ImageView {
 public:
  static std::shared_ptr<HUDDragHandle> make();

  bool acceptsFirstMouse(const ov::MouseEvent&) const override { return true; }
  void mouseDown(const ov::MouseEvent& event) override;
  void resetCursorRects() override;

 protected:
  HUDDragHandle();
};

class HUDButton : public ov::Button {
 public:
  static std::shared_ptr<HUDButton> make(std::optional<RecordingHUDIcon> symbol, std::string title,
                                         std::string label, bool filled, std::function<void()> handler);

  const std::function<void()>& handler() const { return handler_; }
  void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  bool filled() const { return filled_; }
  bool hovered() const { return hovered_; }
  const std::shared_ptr<ov::TrackingArea>& area() const { return area_; }

  // The button's action.
  void run();
  // Chooses background and tint from filled, enabled, highlighted and hovered.
  void refreshTint();

  void setEnabled(bool enabled) override;
  void setHighlighted(bool highlighted) override;
  void updateTrackingAreas() override;
  void mouseEntered(const ov::MouseEvent& event) override;
  void mouseExited(const ov::MouseEvent& event) override;
  void viewDidChangeEffectiveAppearance() override;
  void viewDidMoveToWindow() override;

 protected:
  HUDButton(bool filled, std::function<void()> handler);

 private:
  std::function<void()> handler_;
  bool filled_ = false;
  bool hovered_ = false;
  std::shared_ptr<ov::TrackingArea> area_;
};

}  // namespace rr
