#pragma once
// Layers: the drawing tree under every view. A layer has a frame in its superlayer, a
// background, rounded corners, an optional border, opacity, a translation, image contents,
// an optional gradient, an optional mask layer (only the mask's alpha counts) and
// sublayers drawn over its own content. Animations are keyed and computed from the time
// they were added, so a drawing at any moment shows the value of that moment.
// Main thread only.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/overlay/color.hpp"
#include "platform/overlay/geometry.hpp"
#include "platform/overlay/image.hpp"

namespace platform::overlay {

using UptimeClock = std::chrono::steady_clock;

// A linear gradient. Points are in the layer's unit square, origin at the bottom left.
struct Gradient {
  std::vector<Rgba> colors;
  std::vector<double> locations;  // empty: evenly spread
  Point start{0.5, 0};
  Point end{0.5, 1};
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

enum class TimingFunction { linear, easeInEaseOut };

// A basic animation of one number. Key paths: "opacity", "transform.translation.x",
// "transform.translation.y", "transform.rotation.z" (radians).
struct Animation {
  std::string keyPath;
  double from = 0;
  double to = 0;
  double duration = 0;     // seconds of one pass
  bool autoreverses = false;
  double repeatCount = 1;  // infinity repeats for ever
  TimingFunction timing = TimingFunction::linear;
  UptimeClock::time_point begin{};  // set by addAnimation

  // The value at `now`; absent once the animation is over.
  std::optional<double> valueAt(UptimeClock::time_point now) const;
};

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  static std::shared_ptr<Layer> make();
  virtual ~Layer();

  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

  std::optional<Rgba> backgroundColor() const { return background_; }
  void setBackgroundColor(std::optional<Rgba> colour);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool value);
  double borderWidth() const { return borderWidth_; }
  Rgba borderColor() const { return borderColor_; }
  void setBorder(double width, Rgba colour);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  Point translation() const { return translation_; }
  void setTranslation(Point translation);

  const std::optional<Image>& contents() const { return contents_; }
  void setContents(std::optional<Image> image);
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale);
  // The colour a template image in `contents` is drawn in.
  std::optional<Rgba> contentsTint() const { return contentsTint_; }
  void setContentsTint(std::optional<Rgba> tint);

  const std::optional<Gradient>& gradient() const { return gradient_; }
  void setGradient(std::optional<Gradient> gradient);

  const std::shared_ptr<Layer>& mask() const { return mask_; }
  void setMask(std::shared_ptr<Layer> mask);

  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  Layer* superlayer() const { return superlayer_; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  void removeFromSuperlayer();

  void addAnimation(Animation animation, const std::string& key);
  void removeAnimation(const std::string& key);
  void removeAllAnimations();
  const Animation* animation(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  bool hasAnimations() const { return !animations_.empty(); }

  // What is drawn at `now`: the model value, or the animated one while an animation runs.
  double presentationOpacity(UptimeClock::time_point now) const;
  Point presentationTranslation(UptimeClock::time_point now) const;
  double presentationRotation(UptimeClock::time_point now) const;

 protected:
  Layer();

 private:
  Rect frame_{};
  std::optional<Rgba> background_;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  Rgba borderColor_{};
  double opacity_ = 1;
  bool hidden_ = false;
  Point translation_{};
  std::optional<Image> contents_;
  double contentsScale_ = 1;
  std::optional<Rgba> contentsTint_;
  std::optional<Gradient> gradient_;
  std::shared_ptr<Layer> mask_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  Layer* superlayer_ = nullptr;
  std::map<std::string, Animation> animations_;
};

}  // namespace platform::overlay
