// The recording bar on the headless overlay backend: layout, elapsed time on the uptime
// clock, pause and the failed-resume hint, done and the submitting state, failures and
// their dismissal, appearance.
#include "MacCapture/recording_overlay_panel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MacCapture/recording_hud_style.hpp"
#include "MacCapture/recording_overlay_strings.hpp"
#include "overlay_manual_clock.hpp"
#include "platform/overlay/ui.hpp"

namespace {

using namespace rr;
namespace ov = platform::overlay;
using Action = RecordingOverlayPanel::Action;
using S = RecordingOverlayStrings;

class MacCaptureOverlayPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = &ov::Ui::useHeadless();
    panel_ = RecordingOverlayPanel::make(clock_.clock());
  }
  void TearDown() override { panel_->hide(); }

  void show(bool canPause = true) {
    panel_->show(canPause, [this](Action a) { actions_.push_back(a); });
  }
  std::string time() const { return panel_->readout()->stringValue(); }
  std::vector<std::string> rowIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& v : panel_->row()->arrangedSubviews()) ids.push_back(v->identifier());
    return ids;
  }
  ov::Rgba dotColour() const { return panel_->dot()->fill().resolve(ov::Appearance::light()); }

  rrtest::ManualOverlayClock clock_;
  ov::HeadlessUi* ui_ = nullptr;
  std::shared_ptr<RecordingOverlayPanel> panel_;
  std::vector<Action> actions_;
};

TEST(MacCaptureOverlayTime, MinutesAndSecondsWithoutHours) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "00:00"},     {59.9, "00:59"},      {60, "01:00"},    {61 * 60 + 1, "61:01"},
      {6000, "100:00"}, {-3, "00:00"},        {NAN, "00:00"},   {INFINITY, "00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(RecordingOverlayPanel::timeText(seconds), text) << seconds;
}

TEST_F(MacCaptureOverlayPanel, BarLayoutWithAndWithoutPauseOnThePointersScreen) {
  ui_->setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}, {{1440, 0, 1280, 800}, {1440, 40, 1280, 760}, 1}});
  ui_->moveMouse({1500, 100});
  struct Case {
    bool canPause;
    std::vector<std::string> row;
  };
  const std::vector<Case> cases = {
      {true, {"recording-drag-handle", "", "recording-timer", "recording-pause", "recording-discard", "recording-stop"}},
      {false, {"recording-drag-handle", "", "recording-timer", "recording-discard", "recording-stop"}},
  };
  for (const auto& c : cases) {
    show(c.canPause);
    const auto& w = panel_->window();
    ASSERT_TRUE(w);
    EXPECT_EQ(rowIdentifiers(), c.row);
    EXPECT_EQ(w->identifier(), "recording-controls");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->level(), ov::level::popUpMenu);
    EXPECT_EQ(w->collectionBehavior(), 337u);
    EXPECT_EQ(w->styleMask(), ov::style::nonactivatingPanel);
    EXPECT_FALSE(w->isOpaque());
    EXPECT_TRUE(w->hasShadow());
    const ov::Rect f = w->frame();
    EXPECT_EQ(f.height, 36);
    EXPECT_EQ(f.width, std::ceil(panel_->row()->fittingSize().width));
    EXPECT_DOUBLE_EQ(f.x, 1440 + 640 - f.width / 2);
    EXPECT_DOUBLE_EQ(f.y, 40 + 32);
    EXPECT_EQ(bool(panel_->pauseButton()), c.canPause);
    EXPECT_EQ(time(), "00:00");
    EXPECT_EQ(panel_->doneButton()->title(), S::done());
    EXPECT_EQ(panel_->doneButton()->toolTip(), S::stopRecording());
    EXPECT_GE(panel_->doneButton()->fixedWidth().value_or(0), 48);
    EXPECT_EQ(panel_->discardButton()->accessibilityLabel(), S::discardRecording());
    EXPECT_EQ(panel_->readout()->toolTip(), S::moveControls());
    EXPECT_FALSE(panel_->dot()->isAccessibilityElement());
    EXPECT_TRUE(panel_->spinner()->isHidden());
    EXPECT_TRUE(panel_->statusLabel()->isHidden());
    EXPECT_EQ(panel_->statusLabel()->stringValue(), S::submitting());
    EXPECT_EQ(panel_->spinner()->identifier(), "recording-submitting");
    EXPECT_EQ(panel_->statusLabel()->identifier(), "recording-status");
    EXPECT_FALSE(panel_->hintWindow()->isVisible());
    EXPECT_EQ(panel_->hintWindow()->parentWindow(), w.get());
  }
  // Without any screen the bar keeps the place it was made at.
  ui_->setScreens({});
  show();
  EXPECT_EQ(panel_->window()->frame().x, 0);
}

TEST_F(MacCaptureOverlayPanel, TimeFreezesWhilePausedAndContinuesFromWhereItStopped) {
  show();
  clock_.advance(10.3);
  EXPECT_EQ(time(), "00:10");
  EXPECT_EQ(dotColour(), RecordingHUDStyle::danger().resolve(ov::Appearance::light()));
  EXPECT_EQ(panel_->pauseButton()->toolTip(), S::pauseRecording());

  // The button only reports; the bar waits to be told.
  ASSERT_TRUE(ui_->click("recording-pause").ok());
  EXPECT_EQ(actions_, std::vector<Action>{Action::pause});
  EXPECT_FALSE(panel_->isPaused());

  panel_->setPaused(true);
  EXPECT_TRUE(panel_->isPaused());
  EXPECT_EQ(dotColour(), RecordingHUDStyle::muted().resolve(ov::Appearance::light()));
  EXPECT_EQ(panel_->pauseButton()->toolTip(), S::resumeRecording());
  EXPECT_EQ(panel_->pauseButton()->accessibilityLabel(), S::resumeRecording());
  clock_.advance(50);
  EXPECT_EQ(time(), "00:10");
  ASSERT_TRUE(ui_->click("recording-pause").ok());
  EXPECT_EQ(actions_.back(), Action::resume);

  panel_->setPaused(false);
  panel_->setPaused(false);  // resuming a running bar changes nothing
  clock_.advance(5);
  EXPECT_EQ(time(), "00:15");
  EXPECT_EQ(panel_->pauseButton()->toolTip(), S::pauseRecording());

  // A bar shown anew starts from zero.
  show();
  EXPECT_EQ(time(), "00:00");
}

TEST_F(MacCaptureOverlayPanel, FailedResumeShowsTheHintForFourSecondsOrUntilResumed) {
  for (bool resumeEarly : {false, true}) {
    show();
    clock_.advance(3);
    panel_->setPaused(true);
    panel_->setPaused(true);  // how a failed resume is reported
    EXPECT_EQ(panel_->hintText(), S::resumeFailed());
    const auto& hint = panel_->hintWindow();
    EXPECT_TRUE(hint->isVisible());
    const ov::Rect bar = panel_->window()->frame();
    const ov::Rect f = hint->frame();
    EXPECT_EQ(f.height, 20);
    EXPECT_LE(f.width, 480);
    EXPECT_DOUBLE_EQ(f.x + f.width / 2, bar.midX());
    EXPECT_DOUBLE_EQ(f.y, bar.maxY() + 4);
    EXPECT_TRUE(hint->ignoresMouseEvents());
    EXPECT_EQ(time(), "00:03");
    if (resumeEarly) {
      clock_.advance(1);
      panel_->setPaused(false);
      EXPECT_EQ(panel_->hintText(), "");
      EXPECT_FALSE(hint->isVisible());
      continue;
    }
    clock_.advance(3.9);
    EXPECT_TRUE(hint->isVisible());
    clock_.advance(0.25);
    EXPECT_EQ(panel_->hintText(), "");
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(time(), "00:03");
  }
}

TEST_F(MacCaptureOverlayPanel, DoneShowsTheSpinnerAtOnceAndReportsStopOnceOnTheNextTurn) {
  show();
  clock_.advance(7);
  ASSERT_TRUE(ui_->click("recording-stop").ok());
  EXPECT_TRUE(panel_->isSubmitting());
  EXPECT_TRUE(actions_.empty());
  EXPECT_FALSE(panel_->spinner()->isHidden());
  EXPECT_TRUE(panel_->spinner()->isAnimating());
  EXPECT_FALSE(panel_->statusLabel()->isHidden());
  EXPECT_TRUE(panel_->statusLabel()->isRunning());
  EXPECT_EQ(panel_->statusLabel()->stringValue(), S::submitting());
  EXPECT_TRUE(panel_->row()->isHidden());
  for (const auto& b : {panel_->doneButton(), panel_->pauseButton(), panel_->discardButton()}) {
    EXPECT_FALSE(b->isEnabled());
    EXPECT_DOUBLE_EQ(b->alphaValue(), 0.42);
  }
  // Spinner, 8 points and the text form one centred group.
  const ov::Rect spin = panel_->spinner()->frame(), text = panel_->statusLabel()->frame();
  const double w = panel_->window()->frame().width;
  EXPECT_DOUBLE_EQ(spin.width, 16);
  EXPECT_DOUBLE_EQ(text.x, spin.maxX() + 8);
  EXPECT_DOUBLE_EQ(spin.x, (w - 24 - text.width) / 2);
  EXPECT_LE(text.width, w - 48);

  clock_.runTurns();
  EXPECT_EQ(actions_, std::vector<Action>{Action::stop});
  // Nothing more gets through: the controls are hidden, disabled and the bar submits.
  EXPECT_FALSE(ui_->click("recording-stop").ok());
  panel_->doneButton()->performClick();
  panel_->doneButton()->run();
  clock_.runTurns();
  EXPECT_EQ(actions_, std::vector<Action>{Action::stop});
  // While submitting the time stays frozen and pauses are ignored.
  clock_.advance(10);
  panel_->setPaused(true);
  EXPECT_EQ(time(), "00:07");
  EXPECT_FALSE(panel_->isPaused());

  // Hidden between the press and the next turn: the stop still reaches its callback.
  actions_.clear();
  show();
  ASSERT_TRUE(ui_->click("recording-stop").ok());
  panel_->hide();
  clock_.runTurns();
  EXPECT_EQ(actions_, std::vector<Action>{Action::stop});
}

TEST_F(MacCaptureOverlayPanel, FailuresShowTheirTextAndOnlySendFailuresDismissThemselves) {
  struct Case {
    RecordingFailurePresentation failure;
    std::string text;
    int dismissals;
  };
  const std::vector<Case> cases = {
      {RecordingFailurePresentation::stop, S::failure(RecordingFailurePresentation::stop), 0},
      {RecordingFailurePresentation::submission, S::failure(RecordingFailurePresentation::submission), 1},
      {RecordingFailurePresentation::unknown, S::failure(RecordingFailurePresentation::unknown), 1},
  };
  for (const auto& c : cases) {
    show();
    ASSERT_TRUE(ui_->click("recording-stop").ok());
    int dismissed = 0;
    panel_->showFailure(c.failure, [&] { ++dismissed; });
    EXPECT_FALSE(panel_->isSubmitting());
    EXPECT_EQ(panel_->statusLabel()->stringValue(), c.text);
    EXPECT_FALSE(panel_->statusLabel()->isHidden());
    EXPECT_FALSE(panel_->statusLabel()->isRunning());
    EXPECT_TRUE(panel_->spinner()->isHidden());
    EXPECT_FALSE(panel_->spinner()->isAnimating());
    EXPECT_TRUE(panel_->row()->isHidden());
    const ov::Rect text = panel_->statusLabel()->frame(), bar = panel_->window()->frame();
    EXPECT_DOUBLE_EQ(text.x + text.width / 2, bar.width / 2);
    EXPECT_FALSE(panel_->hintWindow()->isVisible()) << "the empty hint came back with the bar";
    clock_.advance(3.9);
    EXPECT_EQ(dismissed, 0);
    clock_.advance(0.2);
    clock_.advance(30);
    EXPECT_EQ(dismissed, c.dismissals) << c.text;
    EXPECT_TRUE(panel_->window()->isVisible());  // the owner hides it
  }
  // hide() and a new show() cancel a pending dismissal.
  for (bool viaShow : {false, true}) {
    show();
    int dismissed = 0;
    panel_->showFailure(RecordingFailurePresentation::submission, [&] { ++dismissed; });
    if (viaShow)
      show();
    else
      panel_->hide();
    clock_.advance(10);
    EXPECT_EQ(dismissed, 0);
  }
}

TEST_F(MacCaptureOverlayPanel, FailureWithoutABarMakesOneOnTheMainScreen) {
  ui_->setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}, {{1440, 0, 1280, 800}, {1440, 40, 1280, 760}, 1}});
  ui_->moveMouse({1500, 100});
  panel_->showFailure(RecordingFailurePresentation::stop, [] {});
  const auto& w = panel_->window();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_DOUBLE_EQ(w->frame().x, 720 - w->frame().width / 2);
  EXPECT_DOUBLE_EQ(w->frame().y, 32);
  EXPECT_TRUE(panel_->row()->isHidden());
  EXPECT_TRUE(panel_->pauseButton());
  EXPECT_FALSE(panel_->pauseButton()->isEnabled());
  EXPECT_EQ(panel_->statusLabel()->stringValue(), S::failure(RecordingFailurePresentation::stop));
  EXPECT_FALSE(ui_->click("recording-stop").ok());
}

TEST_F(MacCaptureOverlayPanel, OperationsWithoutAVisibleBarDoNothing) {
  panel_->setPaused(true);
  panel_->showSubmitting();
  panel_->hide();
  EXPECT_FALSE(panel_->window());
  show();
  panel_->window()->orderOut();
  panel_->showSubmitting();
  EXPECT_FALSE(panel_->isSubmitting());
  panel_->hide();
  EXPECT_FALSE(panel_->window());
  EXPECT_FALSE(panel_->hintWindow());
  EXPECT_EQ(clock_.liveTimers(), 0u);
}

TEST_F(MacCaptureOverlayPanel, AppearanceIsForcedOnTheBarAndItsHintNowAndLater) {
  panel_->setAppearance(RecordingAppearance::dark);
  show();
  const auto dark = ov::Appearance::dark();
  EXPECT_EQ(panel_->window()->appearance(), dark);
  EXPECT_EQ(panel_->hintWindow()->appearance(), dark);
  const auto& surface = panel_->window()->contentView()->layer();
  EXPECT_EQ(surface->backgroundColor(), RecordingHUDStyle::surface().resolve(dark));

  // Recoloured in place, nothing made anew.
  const auto* window = panel_->window().get();
  panel_->setAppearance(RecordingAppearance::light);
  EXPECT_EQ(panel_->window().get(), window);
  EXPECT_EQ(panel_->window()->appearance(), ov::Appearance::light());
  EXPECT_EQ(panel_->hintWindow()->appearance(), ov::Appearance::light());
  EXPECT_EQ(surface->backgroundColor(), RecordingHUDStyle::surface().resolve(ov::Appearance::light()));
  panel_->setAppearance(RecordingAppearance::light);
  EXPECT_EQ(panel_->appearance(), RecordingAppearance::light);
}

}  // namespace
