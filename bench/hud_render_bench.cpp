// What the overlay costs per frame: the recording bar after its time text changed (four
// times a second while recording) and one breathing glow strip (every frame while the
// glow shows).
#include <benchmark/benchmark.h>

#include <limits>
#include <string>

#include "MacCapture/hud_views.hpp"
#include "MacCapture/recording_hud_style.hpp"
#include "platform/overlay/ui.hpp"

namespace {

namespace ov = platform::overlay;
using S = rr::RecordingHUDStyle;

void BM_BarAfterTimeChange(benchmark::State& state) {
  ov::HeadlessUi& ui = ov::Ui::useHeadless();
  auto panel = rr::HUDPanel::make({0, 0, 200, 36}, ov::style::nonactivatingPanel);
  auto surface = rr::HUDSurfaceView::make(S::surface(), {0, 0, 200, 36});
  surface->layer()->setCornerRadius(12);
  surface->layer()->setMasksToBounds(true);
  auto readout = rr::HUDReadout::make("00:00");
  readout->setFont(ov::Font::monospacedDigitSystem(12, ov::FontWeight::medium));
  readout->setFrame({44, 10, 44, 16});
  auto pause = rr::HUDButton::make(rr::RecordingHUDIcon::pause, "", "Pause recording", false, nullptr);
  pause->setFrame({92, 4, 28, 28});
  auto done = rr::HUDButton::make(std::nullopt, "Done", "Stop recording", true, nullptr);
  done->setFrame({146, 5, 48, 26});
  for (auto v : std::vector<std::shared_ptr<ov::View>>{readout, pause, done}) surface->addSubview(v);
  panel->setContentView(surface);
  int second = 0;
  double scale = double(state.range(0));
  benchmark::DoNotOptimize(ui.render(*panel, scale));  // fonts are read on first use
  for (auto _ : state) {
    ++second;
    readout->setStringValue((second / 60 < 10 ? "0" : "") + std::to_string(second / 60) + ":" +
                            (second % 60 < 10 ? "0" : "") + std::to_string(second % 60));
    benchmark::DoNotOptimize(ui.render(*panel, scale));
  }
}
BENCHMARK(BM_BarAfterTimeChange)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GlowStripFrame(benchmark::State& state) {
  ov::HeadlessUi& ui = ov::Ui::useHeadless();
  auto strip = ov::Window::make({0, 0, 36, 1080});
  strip->setBackgroundColor(ov::Color::clear());
  ov::Rgba blue = S::brandBlue().resolve();
  auto layer = strip->contentView()->layer();
  layer->setGradient(ov::Gradient{{blue.withAlpha(0.55), blue.withAlpha(0.23), blue.withAlpha(0.06), blue.withAlpha(0)},
                                  {0, 0.22, 0.55, 1}, {0, 0.5}, {1, 0.5}});
  layer->addAnimation({"opacity", 0.32, 1, 1.8, true, std::numeric_limits<double>::infinity(),
                       ov::TimingFunction::easeInEaseOut, {}},
                      "recording-breathe");
  for (auto _ : state) benchmark::DoNotOptimize(ui.render(*strip, double(state.range(0))));
}
BENCHMARK(BM_GlowStripFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
