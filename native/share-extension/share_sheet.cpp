#include "share-extension/share_sheet.hpp"

#include <algorithm>
#include <cmath>

#include "platform/overlay/controls.hpp"
#include "platform/overlay/ui.hpp"

namespace share {

namespace ov = platform::overlay;

namespace {

constexpr double kMargin = 16;  // container edge to spinner, label to container edge
constexpr double kGap = 8;      // spinner to label
constexpr double kStandardFontSize = 13;

bool dark(const ov::Appearance& a) { return a.bestMatch({ov::kAppearanceDark, ov::kAppearanceLight}) == ov::kAppearanceDark; }

// The label text colour and the window background of the appearance.
ov::Color labelColour() {
  return ov::Color::dynamic([](const ov::Appearance& a) {
    return dark(a) ? ov::Rgba{1, 1, 1, 0.85} : ov::Rgba{0, 0, 0, 0.85};
  });
}
ov::Color windowBackground() {
  return ov::Color::dynamic([](const ov::Appearance& a) {
    return dark(a) ? ov::Rgba::bytes(50, 50, 50, 1) : ov::Rgba::bytes(236, 236, 236, 1);
  });
}

}  // namespace

std::shared_ptr<ov::Window> showShareSheet(const ShareView& view) {
  ov::Ui& ui = ov::Ui::shared();
  ov::Rect content{0, 0, view.width, view.height};
  if (auto screen = ui.mainScreen()) {
    const ov::Rect& v = screen->visibleFrame;
    content.x = std::round(v.x + (v.width - view.width) / 2);
    content.y = std::round(v.y + (v.height - view.height) / 2);
  }
  auto window = ov::Window::make(content, ov::style::nonactivatingPanel);
  window->setIdentifier(kSheetWindow);
  window->setBackgroundColor(windowBackground());
  window->setLevel(ov::level::floating);
  window->setHidesOnDeactivate(false);

  auto container = ov::View::make({0, 0, view.width, view.height});
  auto spinner = ov::ProgressIndicator::make();
  spinner->setIdentifier(kSheetSpinner);
  const ov::Size spin = spinner->intrinsicContentSize();
  spinner->setFrame({kMargin, std::round((view.height - spin.height) / 2), spin.width, spin.height});
  if (view.spinnerAnimating) spinner->startAnimation();

  auto label = ov::Label::make(view.label);
  label->setIdentifier(kSheetLabel);
  label->setFont(ov::Font::system(kStandardFontSize));
  label->setTextColor(labelColour());
  label->setTruncatesTail(true);
  const ov::Size text = label->intrinsicContentSize();
  const double x = kMargin + spin.width + kGap;
  // The label's trailing edge stays at least the margin inside the container.
  const double width = std::max(0.0, std::min(text.width, view.width - kMargin - x));
  label->setFrame({x, std::round((view.height - text.height) / 2), width, text.height});

  container->addSubview(spinner);
  container->addSubview(label);
  window->setContentView(container);
  window->orderFrontRegardless();
  return window;
}

}  // namespace share
