#include "MacCapture/recording_screen_glow.hpp"

#include <algorithm>
#include <limits>

#include "MacCapture/recording_hud_style.hpp"
#include "platform/overlay/layer.hpp"
#include "platform/overlay/view.hpp"

namespace rr {

namespace ov = platform::overlay;

std::shared_ptr<ScreenGlowPanel> ScreenGlowPanel::make(ov::Rect contentRect, std::uint64_t styleMask) {
  auto panel = std::shared_ptr<ScreenGlowPanel>(new ScreenGlowPanel(contentRect, styleMask));
  panel->attach();
  return panel;
}

RecordingScreenGlow& RecordingScreenGlow::shared() {
  static auto* glow = new std::shared_ptr<RecordingScreenGlow>(make());  // lives as long as the process
  return **glow;
}

std::shared_ptr<RecordingScreenGlow> RecordingScreenGlow::make() {
  return std::shared_ptr<RecordingScreenGlow>(new RecordingScreenGlow());
}

ScreenGlowWindowIDs& RecordingScreenGlow::windowIDs() { return ScreenGlowWindowIDs::shared(); }

std::vector<RecordingScreenGlow::Strip> RecordingScreenGlow::strips(const std::vector<ov::Screen>& screens) {
  std::vector<Strip> out;
  std::vector<ov::Rect> seen;
  for (const auto& screen : screens) {
    const ov::Rect f = screen.frame;
    if (!(f.width > 0) || !(f.height > 0)) continue;
    if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;  // mirrored
    seen.push_back(f);
    const double t = std::min(std::min(f.width, f.height) * 0.5, 36.0);
    const double s = screen.backingScaleFactor;
    out.push_back({{f.minX(), f.minY(), t, f.height}, {0, 0.5}, {1, 0.5}, s});
    out.push_back({{f.maxX() - t, f.minY(), t, f.height}, {1, 0.5}, {0, 0.5}, s});
    out.push_back({{f.minX(), f.minY(), f.width, t}, {0.5, 0}, {0.5, 1}, s});
    out.push_back({{f.minX(), f.maxY() - t, f.width, t}, {0.5, 1}, {0.5, 0}, s});
  }
  return out;
}

void RecordingScreenGlow::show() {
  if (showing_) return;
  showing_ = true;
  std::weak_ptr<RecordingScreenGlow> weak = weak_from_this();
  screenObserver_ = ov::Ui::shared().observeScreenParameters([weak] {
    if (auto self = weak.lock()) self->rebuild();
  });
  motionObserver_ = ov::Ui::shared().observeDisplayOptions([weak] {
    if (auto self = weak.lock()) self->updateMotion();
  });
  rebuild();
}

void RecordingScreenGlow::hide() {
  showing_ = false;
  screenObserver_.reset();
  motionObserver_.reset();
  closePanels();
}

void RecordingScreenGlow::rebuild() {
  if (!showing_) return;
  closePanels();
  for (const Strip& strip : strips(ov::Ui::shared().screens())) {
    auto panel = makePanel(strip);
    const std::int64_t number = panel->windowNumber();
    if (number <= 0 || number > std::numeric_limits<std::uint32_t>::max()) {
      panel->close();
      continue;
    }
    const auto id = static_cast<std::uint32_t>(number);
    windowIDs().insert(id);
    panels_.push_back({panel, id});
    panel->orderFrontRegardless();
  }
  updateMotion();
}

std::shared_ptr<ScreenGlowPanel> RecordingScreenGlow::makePanel(const Strip& strip) {
  auto panel = ScreenGlowPanel::make(strip.frame, ov::style::nonactivatingPanel);
  panel->setIdentifier("recording-screen-glow");
  panel->setOpaque(false);
  panel->setBackgroundColor(ov::Color::clear());
  panel->setHasShadow(false);
  panel->setIgnoresMouseEvents(true);
  panel->setHidesOnDeactivate(false);
  panel->setReleasedWhenClosed(false);
  panel->setExcludedFromWindowsMenu(true);
  panel->setAnimationBehavior(2);
  panel->setLevel(ov::level::status);
  panel->setCollectionBehavior(ov::collection::canJoinAllSpaces | ov::collection::stationary |
                               ov::collection::ignoresCycle | ov::collection::fullScreenAuxiliary);
  panel->setAccessibilityElement(false);

  auto content = ov::View::make({0, 0, strip.frame.width, strip.frame.height});
  content->setAccessibilityElement(false);
  const ov::Rgba blue = RecordingHUDStyle::brandBlue().resolve();
  ov::Gradient g;
  g.colors = {blue.withAlpha(0.55), blue.withAlpha(0.23), blue.withAlpha(0.06), blue.withAlpha(0.0)};
  g.locations = {0, 0.22, 0.55, 1};
  g.start = strip.start;
  g.end = strip.end;
  const auto& layer = content->layer();
  layer->setFrame(content->bounds());
  layer->setContentsScale(strip.scale);
  layer->setGradient(std::move(g));
  panel->setContentView(content);
  return panel;
}

void RecordingScreenGlow::updateMotion() {
  const bool reduce = ov::Ui::shared().reduceMotion();
  for (const auto& p : panels_) {
    const auto& content = p.panel->contentView();
    if (!content) continue;
    const auto& layer = content->layer();
    layer->removeAnimation(kBreatheKey);
    layer->setOpacity(1);
    if (reduce) continue;
    ov::Animation a;
    a.keyPath = "opacity";
    a.from = 0.32;
    a.to = 1.0;
    a.duration = 1.8;
    a.autoreverses = true;
    a.repeatCount = std::numeric_limits<double>::infinity();
    a.timing = ov::TimingFunction::easeInEaseOut;
    layer->addAnimation(a, kBreatheKey);
  }
}

void RecordingScreenGlow::closePanels() {
  for (const auto& p : panels_) {
    if (const auto& content = p.panel->contentView()) content->layer()->removeAllAnimations();
    p.panel->orderOut();
    p.panel->close();
    windowIDs().remove(p.id);
  }
  panels_.clear();
}

}  // namespace rr
