#pragma once
// Views: a tree of rectangles, each backed by a layer, with identifiers that tests and
// accessibility clients find them by, an optional forced appearance, tool tips, tracking
// areas, cursor rectangles and mouse handling. Subclasses hook the changes the toolkit
// reports (appearance, window, backing scale) by overriding the virtual functions below.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/layer.hpp"

namespace platform::overlay {

class Window;
class Canvas;  // the drawing backend's context; internal

enum class Cursor { arrow, openHand, closedHand, pointingHand };

struct MouseEvent {
  enum class Kind { down, up, dragged, moved, entered, exited };
  Kind kind = Kind::down;
  Point locationInWindow;  // window coordinates, origin at the bottom left
  Point screenLocation;
  int clickCount = 1;
};

// Options of a tracking area, as the system numbers them.
namespace tracking {
inline constexpr std::uint64_t mouseEnteredAndExited = 0x01;
inline constexpr std::uint64_t activeAlways = 0x80;
inline constexpr std::uint64_t inVisibleRect = 0x200;
}  // namespace tracking

// A region of a view whose owner hears the pointer entering and leaving it. With
// `inVisibleRect` the region is the view's visible bounds whatever `rect` says.
struct TrackingArea {
  Rect rect;
  std::uint64_t options = 0;
};

class View : public std::enable_shared_from_this<View> {
 public:
  static std::shared_ptr<View> make(Rect frame = {});
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier);

  Rect frame() const { return frame_; }
  virtual void setFrame(Rect frame);
  void setFrameSize(Size size) { setFrame({frame_.x, frame_.y, size.width, size.height}); }
  void setFrameOrigin(Point origin) { setFrame({origin.x, origin.y, frame_.width, frame_.height}); }
  Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  // True when this view or an ancestor is hidden.
  bool isHiddenOrHasHiddenAncestor() const;
  double alphaValue() const { return layer_->opacity(); }
  void setAlphaValue(double alpha) { layer_->setOpacity(alpha); }

  // The backing layer (every view has one).
  const std::shared_ptr<Layer>& layer() const { return layer_; }

  const std::optional<Appearance>& appearance() const { return appearance_; }
  void setAppearance(std::optional<Appearance> appearance);
  // Own appearance, else the superview's, else the window's, else the system's.
  Appearance effectiveAppearance() const;

  const std::optional<std::string>& toolTip() const { return toolTip_; }
  void setToolTip(std::optional<std::string> tip);
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label);
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setAccessibilityElement(bool value);

  Window* window() const;
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  virtual void addSubview(const std::shared_ptr<View>& view);
  void removeFromSuperview();
  // This view or the first descendant (depth first) with the identifier.
  std::shared_ptr<View> findView(std::string_view identifier);

  // Converts between this view's coordinates and its window's.
  Point convertToWindow(Point p) const;
  Point convertFromWindow(Point p) const;
  Rect frameInWindow() const;

  // Sizing: the size the content wants (-1 in a dimension without one), and the smallest
  // size that shows the content and the subviews' wishes.
  virtual Size intrinsicContentSize() const { return {-1, -1}; }
  virtual Size fittingSize() const;
  // Lays out subviews; the base does nothing.
  virtual void layout() {}
  // Fixed size constraints, honoured by stacks and by fittingSize().
  std::optional<double> fixedWidth() const { return fixedWidth_; }
  std::optional<double> fixedHeight() const { return fixedHeight_; }
  void setFixedSize(std::optional<double> width, std::optional<double> height);

  // When set, the view takes its superview's bounds now and whenever the superview resizes.
  bool fillsSuperview() const { return fillsSuperview_; }
  void setFillsSuperview(bool value);

  // Marks the window for redrawing.
  void setNeedsDisplay();

  // Tracking areas and cursor rectangles.
  void addTrackingArea(const std::shared_ptr<TrackingArea>& area);
  void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
  const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
  void addCursorRect(Rect rect, Cursor cursor);
  struct CursorRect {
    Rect rect;
    Cursor cursor;
  };
  const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }
  // Rebuilds the cursor rectangles through resetCursorRects().
  void invalidateCursorRects();

  // The deepest visible view under a point of the superview's coordinates, or null.
  virtual View* hitTest(Point pointInSuperview);

  // Hooks. The base versions do nothing, except updateTrackingAreas(), which keeps the
  // areas, and resetCursorRects(), which adds none.
  virtual void viewDidChangeEffectiveAppearance() {}
  virtual void viewDidMoveToWindow() {}
  virtual void viewDidChangeBackingProperties() {}
  virtual void updateTrackingAreas() {}
  virtual void resetCursorRects() {}
  virtual bool acceptsFirstMouse(const MouseEvent&) const { return false; }
  virtual void mouseDown(const MouseEvent&) {}
  virtual void mouseDragged(const MouseEvent&) {}
  virtual void mouseUp(const MouseEvent&) {}
  virtual void mouseEntered(const MouseEvent&) {}
  virtual void mouseExited(const MouseEvent&) {}

  // Draws the view's own content (text, images) over its layer; internal to the backends.
  virtual void drawContent(Canvas&) const {}

 protected:
  explicit View(Rect frame);

 private:
  friend class Window;
  friend class Ui;
  void moveToWindow(Window* window);
  void appearanceMayHaveChanged(const Appearance& before);
  void notifyBackingChange();

  std::string identifier_;
  Rect frame_{};
  bool hidden_ = false;
  std::shared_ptr<Layer> layer_;
  std::optional<Appearance> appearance_;
  std::optional<std::string> toolTip_;
  std::optional<std::string> accessibilityLabel_;
  bool accessibilityElement_ = true;
  View* superview_ = nullptr;
  Window* window_ = nullptr;  // set on the root view of a window's content
  std::vector<std::shared_ptr<View>> subviews_;
  std::optional<double> fixedWidth_;
  std::optional<double> fixedHeight_;
  bool fillsSuperview_ = false;
  std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
  std::vector<CursorRect> cursorRects_;
};

}  // namespace platform::overlay
