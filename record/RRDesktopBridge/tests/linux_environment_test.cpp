// The Linux capture session over the scripted input session: build and start order,
// a refused input source, stopping once, and typed keys reaching the session's log.
#include "RRDesktopBridge/linux_environment.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RRCaptureRuntime/capture_values.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/event_tap/scripted_session.hpp"

namespace {

namespace fs = std::filesystem;
namespace et = platform::event_tap;
using namespace rr;

struct Counts {
  int starts = 0;
  int stops = 0;
};

class RRBridgeLinuxCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    // The bridge is off: these tests start no server for it.
    ::setenv("VEXA_RR_BROWSER_CAPTURE", "0", 1);
    store_ = std::make_unique<SessionStore>(dir_ / "recordings");
    service_ = std::make_shared<RecordingService>(*store_);
    auto started = service_->start(RecordFilter::standard(), false);
    ASSERT_TRUE(started.ok()) << started.error();
    sessionID_ = started->id;
    desktop_ = *platform::desktop::DesktopModel::load("{}");
  }
  void TearDown() override {
    et::scripted::reset();
  }

  // Input that switches the scripted session's trust on, or refuses like a missing display.
  LinuxInputSource input(bool available) {
    auto counts = counts_;
    return LinuxInputSource{[counts, available]() -> std::optional<std::string> {
                              counts->starts++;
                              if (!available) return std::string("cannot open the display");
                              et::scripted::setTrusted(true);
                              return std::nullopt;
                            },
                            [counts] {
                              counts->stops++;
                              et::scripted::setTrusted(false);
                            }};
  }

  std::vector<nlohmann::json> events() {
    std::ifstream in(*store_->directory(sessionID_) / "events.jsonl");
    std::vector<nlohmann::json> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  base::testing::TempDir dir_{"rr-linux-capture-"};
  std::unique_ptr<SessionStore> store_;
  std::shared_ptr<RecordingService> service_;
  std::string sessionID_;
  std::shared_ptr<platform::desktop::DesktopModel> desktop_;
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

et::Event key(et::EventType type, std::int64_t code, std::u16string text) {
  et::Event e;
  e.type = type;
  e.keycode = code;
  e.unicode = std::move(text);
  return e;
}

TEST_F(RRBridgeLinuxCapture, RefusedInputFailsTheStartAndStopStillRunsOnce) {
  LinuxRecordingCapture capture(service_, desktop_, input(false));
  auto started = capture.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(macCaptureError(started.failure()), MacCaptureError::tapCreationFailed);
  EXPECT_FALSE(capture.hasBrowserSource());
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
  capture.stop(true);
  capture.stop(true);
  EXPECT_EQ(counts_->starts, 1);
  EXPECT_EQ(counts_->stops, 0);  // never listened, nothing to end
}

// The X session's own refusals: a display that will not let anyone listen is missing
// listen access; no display at all is a tap that could not be made.
TEST_F(RRBridgeLinuxCapture, DisplayRefusalsBecomeTheTapsStartErrors) {
  if (!base::testing::on_path("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  base::testing::Xvfb server("320x240x24", {"-extension", "RECORD"});
  ASSERT_TRUE(server.start());
  base::testing::ScopedEnv display("DISPLAY", server.display().c_str());
  {
    LinuxRecordingCapture capture(service_, desktop_, LinuxInputSource::xrecord());
    auto started = capture.start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(macCaptureError(started.failure()), MacCaptureError::inputMonitoringRequired);
    capture.stop(true);
  }
  server.stop();
  et::scripted::reset();
  base::testing::ScopedEnv none("DISPLAY", ":999999");
  LinuxRecordingCapture capture(service_, desktop_, LinuxInputSource::xrecord());
  auto started = capture.start();
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(macCaptureError(started.failure()), MacCaptureError::tapCreationFailed);
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
  capture.stop(true);
}

TEST_F(RRBridgeLinuxCapture, TypedKeysAndAClickReachTheSessionAndStopEndsInputOnce) {
  auto capture = std::make_unique<LinuxRecordingCapture>(service_, desktop_, input(true));
  ASSERT_TRUE(capture->start().ok());
  EXPECT_FALSE(capture->hasBrowserSource());
  EXPECT_EQ(et::scripted::liveTapCount(), 1u);

  // The tap answers on this thread only while the main queue is pumped, as in Node.
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (auto [code, ch] : {std::pair{0, u"a"}, std::pair{11, u"b"}}) {
      et::scripted::post(key(et::EventType::keyDown, code, ch));
      et::scripted::post(key(et::EventType::keyUp, code, ch));
    }
    et::Event down;
    down.type = et::EventType::leftMouseDown;
    down.x = 40;
    down.y = 50;
    down.clickState = 1;
    et::scripted::post(down);
    down.type = et::EventType::leftMouseUp;
    et::scripted::post(down);
    done = true;
    platform::Queue::main().async([] {});  // wakes the loop to look at `done`
  });
  platform::mainloop::runUntil([&] { return done.load(); }, std::chrono::seconds(5));
  poster.join();
  EXPECT_FALSE(et::scripted::tapsCreated() == 0);

  capture->stop(false);
  capture->stop(false);
  EXPECT_EQ(counts_->stops, 1);
  EXPECT_EQ(et::scripted::liveTapCount(), 0u);
  capture.reset();

  std::vector<std::string> kinds;
  std::string text;
  for (const auto& e : events()) {
    kinds.push_back(e.value("kind", ""));
    if (e.value("kind", "") == "keyboard.text_input") text += e["keyboard"]["text"].get<std::string>();
  }
  EXPECT_EQ(text, "ab");
  auto click = std::find(kinds.begin(), kinds.end(), "mouse.click");
  auto typed = std::find(kinds.begin(), kinds.end(), "keyboard.text_input");
  ASSERT_NE(click, kinds.end());
  EXPECT_LT(typed, click);
}

TEST_F(RRBridgeLinuxCapture, TypedTextAndClicksCarryTheFrontApplicationWindowAndTargets) {
  // X input names no receiving process: keys are the front application's.
  auto desktop = *platform::desktop::DesktopModel::load(R"({
    "frontmost": 4242,
    "apps": [{"pid": 4242, "bundleIdentifier": "com.example.notes", "name": "Notes",
              "focusedWindow": "w", "mainWindow": "w", "focusedElement": "field",
              "windows": [{"id": "w", "AXRole": "AXWindow", "AXSubrole": "AXStandardWindow", "AXTitle": "Draft",
                           "frame": [0, 0, 400, 300], "windowNumber": 7,
                           "children": [{"id": "field", "AXRole": "AXTextField", "frame": [10, 10, 200, 24]},
                                        {"id": "ok", "AXRole": "AXButton", "AXTitle": "OK", "frame": [10, 50, 80, 24],
                                         "actions": ["AXPress"]}]}]}],
    "serverWindows": [{"number": 7, "pid": 4242, "layer": 0, "bounds": [0, 0, 400, 300]}]
  })");
  LinuxRecordingCapture capture(service_, desktop, input(true));
  ASSERT_TRUE(capture.start().ok());
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (auto [code, ch] : {std::pair{0, u"a"}, std::pair{11, u"b"}}) {
      et::scripted::post(key(et::EventType::keyDown, code, ch));
      et::scripted::post(key(et::EventType::keyUp, code, ch));
    }
    et::Event click;
    click.x = 30;
    click.y = 60;
    click.clickState = 1;
    for (auto type : {et::EventType::leftMouseDown, et::EventType::leftMouseUp}) {
      click.type = type;
      et::scripted::post(click);
    }
    done = true;
    platform::Queue::main().async([] {});  // wakes the loop to look at `done`
  });
  platform::mainloop::runUntil([&] { return done.load(); }, std::chrono::seconds(5));
  poster.join();
  capture.stop(false);

  std::optional<nlohmann::json> typed, clicked;
  for (const auto& e : events()) {
    if (e.value("kind", "") == "keyboard.text_input") typed = e;
    if (e.value("kind", "") == "mouse.click") clicked = e;
  }
  ASSERT_TRUE(typed && clicked);
  const auto app = nlohmann::json{{"bundleIdentifier", "com.example.notes"}, {"name", "Notes"}};
  for (const auto* e : {&*typed, &*clicked}) {
    EXPECT_EQ((*e)["app"], app) << e->dump();
    EXPECT_EQ((*e)["window"], (nlohmann::json{{"title", "Draft"}})) << e->dump();
  }
  EXPECT_EQ((*typed)["keyboard"]["text"], "ab");
  EXPECT_EQ((*typed)["keyboard"]["target"]["role"], "AXTextField") << typed->dump();
  EXPECT_EQ((*clicked)["mouse"]["target"]["role"], "AXButton") << clicked->dump();
}

TEST_F(RRBridgeLinuxCapture, InputWaitingInTheRunLoopAtStopIsStillRecorded) {
  LinuxRecordingCapture capture(service_, desktop_, input(true));
  ASSERT_TRUE(capture.start().ok());
  et::scripted::setAnswerTimeout(std::chrono::seconds(5));
  // The key reaches the run loop but no pump runs before the stop.
  std::thread poster([] { et::scripted::post(key(et::EventType::keyDown, 6, u"z")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  capture.stop(false);
  poster.join();
  std::string text;
  for (const auto& e : events())
    if (e.value("kind", "") == "keyboard.text_input") text += e["keyboard"]["text"].get<std::string>();
  EXPECT_EQ(text, "z");
}

TEST_F(RRBridgeLinuxCapture, EnvironmentHasNoLeaseNoJournalAndTheOwnProcess) {
  auto env = LinuxEnvironment::make();
  EXPECT_FALSE(env.acquireLease);
  EXPECT_EQ(env.actionJournal, nullptr);
  EXPECT_EQ(env.recorderPID, static_cast<std::int32_t>(::getpid()));
  ASSERT_TRUE(env.makeCapture && env.controls && env.scheduleLimit && env.notificationClient);
  // The time limit is a main-queue timer: it fires only when the main queue runs.
  bool fired = false;
  auto deadline = env.scheduleLimit(0.01, [&] { fired = true; });
  EXPECT_TRUE(platform::mainloop::runUntil([&] { return fired; }, std::chrono::seconds(2)));
  bool cancelled = false;
  auto other = env.scheduleLimit(0.01, [&] { cancelled = true; });
  other->cancel();
  platform::mainloop::runFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(cancelled);
}

TEST_F(RRBridgeLinuxCapture, HeadlessVariablesKeepTheStandIn) {
  ::setenv("VEXA_RR_HEADLESS_CONTROLS", dir_.path().c_str(), 1);
  EXPECT_FALSE(LinuxEnvironment::available());
  ::unsetenv("VEXA_RR_HEADLESS_CONTROLS");
  ::setenv("DISPLAY", "", 1);
  EXPECT_FALSE(LinuxEnvironment::available());
}

}  // namespace
