#include "MacCapture/recording_submitting_label.hpp"

#include <cmath>
#include <limits>

#include "MacCapture/recording_hud_style.hpp"
#include "platform/overlay/text.hpp"
#include "platform/overlay/window.hpp"

namespace rr {

namespace ov = platform::overlay;

std::shared_ptr<RecordingSubmittingLabel> RecordingSubmittingLabel::make(ov::Rect frame) {
  auto label = std::shared_ptr<RecordingSubmittingLabel>(new RecordingSubmittingLabel(frame));
  label->setUp();
  return label;
}

RecordingSubmittingLabel::RecordingSubmittingLabel(ov::Rect frame)
    : ov::Label(std::string(), frame),
      viewport_(ov::Layer::make()),
      textMask_(ov::Layer::make()),
      strip_(ov::Layer::make()),
      gradients_{ov::Layer::make(), ov::Layer::make()} {}

void RecordingSubmittingLabel::setUp() {
  setTruncatesTail(true);
  setFont(ov::Font::system(12));
  setTextColor(RecordingHUDStyle::secondary());
  viewport_->setMask(textMask_);
  viewport_->setMasksToBounds(true);
  viewport_->addSublayer(strip_);
  for (const auto& g : gradients_) strip_->addSublayer(g);
  layer()->addSublayer(viewport_);
  viewport_->setHidden(true);
  ready_ = true;
}

std::optional<ov::Image> RecordingSubmittingLabel::makeGlyphMask(double scale) const {
  const ov::Rect b = bounds();
  if (!(scale > 0) || b.isEmpty()) return std::nullopt;
  const double pw = std::ceil(b.width * scale), ph = std::ceil(b.height * scale);
  if (!(pw < 1 << 15) || !(ph < 1 << 15)) return std::nullopt;
  ov::TextLine line(stringValue(), font());
  if (line.width() > b.width) line = line.truncated(b.width, "\xE2\x80\xA6");
  const ov::Rect ink = line.inkBounds();
  if (ink.isEmpty()) return std::nullopt;
  ov::Bitmap bitmap(static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph));
  // Centre the ink, not the typographic box, so the glyphs sit in the middle.
  const ov::Point origin{(b.width - ink.width) / 2 - ink.x, (b.height - ink.height) / 2 - ink.y};
  line.draw(bitmap, scale, origin, ov::Rgba{1, 1, 1, 1});
  return ov::Image::fromBitmap(std::move(bitmap), b.size());
}

void RecordingSubmittingLabel::updatePresentation() {
  if (!ready_) return;
  strip_->removeAllAnimations();
  ov::Window* win = window();
  const double scale = win ? win->backingScaleFactor() : 2;
  const ov::Rect b = bounds();
  std::optional<ov::Image> mask;
  if (!isHidden() && win && !b.isEmpty()) mask = makeGlyphMask(scale);
  if (!mask) {
    viewport_->setHidden(true);
    setTextColor(RecordingHUDStyle::secondary());
    return;
  }
  const bool sweep = running_ && !ov::Ui::shared().reduceMotion();
  viewport_->setFrame(b);
  viewport_->setHidden(false);
  textMask_->setFrame(b);
  textMask_->setContentsScale(scale);
  textMask_->setContents(std::move(mask));
  strip_->setFrame({0, 0, 4 * b.width, b.height});
  const ov::Appearance appearance = effectiveAppearance();
  const ov::Rgba muted = RecordingHUDStyle::muted().resolve(appearance);
  const ov::Rgba bright = RecordingHUDStyle::label().resolve(appearance);
  const ov::Rgba still = RecordingHUDStyle::secondary().resolve(appearance);
  for (std::size_t i = 0; i < gradients_.size(); ++i) {
    ov::Gradient g;
    g.start = {0, 0.5};
    g.end = {1, 0.5};
    g.colors = sweep ? std::vector<ov::Rgba>{muted, muted, bright, muted, muted} : std::vector<ov::Rgba>(5, still);
    g.locations = {0, 0.4, 0.5, 0.6, 1};
    gradients_[i]->setFrame({2 * b.width * static_cast<double>(i), 0, 2 * b.width, b.height});
    gradients_[i]->setGradient(std::move(g));
    gradients_[i]->setContentsScale(scale);
  }
  // Only the mask shows the text now.
  setTextColor(ov::Color::clear());
  if (!sweep) return;
  ov::Animation a;
  a.keyPath = "transform.translation.x";
  a.from = -2 * b.width;
  a.to = 0;
  a.duration = 1.8;
  a.repeatCount = std::numeric_limits<double>::infinity();
  a.timing = ov::TimingFunction::linear;
  strip_->addAnimation(a, kSweepKey);
}

void RecordingSubmittingLabel::startShimmer() {
  if (running_) return;
  running_ = true;
  std::weak_ptr<ov::View> weak = weak_from_this();
  motionObserver_ = ov::Ui::shared().observeDisplayOptions([weak] {
    if (auto self = std::static_pointer_cast<RecordingSubmittingLabel>(weak.lock())) self->updatePresentation();
  });
  updatePresentation();
}

void RecordingSubmittingLabel::stopShimmer() {
  running_ = false;
  motionObserver_.reset();
  updatePresentation();
}

void RecordingSubmittingLabel::setStringValue(std::string text) {
  ov::Label::setStringValue(std::move(text));
  updatePresentation();
}

void RecordingSubmittingLabel::setHidden(bool hidden) {
  ov::Label::setHidden(hidden);
  updatePresentation();
}

void RecordingSubmittingLabel::setFrame(ov::Rect frame) {
  const ov::Size before = this->frame().size();
  ov::Label::setFrame(frame);
  if (frame.size() != before) updatePresentation();
}

void RecordingSubmittingLabel::viewDidChangeEffectiveAppearance() {
  ov::Label::viewDidChangeEffectiveAppearance();
  updatePresentation();
}

void RecordingSubmittingLabel::viewDidChangeBackingProperties() {
  ov::Label::viewDidChangeBackingProperties();
  updatePresentation();
}

void RecordingSubmittingLabel::viewDidMoveToWindow() {
  ov::Label::viewDidMoveToWindow();
  updatePresentation();
}

}  // namespace rr
