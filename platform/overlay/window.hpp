#pragma once
// Borderless top-level windows (panels) of the overlay: a frame in screen coordinates, a
// level, collection behaviour, alpha, a background, the ignores-mouse flag, a forced
// appearance, child windows kept above their parent, and a window number once the window
// server made the window. The backend (headless or X11) shows what these say.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/view.hpp"

namespace platform::overlay {

class Ui;
struct Screen;

// Window levels and style bits, as the system numbers them.
namespace level {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int status = 25;
inline constexpr int popUpMenu = 101;
}  // namespace level
namespace style {
inline constexpr std::uint64_t borderless = 0;
inline constexpr std::uint64_t nonactivatingPanel = 1 << 7;
}  // namespace style
namespace collection {
inline constexpr std::uint64_t canJoinAllSpaces = 1 << 0;
inline constexpr std::uint64_t stationary = 1 << 4;
inline constexpr std::uint64_t ignoresCycle = 1 << 6;
inline constexpr std::uint64_t fullScreenAuxiliary = 1 << 8;
}  // namespace collection

class Window : public std::enable_shared_from_this<Window> {
 public:
  // A window whose content area is `contentRect` (screen coordinates). It is made on the
  // window server at once; windowNumber() is 0 when the server refused it.
  static std::shared_ptr<Window> make(Rect contentRect, std::uint64_t styleMask = style::borderless);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier);
  std::int64_t windowNumber() const { return number_; }
  std::uint64_t styleMask() const { return styleMask_; }

  Rect frame() const { return frame_; }
  // Places the window; the rectangle goes through constrainFrameRect() first.
  void setFrame(Rect frame, bool display = true);
  void setFrameOrigin(Point origin);
  void setContentSize(Size size);

  const std::shared_ptr<View>& contentView() const { return content_; }
  // The view takes the window's content size.
  void setContentView(std::shared_ptr<View> view);

  int level() const { return level_; }
  void setLevel(int level);
  std::uint64_t collectionBehavior() const { return collection_; }
  void setCollectionBehavior(std::uint64_t behavior);
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque);
  const Color& backgroundColor() const { return background_; }
  void setBackgroundColor(Color colour);
  bool hasShadow() const { return shadow_; }
  void setHasShadow(bool shadow);
  bool ignoresMouseEvents() const { return ignoresMouse_; }
  void setIgnoresMouseEvents(bool ignores);
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool value) { hidesOnDeactivate_ = value; }
  bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
  void setReleasedWhenClosed(bool value) { releasedWhenClosed_ = value; }
  bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
  void setExcludedFromWindowsMenu(bool value) { excludedFromWindowsMenu_ = value; }
  bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool value) { keyOnlyIfNeeded_ = value; }
  // Open and close animation style as the system numbers it (2: none).
  int animationBehavior() const { return animationBehavior_; }
  void setAnimationBehavior(int value) { animationBehavior_ = value; }
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setAccessibilityElement(bool value) { accessibilityElement_ = value; }

  const std::optional<Appearance>& appearance() const { return appearance_; }
  // Recolours the window's views whose effective appearance changes.
  void setAppearance(std::optional<Appearance> appearance);
  // Own appearance, else the system's.
  Appearance effectiveAppearance() const;
  // Pixels per point of the screen the window is on.
  double backingScaleFactor() const;

  bool isVisible() const { return visible_; }
  // Puts the window on screen in front of its level, whether or not the application is
  // active; its child windows come along.
  void orderFrontRegardless();
  // Takes the window (and its children) off screen.
  void orderOut();
  // Takes it off screen and releases its window-server resources; windowNumber() stays.
  void close();
  bool isClosed() const { return closed_; }

  // Child windows move with their parent and are kept above it.
  void addChildWindow(const std::shared_ptr<Window>& child);
  void removeChildWindow(const Window& child);
  const std::vector<std::shared_ptr<Window>>& childWindows() const { return children_; }
  Window* parentWindow() const { return parent_; }

  virtual bool canBecomeKey() const { return false; }
  virtual bool canBecomeMain() const { return false; }
  // Where the window may go; the base keeps the rectangle below the top of the screen's
  // visible area, as the system does for titled windows it is asked to place.
  virtual Rect constrainFrameRect(Rect frame, const Screen* screen) const;

  // Moves the window with the pointer until the button is released (a window drag that a
  // mouse-down on a drag surface starts). `finished` runs when the drag ends.
  void performDrag(const MouseEvent& event, std::function<void()> finished = {});

  bool needsDisplay() const { return needsDisplay_; }
  void setNeedsDisplay();
  // Draws now when needed (the backend shows it).
  void displayIfNeeded();
  void display();

 protected:
  Window(Rect contentRect, std::uint64_t styleMask);
  // Makes the window on the window server; every factory calls it once after construction.
  void attach();

 private:
  friend class Ui;
  std::int64_t number_ = 0;
  std::string identifier_;
  std::uint64_t styleMask_ = 0;
  Rect frame_{};
  std::shared_ptr<View> content_;
  int level_ = level::normal;
  std::uint64_t collection_ = 0;
  double alpha_ = 1;
  bool opaque_ = true;
  Color background_ = Rgba{0.93, 0.93, 0.93, 1};
  bool shadow_ = true;
  bool ignoresMouse_ = false;
  bool hidesOnDeactivate_ = false;
  bool releasedWhenClosed_ = true;
  bool excludedFromWindowsMenu_ = false;
  bool keyOnlyIfNeeded_ = false;
  int animationBehavior_ = 0;
  bool accessibilityElement_ = true;
  std::optional<Appearance> appearance_;
  bool visible_ = false;
  bool closed_ = false;
  bool needsDisplay_ = true;
  std::vector<std::shared_ptr<Window>> children_;
  Window* parent_ = nullptr;
};

}  // namespace platform::overlay
