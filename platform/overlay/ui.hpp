#pragma once
// The overlay's window server and application state: screens, the pointer, the system
// appearance and the reduce-motion setting with their change notifications, the cursor
// stack, and the windows on screen. One process-wide instance: the X11 server named by
// DISPLAY when it can be opened, else a headless model that tests script and inspect.
// Main thread only; the X11 backend is pumped from the main queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/image.hpp"
#include "platform/overlay/view.hpp"
#include "platform/overlay/window.hpp"

namespace platform::overlay {

struct Screen {
  Rect frame;         // the whole screen
  Rect visibleFrame;  // without panels and docks
  double backingScaleFactor = 1;
  friend bool operator==(const Screen&, const Screen&) = default;
};

// Removes its observer when destroyed or reset.
using ObserverToken = std::shared_ptr<void>;

class HeadlessUi;

class Ui {
 public:
  // The process-wide instance, made on first use: X11 when DISPLAY opens, else headless.
  static Ui& shared();
  // Replaces the shared instance by a fresh headless model (tests); windows of the
  // previous instance stop being shown.
  static HeadlessUi& useHeadless();
  // Replaces the shared instance by the X11 backend on DISPLAY (tests that start their own
  // server); null, leaving the shared instance as it was, when DISPLAY cannot be opened.
  static Ui* useDisplay();

  virtual ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  virtual bool isHeadless() const = 0;

  // Screens in the system's order; the first is the main screen.
  virtual std::vector<Screen> screens() const = 0;
  std::optional<Screen> mainScreen() const;
  // The screen holding the point, if any.
  std::optional<Screen> screenContaining(Point p) const;
  virtual Point mouseLocation() const = 0;

  Appearance systemAppearance() const { return systemAppearance_; }
  bool reduceMotion() const { return reduceMotion_; }
  // Observers run on the main queue after the change (screen configuration; the
  // accessibility display options, reduce motion among them).
  ObserverToken observeScreenParameters(std::function<void()> observer);
  ObserverToken observeDisplayOptions(std::function<void()> observer);

  // The cursor stack: push/pop around a drag; set replaces the top.
  void pushCursor(Cursor cursor);
  void popCursor();
  Cursor currentCursor() const;

  // Windows on screen, front first.
  std::vector<std::shared_ptr<Window>> windowsOnScreen() const;
  std::shared_ptr<Window> findWindow(std::string_view identifier) const;
  // The first view with the identifier in the windows on screen, front first.
  std::shared_ptr<View> findView(std::string_view identifier) const;
  // The front window on screen holding the point that takes the mouse.
  std::shared_ptr<Window> windowAt(Point screenPoint) const;

  // The window's picture at `scale` pixels per point, as the backend draws it.
  Bitmap render(const Window& window, double scale) const;

  // Backend hooks the windows call; not for general use.
  virtual std::int64_t createWindow(Window& window) = 0;
  virtual void destroyWindow(Window& window) = 0;
  virtual void windowOrdered(Window& window, bool visible);
  virtual void windowChanged(Window& window) = 0;
  // Moves the window with the pointer until the button goes up, then runs `finished`.
  void beginWindowDrag(Window& window, const MouseEvent& event, std::function<void()> finished);
  // Something in a window changed; redraw soon.
  virtual void setNeedsDisplay(Window& window) = 0;
  // Draw the window now.
  virtual void displayNow(Window&) {}

 protected:
  Ui();
  // Mouse input in screen coordinates, delivered to the views as the system would.
  void deliverMouse(MouseEvent::Kind kind, Point screenPoint);
  void setSystemAppearanceValue(Appearance appearance);
  void setReduceMotionValue(bool value);
  void postScreenParametersChanged();
  bool dragging() const { return dragWindow_ != nullptr; }
  void endWindowDrag();
  // Stacking changed (backends restack their windows).
  virtual void windowsReordered() {}

 private:
  struct Observers;
  std::shared_ptr<Observers> observers_;
  Appearance systemAppearance_ = Appearance::light();
  bool reduceMotion_ = false;
  std::vector<Cursor> cursors_;
  std::vector<std::weak_ptr<Window>> order_;  // front first
  std::shared_ptr<Window> pressedWindow_;
  View* pressedView_ = nullptr;
  std::weak_ptr<View> pressedViewRef_;
  std::vector<std::pair<std::weak_ptr<View>, std::shared_ptr<TrackingArea>>> inside_;
  std::shared_ptr<Window> dragWindow_;
  Point dragStart_{};
  Point dragOrigin_{};
  std::function<void()> dragFinished_;
};

// The scripted backend: no server, every window kept as a model.
class HeadlessUi final : public Ui {
 public:
  HeadlessUi();

  bool isHeadless() const override { return true; }
  std::vector<Screen> screens() const override { return screens_; }
  Point mouseLocation() const override { return mouse_; }

  // One 1440 x 900 screen at scale 2 with a 25-point menu bar until set.
  void setScreens(std::vector<Screen> screens);
  void setSystemAppearance(Appearance appearance) { setSystemAppearanceValue(std::move(appearance)); }
  void setReduceMotion(bool value) { setReduceMotionValue(value); }

  // Moves the pointer, raising entered/exited and dragged events.
  void moveMouse(Point screenPoint);
  void mouseDown(Point screenPoint);
  void mouseUp(Point screenPoint);
  // Presses and releases the pointer over the centre of the visible view with the
  // identifier, as a user would. Fails when there is no such view on screen, it is
  // hidden, or its window ignores the mouse. A disabled button takes the click and does
  // nothing.
  base::Result<void> click(std::string_view identifier);
  // Moves the pointer over the view's centre.
  base::Result<void> hover(std::string_view identifier);

  // The centre of a view in screen coordinates.
  static Point screenCentre(const View& view);

  std::int64_t createWindow(Window& window) override;
  void destroyWindow(Window&) override {}
  void windowChanged(Window&) override {}
  void setNeedsDisplay(Window&) override {}

 private:
  std::vector<Screen> screens_;
  Point mouse_{};
  bool pressed_ = false;
  std::int64_t nextNumber_ = 1000;
};

}  // namespace platform::overlay
