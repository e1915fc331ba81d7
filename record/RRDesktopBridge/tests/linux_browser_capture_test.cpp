// The Linux capture with browser capture on, against a loopback bridge over real HTTP and
// a scripted desktop holding one browser window: page events of that window are bound to
// it (application and native window in events.jsonl), page events of a window the desktop
// does not show are not imported and their reason is told once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "RRDesktopBridge/linux_environment.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/time.hpp"
#include "loopback_bridge.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/dispatch.hpp"
#include "platform/event_tap/scripted_session.hpp"

namespace {

namespace fs = std::filesystem;
namespace et = platform::event_tap;
using namespace rr;
using nlohmann::json;
using rrtest::LoopbackBridge;

const char* kDesktop = R"({
  "frontmost": 4242,
  "apps": [
    {"pid": 4242, "bundleIdentifier": "org.chromium.Chromium", "name": "Chromium", "launchDate": 1700000000000,
     "focusedWindow": "w",
     "windows": [{"id": "w", "AXRole": "AXWindow", "AXTitle": "Form - Chromium", "windowNumber": 77,
                  "frame": [100, 80, 800, 600]}]}
  ]
})";

json pageEvent(const std::string& captureId, int64_t sequence, int64_t windowId, json bounds) {
  const int64_t now = base::nowMs();
  return {{"protocolVersion", 1}, {"captureId", captureId}, {"producerEpoch", "epoch-1"},
          {"id", "page-" + std::to_string(sequence)}, {"sequence", sequence}, {"timestampMs", now},
          {"receivedAtMs", now}, {"kind", "navigation"}, {"browserInstanceId", "instance-1"},
          {"browserProduct", "Chromium"}, {"windowId", windowId}, {"tabId", 3}, {"frameId", 0},
          {"documentId", "doc-" + std::to_string(windowId)}, {"url", "https://example.test/form"},
          {"title", "Form"}, {"activeTab", true}, {"focusedWindow", true}, {"visibility", "visible"},
          {"isTrusted", true}, {"incognito", false}, {"windowBounds", bounds}};
}

class RRBridgeLinuxBrowserCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    store_ = std::make_unique<SessionStore>(dir_ / "recordings");
    service_ = std::make_shared<RecordingService>(*store_);
    auto started = service_->start(RecordFilter::standard(), false);
    ASSERT_TRUE(started.ok()) << started.error();
    sessionID_ = started->id;
  }
  void TearDown() override {
    ::unsetenv("VEXA_RR_TESSALINE_URL");
    et::scripted::reset();
  }

  std::vector<json> events() {
    std::ifstream in(*store_->directory(sessionID_) / "events.jsonl");
    std::vector<json> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
  }

  base::testing::TempDir dir_{"rr-linux-browser-"};
  std::unique_ptr<SessionStore> store_;
  std::shared_ptr<RecordingService> service_;
  std::string sessionID_;
};

TEST_F(RRBridgeLinuxBrowserCapture, PageEventsOfTheShownBrowserWindowAreBoundToIt) {
  // Sequence 1 comes from the window the desktop shows, 2 from one it does not.
  const json shown = {{"left", 100}, {"top", 80}, {"width", 800}, {"height", 600}};
  const json elsewhere = {{"left", 5}, {"top", 5}, {"width", 300}, {"height", 200}};
  const std::string id = sessionID_;
  LoopbackBridge bridge([&](const json& request) {
    const std::string action = request.value("action", "");
    const int64_t after = request["args"].value("afterSequence", int64_t{0});
    json data = {{"protocolVersion", 1}, {"captureId", id}, {"producerEpoch", "epoch-1"},
                 {"state", action == "browser_capture_stop" ? "stopped" : "recording"}, {"latestSequence", 2},
                 {"firstAvailableSequence", 1}, {"droppedCount", 0},
                 {"capabilities", {{"topFrameOnly", true}, {"semanticContext", true}, {"screenshots", false},
                                   {"rawDOM", false}}}};
    if (action == "browser_capture_read") {
      json events = json::array();
      if (after < 1) events.push_back(pageEvent(id, 1, 7, shown));
      if (after < 2) events.push_back(pageEvent(id, 2, 8, elsewhere));
      data["events"] = events;
      data["nextSequence"] = 2;
    }
    return json{{"ok", true}, {"data", data}};
  });
  ::unsetenv("VEXA_RR_BROWSER_CAPTURE");
  ::setenv("VEXA_RR_TESSALINE_URL", bridge.url().c_str(), 1);

  auto desktop = *platform::desktop::DesktopModel::load(kDesktop);
  LinuxRecordingCapture capture(service_, desktop,
                                LinuxInputSource{[]() -> std::optional<std::string> {
                                                   et::scripted::setTrusted(true);
                                                   return std::nullopt;
                                                 },
                                                 [] { et::scripted::setTrusted(false); }});
  ASSERT_TRUE(capture.start().ok());
  ASSERT_TRUE(capture.hasBrowserSource());
  auto readPast = [&] {
    for (const auto& r : bridge.requests())
      if (r.value("action", "") == "browser_capture_read" && r["args"].value("afterSequence", -1) == 2) return true;
    return false;
  };
  // The second poll reads after the batch: both events were handed over by then.
  ASSERT_TRUE(platform::mainloop::runUntil(readPast, std::chrono::seconds(30)));
  capture.stop(false);

  std::vector<json> pages, diagnostics;
  for (const auto& e : events()) {
    if (e.contains("browser")) pages.push_back(e);
    if (e.value("kind", "") == "debug.error") diagnostics.push_back(e.value("diagnostic", json::object()));
  }
  ASSERT_EQ(pages.size(), 1u);
  const json& page = pages[0];
  EXPECT_EQ(page["kind"], "browser.event");
  EXPECT_EQ(page["browser"]["sequence"], 1);
  EXPECT_EQ(page["browser"]["windowId"], 7);
  // Bound: the native window's application, which an unbound page event never carries.
  EXPECT_EQ(page.value("/app/bundleIdentifier"_json_pointer, ""), "org.chromium.Chromium") << page.dump();
  EXPECT_EQ(page.value("/app/name"_json_pointer, ""), "Chromium");
  EXPECT_EQ(page.value("/window/url"_json_pointer, ""), "https://example.test/form");
  EXPECT_EQ(page["surface"], "web-external");

  std::vector<std::string> codes;
  for (const auto& d : diagnostics) codes.push_back(d.value("code", ""));
  EXPECT_EQ(codes, (std::vector<std::string>{"browser_capture_top_frame_only", "browser_capture_window_unverified"}));
  EXPECT_EQ(diagnostics.at(1).value("message", ""),
            "Browser content could not be bound to a verified native window (no_native_candidate); its unverified "
            "content was not imported.");
  const auto requests = bridge.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front()["action"], "browser_capture_start");
  EXPECT_EQ(requests.back()["action"], "browser_capture_stop");  // nothing left to flush
}

}  // namespace
