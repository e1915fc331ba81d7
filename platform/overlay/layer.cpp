#include "platform/overlay/layer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/overlay/redraw.hpp"

namespace platform::overlay {

std::optional<double> Animation::valueAt(UptimeClock::time_point now) const {
  if (!(duration > 0)) return std::nullopt;
  double t = std::chrono::duration<double>(now - begin).count();
  if (t < 0) t = 0;
  double pass = t / duration;
  double passes = repeatCount * (autoreverses ? 2 : 1);
  if (std::isfinite(passes) && pass >= passes) return std::nullopt;
  double whole = std::floor(pass);
  double f = pass - whole;
  if (autoreverses && static_cast<long long>(whole) % 2 == 1) f = 1 - f;
  if (timing == TimingFunction::easeInEaseOut) {
    // The system's ease-in-ease-out curve (control points 0.42, 0 and 0.58, 1), solved for x.
    auto bez = [](double a, double b, double s) {
      return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    double lo = 0, hi = 1, s = f;
    for (int i = 0; i < 40; ++i) {
      s = (lo + hi) / 2;
      if (bez(0.42, 0.58, s) < f) lo = s; else hi = s;
    }
    f = bez(0, 1, s);
  }
  return from + (to - from) * f;
}

std::shared_ptr<Layer> Layer::make() { return std::shared_ptr<Layer>(new Layer()); }
Layer::Layer() = default;
Layer::~Layer() {
  for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

void Layer::setFrame(Rect frame) { frame_ = frame; detail::changed(); }
void Layer::setBackgroundColor(std::optional<Rgba> colour) { background_ = colour; detail::changed(); }
void Layer::setCornerRadius(double radius) { cornerRadius_ = radius; detail::changed(); }
void Layer::setMasksToBounds(bool value) { masksToBounds_ = value; detail::changed(); }
void Layer::setBorder(double width, Rgba colour) {
  borderWidth_ = width;
  borderColor_ = colour;
  detail::changed();
}
void Layer::setOpacity(double opacity) { opacity_ = std::clamp(opacity, 0.0, 1.0); detail::changed(); }
void Layer::setHidden(bool hidden) { hidden_ = hidden; detail::changed(); }
void Layer::setTranslation(Point translation) { translation_ = translation; detail::changed(); }
void Layer::setContents(std::optional<Image> image) { contents_ = std::move(image); detail::changed(); }
void Layer::setContentsScale(double scale) { contentsScale_ = scale; detail::changed(); }
void Layer::setContentsTint(std::optional<Rgba> tint) { contentsTint_ = tint; detail::changed(); }
void Layer::setGradient(std::optional<Gradient> gradient) { gradient_ = std::move(gradient); detail::changed(); }
void Layer::setMask(std::shared_ptr<Layer> mask) { mask_ = std::move(mask); detail::changed(); }

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
  if (!layer || layer.get() == this) return;
  layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(layer);
  detail::changed();
}

void Layer::removeFromSuperlayer() {
  if (!superlayer_) return;
  auto& list = superlayer_->sublayers_;
  superlayer_ = nullptr;
  auto keep = shared_from_this();  // the list may hold the last reference
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  detail::changed();
}

void Layer::addAnimation(Animation animation, const std::string& key) {
  animation.begin = UptimeClock::now();
  animations_[key] = std::move(animation);
  detail::changed();
}
void Layer::removeAnimation(const std::string& key) {
  if (animations_.erase(key)) detail::changed();
}
void Layer::removeAllAnimations() {
  if (animations_.empty()) return;
  animations_.clear();
  detail::changed();
}
const Animation* Layer::animation(const std::string& key) const {
  auto it = animations_.find(key);
  return it == animations_.end() ? nullptr : &it->second;
}
std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& [k, a] : animations_) keys.push_back(k);
  return keys;
}

namespace {
// The last-added running animation of the key path wins, as in the system's compositor.
std::optional<double> animated(const std::map<std::string, Animation>& animations, std::string_view keyPath,
                               UptimeClock::time_point now) {
  std::optional<double> v;
  UptimeClock::time_point newest{};
  for (const auto& [k, a] : animations) {
    if (a.keyPath != keyPath) continue;
    auto value = a.valueAt(now);
    if (value && (!v || a.begin >= newest)) {
      v = value;
      newest = a.begin;
    }
  }
  return v;
}
}  // namespace

double Layer::presentationOpacity(UptimeClock::time_point now) const {
  return std::clamp(animated(animations_, "opacity", now).value_or(opacity_), 0.0, 1.0);
}
Point Layer::presentationTranslation(UptimeClock::time_point now) const {
  return {animated(animations_, "transform.translation.x", now).value_or(translation_.x),
          animated(animations_, "transform.translation.y", now).value_or(translation_.y)};
}
double Layer::presentationRotation(UptimeClock::time_point now) const {
  return animated(animations_, "transform.rotation.z", now).value_or(0);
}

}  // namespace platform::overlay
