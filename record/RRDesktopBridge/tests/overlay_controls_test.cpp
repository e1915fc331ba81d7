// The runtime's controls over the recording bar and the screen glow, on the headless
// overlay backend: what each control operation does to the glow and the bar, and whole
// recordings driven by pressing the bar's buttons through the real runtime.
#include "RRDesktopBridge/overlay_controls.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "MacCapture/recording_overlay_panel.hpp"
#include "MacCapture/recording_screen_glow.hpp"
#include "MacCapture/tests/overlay_manual_clock.hpp"
#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRDesktopBridge/headless_environment.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/time.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/ui.hpp"

namespace {

namespace fs = std::filesystem;
namespace ov = platform::overlay;
using namespace rr;

struct Notices : RecordingNotificationClient {
  std::mutex m;
  std::vector<std::string> sent;
  base::Result<RecordingNotificationTarget> resolve(const std::string&) override { return base::fail("unused"); }
  base::Result<void> send(const RecordingNotificationTarget& t, const std::string& text,
                          const std::optional<std::string>&) override {
    std::lock_guard<std::mutex> lk(m);
    sent.push_back(t.conversationKey + ": " + text);
    return {};
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lk(m);
    return sent.size();
  }
};

TEST(RRBridgeOverlayControls, EachOperationMovesTheGlowBeforeTheBar) {
  ov::Ui::useHeadless();
  rrtest::ManualOverlayClock clock;
  auto panel = RecordingOverlayPanel::make(clock.clock());
  auto glow = RecordingScreenGlow::make();
  OverlayRecordingControls controls(panel, glow);
  std::vector<RecordingControlAction> actions;

  controls.configure(false);
  controls.show([&](RecordingControlAction a) { actions.push_back(a); });
  EXPECT_TRUE(glow->isShowing());
  EXPECT_FALSE(RecordingScreenGlow::windowIDs().values().empty());
  EXPECT_FALSE(panel->pauseButton());  // no pause without configure(true)

  controls.configure(true);
  controls.show([&](RecordingControlAction a) { actions.push_back(a); });
  ASSERT_TRUE(panel->pauseButton());
  panel->pauseButton()->performClick();
  panel->discardButton()->performClick();
  EXPECT_EQ(actions, (std::vector<RecordingControlAction>{RecordingControlAction::pause, RecordingControlAction::discard}));

  struct Step {
    std::function<void()> run;
    bool glowing;
    bool paused;
    bool submitting;
  };
  const std::vector<Step> steps = {
      {[&] { controls.setPaused(true); }, false, true, false},
      {[&] { controls.setPaused(false); }, true, false, false},
      {[&] { controls.showSubmitting(); }, false, false, true},
      {[&] { controls.show([](RecordingControlAction) {}); }, true, false, false},
      {[&] { controls.showFailure(RecordingFailurePresentation::stop, [] {}); }, true, false, false},
      {[&] { controls.showFailure(RecordingFailurePresentation::unknown, [] {}); }, false, false, false},
      {[&] { controls.show([](RecordingControlAction) {}); }, true, false, false},
      {[&] { controls.showFailure(RecordingFailurePresentation::submission, [] {}); }, false, false, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].run();
    EXPECT_EQ(glow->isShowing(), steps[i].glowing) << i;
    EXPECT_EQ(panel->isPaused(), steps[i].paused) << i;
    EXPECT_EQ(panel->isSubmitting(), steps[i].submitting) << i;
  }
  controls.hide();
  EXPECT_FALSE(glow->isShowing());
  EXPECT_FALSE(panel->window());
  EXPECT_TRUE(RecordingScreenGlow::windowIDs().values().empty());
}

class RRBridgeOverlayRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VEXA_RR_BROWSER_CAPTURE", "0", 1);
    ::unsetenv("VEXA_RR_HEADLESS_CONTROLS");
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown();
  }

  void make(RecordingRuntimeEnvironment env) {
    env.notificationClient = notices_;
    env.log = [](const std::string&) {};
    runtime_ = RecordingRuntime::make(SessionStore(dir_ / "recordings"), std::move(env));
  }
  RRRecordReply start() {
    RecordingNotificationTarget target{"/state.json", "agent", "chat", "/work", std::nullopt};
    return runtime_->start(target, std::nullopt, false);
  }
  void clicks(int n) {
    for (int i = 0; i < n; ++i) {
      auto e = newEvent(EventKind::mouseClick, EventSource::eventTap, base::nowMs());
      e.x = 10 + i;
      e.y = 20;
      runtime_->service().ingest(e);
    }
  }
  bool pumpUntil(const std::function<bool()>& done) {
    return platform::mainloop::runUntil(done, std::chrono::seconds(10));
  }
  std::vector<nlohmann::json> events(const std::string& path) {
    std::ifstream in(path);
    std::vector<nlohmann::json> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  base::testing::TempDir dir_{"rr-overlay-recording-"};
  std::shared_ptr<Notices> notices_ = std::make_shared<Notices>();
  std::shared_ptr<RecordingRuntime> runtime_;
};

TEST_F(RRBridgeOverlayRecording, DoneFinishesTheSessionAndSendsTheCompletionNotice) {
  make(HeadlessEnvironment::make());
  auto& ui = static_cast<ov::HeadlessUi&>(ov::Ui::shared());
  ASSERT_TRUE(ui.isHeadless());
  auto started = start();
  ASSERT_TRUE(started.ok) << started.error.value_or("");
  auto& panel = RecordingOverlayPanel::shared();
  ASSERT_TRUE(panel.window());
  EXPECT_TRUE(panel.window()->isVisible());
  EXPECT_TRUE(RecordingScreenGlow::shared().isShowing());
  EXPECT_EQ(RecordingScreenGlow::windowIDs().values().size(), 4u);
  clicks(3);

  ASSERT_TRUE(ui.click("recording-stop").ok());
  EXPECT_TRUE(panel.isSubmitting());
  EXPECT_TRUE(runtime_->isRecording());  // the stop comes one turn later
  ASSERT_TRUE(pumpUntil([&] { return !runtime_->isRecording(); }));
  ASSERT_TRUE(pumpUntil([&] {
    auto st = runtime_->completionNotification().status(*started.sessionId);
    return st && *st != RecordingNotificationStatus::pending;
  }));
  EXPECT_EQ(runtime_->completionNotification().status(*started.sessionId), RecordingNotificationStatus::sent);
  ASSERT_EQ(notices_->count(), 1u);
  EXPECT_EQ(notices_->sent[0].rfind("chat: ", 0), 0u);

  const auto all = events(*started.eventsPath);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.front()["kind"], "session.started");
  EXPECT_EQ(all[1]["kind"], "mouse.click");
  EXPECT_EQ(all.back()["kind"], "session.ended");
  auto meta = runtime_->service().meta();
  ASSERT_TRUE(meta && meta->endReason);
  EXPECT_EQ(*meta->endReason, RecordingEndReason::controlsStopped);
  EXPECT_FALSE(panel.window());
  EXPECT_FALSE(RecordingScreenGlow::shared().isShowing());
  EXPECT_TRUE(RecordingScreenGlow::windowIDs().values().empty());
}

TEST_F(RRBridgeOverlayRecording, DiscardCancelsTheRecordingWithoutANotice) {
  make(HeadlessEnvironment::make());
  auto& ui = static_cast<ov::HeadlessUi&>(ov::Ui::shared());
  auto started = start();
  ASSERT_TRUE(started.ok) << started.error.value_or("");
  clicks(3);
  ASSERT_TRUE(ui.click("recording-discard").ok());
  ASSERT_TRUE(pumpUntil([&] { return !runtime_->isRecording(); }));
  auto meta = runtime_->service().meta();
  ASSERT_TRUE(meta && meta->endReason);
  EXPECT_EQ(*meta->endReason, RecordingEndReason::controlsCancelled);
  platform::mainloop::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(notices_->count(), 0u);
  EXPECT_FALSE(RecordingOverlayPanel::shared().window());
}

TEST_F(RRBridgeOverlayRecording, PauseAndResumeStopAndContinueTheBarsTime) {
  auto& ui = ov::Ui::useHeadless();
  rrtest::ManualOverlayClock clock;
  auto panel = RecordingOverlayPanel::make(clock.clock());
  auto glow = RecordingScreenGlow::make();
  auto env = HeadlessEnvironment::make();
  env.controls = std::make_shared<OverlayRecordingControls>(panel, glow);
  make(std::move(env));
  auto started = start();
  ASSERT_TRUE(started.ok) << started.error.value_or("");
  ASSERT_TRUE(panel->pauseButton());

  clock.advance(12.5);
  EXPECT_EQ(panel->readout()->stringValue(), "00:12");
  ASSERT_TRUE(ui.click("recording-pause").ok());
  EXPECT_TRUE(panel->isPaused());
  EXPECT_FALSE(glow->isShowing());
  EXPECT_EQ(runtime_->handle(RRRecordCommand::status, std::nullopt, false, false).paused, true);
  clock.advance(30);
  EXPECT_EQ(panel->readout()->stringValue(), "00:12");

  ASSERT_TRUE(ui.click("recording-pause").ok());
  EXPECT_FALSE(panel->isPaused());
  EXPECT_TRUE(glow->isShowing());
  EXPECT_EQ(runtime_->handle(RRRecordCommand::status, std::nullopt, false, false).paused, false);
  clock.advance(3);
  EXPECT_EQ(panel->readout()->stringValue(), "00:15");

  ASSERT_TRUE(ui.click("recording-stop").ok());
  clock.runTurns();
  EXPECT_FALSE(runtime_->isRecording());
  EXPECT_FALSE(panel->window());
}

}  // namespace
