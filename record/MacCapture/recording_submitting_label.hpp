#pragma once
// A one-line status text drawn through a mask of its own glyphs, so that a bright band
// can sweep across the letters. Falls back to plain text whenever the mask cannot be
// made. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/overlay/controls.hpp"
#include "platform/overlay/ui.hpp"

namespace rr {

class RecordingSubmittingLabel : public platform::overlay::Label {
 public:
  static constexpr const char* kSweepKey = "recording-text-sweep";

  static std::shared_ptr<RecordingSubmittingLabel> make(platform::overlay::Rect frame = {});

  void startShimmer();
  void stopShimmer();
  bool isRunning() const { return running_; }

  // The layers of the masked presentation (viewport holds strip, strip the gradients).
  const std::shared_ptr<platform::overlay::Layer>& viewport() const { return viewport_; }
  const std::shared_ptr<platform::overlay::Layer>& textMask() const { return textMask_; }
  const std::shared_ptr<platform::overlay::Layer>& strip() const { return strip_; }
  const std::array<std::shared_ptr<platform::overlay::Layer>, 2>& gradients() const { return gradients_; }

  // The glyphs in white, their ink centred in the bounds, at `scale` pixels per point;
  // text wider than the bounds ends in "…". Absent when there is nothing to draw.
  std::optional<platform::overlay::Image> makeGlyphMask(double scale) const;

  void setStringValue(std::string text) override;
  void setHidden(bool hidden) override;
  void setFrame(platform::overlay::Rect frame) override;
  void viewDidChangeEffectiveAppearance() override;
  void viewDidChangeBackingProperties() override;
  void viewDidMoveToWindow() override;

 protected:
  explicit RecordingSubmittingLabel(platform::overlay::Rect frame);

 private:
  void setUp();
  void updatePresentation();

  std::shared_ptr<platform::overlay::Layer> viewport_;
  std::shared_ptr<platform::overlay::Layer> textMask_;
  std::shared_ptr<platform::overlay::Layer> strip_;
  std::array<std::shared_ptr<platform::overlay::Layer>, 2> gradients_;
  platform::overlay::ObserverToken motionObserver_;
  bool running_ = false;
  bool ready_ = false;  // the base class calls the hooks while it is being made
};

}  // namespace rr
