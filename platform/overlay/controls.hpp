#pragma once
// The controls the overlay is built from: text labels, image views, buttons, a
// horizontal stack and a spinning progress indicator. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/overlay/text.hpp"
#include "platform/overlay/view.hpp"

namespace platform::overlay {

// A one-line, non-editable text label.
class Label : public View {
 public:
  static std::shared_ptr<Label> make(std::string text = {}, Rect frame = {});

  const std::string& stringValue() const { return text_; }
  virtual void setStringValue(std::string text);
  const Font& font() const { return font_; }
  void setFont(Font font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color colour);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  // Text wider than the label ends in "…" instead of being clipped.
  bool truncatesTail() const { return truncatesTail_; }
  void setTruncatesTail(bool value);
  bool isEditable() const { return false; }
  bool isSelectable() const { return false; }
  // A background drawn behind the text; absent draws none.
  const std::optional<Color>& backgroundFill() const { return background_; }
  void setBackgroundFill(std::optional<Color> colour);

  // The line as drawn into the current width (truncated when it must be).
  TextLine displayedLine() const;
  // Text size plus 2 points on either side; the font's line height.
  Size intrinsicContentSize() const override;
  void drawContent(Canvas& canvas) const override;

 protected:
  Label(std::string text, Rect frame);

 private:
  std::string text_;
  Font font_ = Font::system(13);
  Color textColor_ = Rgba{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::left;
  bool truncatesTail_ = false;
  std::optional<Color> background_;
};

// Shows an image scaled down to fit, centred; a template image in the content tint.
class ImageView : public View {
 public:
  static std::shared_ptr<ImageView> make(std::optional<Image> image = std::nullopt, Rect frame = {});

  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image);
  const std::optional<Color>& contentTintColor() const { return tint_; }
  void setContentTintColor(std::optional<Color> tint);

  Size intrinsicContentSize() const override;
  void drawContent(Canvas& canvas) const override;

 protected:
  ImageView(std::optional<Image> image, Rect frame);

 private:
  std::optional<Image> image_;
  std::optional<Color> tint_;
};

enum class ImagePosition { noImage, imageOnly, imageLeft };

// A push button: a title and/or an image, an action, an enabled flag and the highlighted
// state the pointer sets while pressed. A disabled button does not track the pointer and
// never sends its action.
class Button : public View {
 public:
  static std::shared_ptr<Button> make(std::string title = {}, Rect frame = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // The colour the title is drawn in; absent draws it in the content tint, else black.
  const std::optional<Color>& titleColor() const { return titleColor_; }
  void setTitleColor(std::optional<Color> colour);
  const Font& font() const { return font_; }
  void setFont(Font font);
  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image);
  ImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(ImagePosition position);
  const std::optional<Color>& contentTintColor() const { return tint_; }
  void setContentTintColor(std::optional<Color> tint);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);

  void setAction(std::function<void()> action);
  // Sends the action as a click would (nothing when disabled).
  void performClick();

  Size intrinsicContentSize() const override;
  bool acceptsFirstMouse(const MouseEvent&) const override { return true; }
  void mouseDown(const MouseEvent& event) override;
  void mouseDragged(const MouseEvent& event) override;
  void mouseUp(const MouseEvent& event) override;
  void drawContent(Canvas& canvas) const override;

 protected:
  Button(std::string title, Rect frame);

 private:
  bool inside(const MouseEvent& event) const;

  std::string title_;
  std::optional<Color> titleColor_;
  Font font_ = Font::system(13);
  std::optional<Image> image_;
  ImagePosition imagePosition_ = ImagePosition::imageLeft;
  std::optional<Color> tint_;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool tracking_ = false;
  std::function<void()> action_;
};

// Lays its arranged views out left to right, centred vertically, with a spacing, per-view
// custom spacing after a view, and edge insets. A view's width is its fixed width, else its
// intrinsic width, else its fitting width; hidden views take no room.
class StackView : public View {
 public:
  static std::shared_ptr<StackView> make(Rect frame = {});

  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  EdgeInsets edgeInsets() const { return insets_; }
  void setEdgeInsets(EdgeInsets insets);
  void addArrangedSubview(const std::shared_ptr<View>& view);
  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  void setCustomSpacing(double spacing, const View& after);

  Size fittingSize() const override;
  void layout() override;
  void setFrame(Rect frame) override;

 protected:
  explicit StackView(Rect frame);

 private:
  Size arrangedSize(const View& view) const;
  double spacingAfter(const View& view) const;

  double spacing_ = 8;
  EdgeInsets insets_{};
  std::vector<std::shared_ptr<View>> arranged_;
  std::vector<std::pair<const View*, double>> custom_;
};

// A small spinning indicator of indeterminate progress.
class ProgressIndicator : public View {
 public:
  static std::shared_ptr<ProgressIndicator> make(Rect frame = {});

  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return animating_; }
  // The spokes' colour; absent uses the effective appearance's text colour.
  void setColor(std::optional<Color> colour);
  Size intrinsicContentSize() const override { return {16, 16}; }
  void drawContent(Canvas& canvas) const override;

 protected:
  explicit ProgressIndicator(Rect frame);

 private:
  bool animating_ = false;
  std::optional<Color> colour_;
};

}  // namespace platform::overlay
