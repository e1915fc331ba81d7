#include "platform/overlay/controls.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/overlay/canvas.hpp"
#include "platform/overlay/redraw.hpp"
#include "platform/overlay/window.hpp"

namespace platform::overlay {

namespace {
constexpr double kTextInset = 2;

bool resolvedUnder(const View& v, const Color& c, Rgba& out) {
  out = c.resolve(v.effectiveAppearance());
  return true;
}

Rgba resolve(const View& v, const Color& c) {
  Rgba r;
  resolvedUnder(v, c, r);
  return r;
}

// The text colour standing in for the system's label colour.
Rgba defaultLabelColour(const View& v) {
  auto dark = v.effectiveAppearance().bestMatch({kAppearanceLight, kAppearanceDark});
  return dark && *dark == kAppearanceDark ? Rgba{1, 1, 1, 0.85} : Rgba{0, 0, 0, 0.85};
}

// Baseline origin of a line drawn centred vertically in `height`.
double baselineY(const TextLine& line, double height) {
  return (height - (line.ascent() + line.descent())) / 2 + line.descent();
}
}  // namespace

// Label

std::shared_ptr<Label> Label::make(std::string text, Rect frame) {
  return std::shared_ptr<Label>(new Label(std::move(text), frame));
}

Label::Label(std::string text, Rect frame) : View(frame), text_(std::move(text)) {}

void Label::setStringValue(std::string text) {
  text_ = std::move(text);
  detail::changed();
}
void Label::setFont(Font font) {
  font_ = font;
  detail::changed();
}
void Label::setTextColor(Color colour) {
  textColor_ = std::move(colour);
  detail::changed();
}
void Label::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  detail::changed();
}
void Label::setTruncatesTail(bool value) {
  truncatesTail_ = value;
  detail::changed();
}
void Label::setBackgroundFill(std::optional<Color> colour) {
  background_ = std::move(colour);
  detail::changed();
}

TextLine Label::displayedLine() const {
  TextLine line(text_, font_);
  if (truncatesTail_) return line.truncated(std::max(0.0, frame().width - 2 * kTextInset));
  return line;
}

Size Label::intrinsicContentSize() const {
  Size s = TextLine(text_, font_).fittingSize();
  return {std::ceil(s.width + 2 * kTextInset), s.height};
}

void Label::drawContent(Canvas& canvas) const {
  Rect b = bounds();
  if (background_) canvas.fillRect(b, resolve(*this, *background_));
  if (text_.empty()) return;
  TextLine line = displayedLine();
  double x = kTextInset;
  if (alignment_ == TextAlignment::center) x = (b.width - line.width()) / 2;
  else if (alignment_ == TextAlignment::right) x = b.width - kTextInset - line.width();
  canvas.drawText(line, {x, baselineY(line, b.height)}, resolve(*this, textColor_));
}

// ImageView

std::shared_ptr<ImageView> ImageView::make(std::optional<Image> image, Rect frame) {
  return std::shared_ptr<ImageView>(new ImageView(std::move(image), frame));
}

ImageView::ImageView(std::optional<Image> image, Rect frame) : View(frame), image_(std::move(image)) {}

void ImageView::setImage(std::optional<Image> image) {
  image_ = std::move(image);
  detail::changed();
}
void ImageView::setContentTintColor(std::optional<Color> tint) {
  tint_ = std::move(tint);
  detail::changed();
}

Size ImageView::intrinsicContentSize() const {
  if (!image_) return {-1, -1};
  return image_->size();
}

namespace {
// The image's rectangle centred in `b`, scaled down (never up) to fit.
Rect fitted(const Image& image, Rect b) {
  Size s = image.size();
  double k = 1;
  if (s.width > b.width && s.width > 0) k = std::min(k, b.width / s.width);
  if (s.height > b.height && s.height > 0) k = std::min(k, b.height / s.height);
  double w = s.width * k, h = s.height * k;
  return {b.x + (b.width - w) / 2, b.y + (b.height - h) / 2, w, h};
}
}  // namespace

void ImageView::drawContent(Canvas& canvas) const {
  if (!image_) return;
  std::optional<Rgba> tint;
  if (image_->isTemplate()) tint = tint_ ? resolve(*this, *tint_) : defaultLabelColour(*this);
  canvas.drawImage(*image_, fitted(*image_, bounds()), tint);
}

// Button

std::shared_ptr<Button> Button::make(std::string title, Rect frame) {
  return std::shared_ptr<Button>(new Button(std::move(title), frame));
}

Button::Button(std::string title, Rect frame) : View(frame), title_(std::move(title)) {}

void Button::setTitle(std::string title) {
  title_ = std::move(title);
  detail::changed();
}
void Button::setTitleColor(std::optional<Color> colour) {
  titleColor_ = std::move(colour);
  detail::changed();
}
void Button::setFont(Font font) {
  font_ = font;
  detail::changed();
}
void Button::setImage(std::optional<Image> image) {
  image_ = std::move(image);
  detail::changed();
}
void Button::setImagePosition(ImagePosition position) {
  imagePosition_ = position;
  detail::changed();
}
void Button::setContentTintColor(std::optional<Color> tint) {
  tint_ = std::move(tint);
  detail::changed();
}
void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) tracking_ = false;
  detail::changed();
}
void Button::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  detail::changed();
}
void Button::setAction(std::function<void()> action) { action_ = std::move(action); }

void Button::performClick() {
  if (!enabled_) return;
  setHighlighted(true);
  setHighlighted(false);
  if (action_) {
    auto action = action_;  // the action may replace itself
    action();
  }
}

Size Button::intrinsicContentSize() const {
  bool showImage = image_ && imagePosition_ != ImagePosition::noImage;
  bool showTitle = !title_.empty() && imagePosition_ != ImagePosition::imageOnly;
  double w = 0, h = 0;
  if (showImage) {
    w += image_->size().width;
    h = std::max(h, image_->size().height);
  }
  if (showTitle) {
    Size t = TextLine(title_, font_).fittingSize();
    w += t.width + 2 * kTextInset + (showImage ? 4 : 0);
    h = std::max(h, t.height);
  }
  return {std::ceil(w), std::ceil(h)};
}

bool Button::inside(const MouseEvent& event) const {
  return bounds().contains(convertFromWindow(event.locationInWindow));
}

void Button::mouseDown(const MouseEvent&) {
  if (!enabled_) return;
  tracking_ = true;
  setHighlighted(true);
}

void Button::mouseDragged(const MouseEvent& event) {
  if (!tracking_) return;
  bool in = inside(event);
  if (in != highlighted_) setHighlighted(in);
}

void Button::mouseUp(const MouseEvent& event) {
  if (!tracking_) return;
  tracking_ = false;
  bool in = inside(event);
  setHighlighted(false);
  if (in && enabled_ && action_) {
    auto action = action_;
    action();
  }
}

void Button::drawContent(Canvas& canvas) const {
  Rect b = bounds();
  std::optional<Rgba> tint;
  if (tint_) tint = resolve(*this, *tint_);
  bool showImage = image_ && imagePosition_ != ImagePosition::noImage;
  bool showTitle = !title_.empty() && imagePosition_ != ImagePosition::imageOnly;
  TextLine line(title_, font_);
  double total = (showImage ? image_->size().width : 0) + (showTitle ? line.width() : 0) +
                 (showImage && showTitle ? 4 : 0);
  double x = (b.width - total) / 2;
  if (showImage) {
    Size s = image_->size();
    Rect r = fitted(*image_, {x, 0, std::min(s.width, b.width), b.height});
    std::optional<Rgba> t;
    if (image_->isTemplate()) t = tint ? *tint : defaultLabelColour(*this);
    canvas.drawImage(*image_, r, t);
    x += r.width + 4;
  }
  if (showTitle) {
    Rgba colour = titleColor_ ? resolve(*this, *titleColor_) : tint ? *tint : defaultLabelColour(*this);
    canvas.drawText(line, {x, baselineY(line, b.height)}, colour);
  }
}

// StackView

std::shared_ptr<StackView> StackView::make(Rect frame) { return std::shared_ptr<StackView>(new StackView(frame)); }

StackView::StackView(Rect frame) : View(frame) {}

void StackView::setSpacing(double spacing) {
  spacing_ = spacing;
  layout();
}
void StackView::setEdgeInsets(EdgeInsets insets) {
  insets_ = insets;
  layout();
}
void StackView::addArrangedSubview(const std::shared_ptr<View>& view) {
  if (!view) return;
  arranged_.push_back(view);
  addSubview(view);
  layout();
}
void StackView::setCustomSpacing(double spacing, const View& after) {
  for (auto& [v, s] : custom_) {
    if (v == &after) {
      s = spacing;
      layout();
      return;
    }
  }
  custom_.emplace_back(&after, spacing);
  layout();
}

Size StackView::arrangedSize(const View& view) const {
  Size intrinsic = view.intrinsicContentSize();
  Size fitting = view.fittingSize();
  double w = view.fixedWidth() ? *view.fixedWidth() : intrinsic.width >= 0 ? intrinsic.width : fitting.width;
  double h = view.fixedHeight() ? *view.fixedHeight() : intrinsic.height >= 0 ? intrinsic.height : fitting.height;
  return {w, h};
}

double StackView::spacingAfter(const View& view) const {
  for (const auto& [v, s] : custom_) {
    if (v == &view) return s;
  }
  return spacing_;
}

Size StackView::fittingSize() const {
  double w = insets_.left + insets_.right, h = 0;
  const View* last = nullptr;
  for (const auto& v : arranged_) {
    if (v->isHidden()) continue;
    if (last) w += spacingAfter(*last);
    Size s = arrangedSize(*v);
    w += s.width;
    h = std::max(h, s.height);
    last = v.get();
  }
  return {w, h + insets_.top + insets_.bottom};
}

void StackView::layout() {
  double x = insets_.left;
  double inner = frame().height - insets_.top - insets_.bottom;
  for (const auto& v : arranged_) {
    if (v->isHidden()) continue;
    Size s = arrangedSize(*v);
    v->setFrame({x, insets_.bottom + (inner - s.height) / 2, s.width, s.height});
    x += s.width + spacingAfter(*v);
  }
}

void StackView::setFrame(Rect frame) {
  View::setFrame(frame);
  layout();
}

// ProgressIndicator

std::shared_ptr<ProgressIndicator> ProgressIndicator::make(Rect frame) {
  return std::shared_ptr<ProgressIndicator>(new ProgressIndicator(frame));
}

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}

void ProgressIndicator::startAnimation() {
  if (animating_) return;
  animating_ = true;
  Animation spin;
  spin.keyPath = "transform.rotation.z";
  spin.from = 0;
  spin.to = -2 * M_PI;  // clockwise
  spin.duration = 1;
  spin.repeatCount = std::numeric_limits<double>::infinity();
  layer()->addAnimation(spin, "spin");
}

void ProgressIndicator::stopAnimation() {
  if (!animating_) return;
  animating_ = false;
  layer()->removeAnimation("spin");
}

void ProgressIndicator::setColor(std::optional<Color> colour) {
  colour_ = std::move(colour);
  detail::changed();
}

void ProgressIndicator::drawContent(Canvas& canvas) const {
  Rect b = bounds();
  Rgba base = colour_ ? resolve(*this, *colour_) : defaultLabelColour(*this);
  double r = std::min(b.width, b.height) / 2;
  double cx = b.width / 2, cy = b.height / 2;
  constexpr int kSpokes = 8;
  for (int i = 0; i < kSpokes; ++i) {
    double angle = M_PI / 2 - i * 2 * M_PI / kSpokes;
    double fade = 1.0 - static_cast<double>(i) / kSpokes * 0.8;
    double w = std::max(1.0, r * 0.22);
    double x = cx + std::cos(angle) * r * 0.62, y = cy + std::sin(angle) * r * 0.62;
    canvas.fillRoundedRect({x - w / 2, y - w / 2, w, w}, w / 2, base.withAlpha(base.a * fade));
  }
}

}  // namespace platform::overlay
