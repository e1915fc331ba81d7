#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "MacCapture/recording_coordinator.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/time.hpp"

namespace fs = std::filesystem;
using namespace rr;

namespace {

// A desktop with nothing to read: targets stay what the events bring.
class EmptyReader final : public AXReading {
 public:
  AXElement application(int32_t) const override { return {}; }
  AXElement systemWide() const override { return {}; }
  std::optional<int32_t> pid(const AXElement&) const override { return std::nullopt; }
  std::optional<AXAttributes> read(const AXElement&, const std::vector<std::string>&) const override {
    return std::nullopt;
  }
  std::optional<AXElement> hitTest(const AXElement&, Point) const override { return std::nullopt; }
};

// The editor at pid 500; pid 501 is `other`, when given.
class OneApp final : public ApplicationContextResolving {
 public:
  explicit OneApp(std::optional<std::string> other = std::nullopt) : other_(std::move(other)) {}
  std::optional<EventApp> application(int32_t pid) const override {
    if (pid == 501 && other_) return EventApp{other_, other_};
    if (pid != 500) return std::nullopt;
    return EventApp{std::string("com.example.Editor"), std::string("Editor")};
  }
  std::optional<EventWindow> window(int32_t pid) const override {
    if (pid != 500) return std::nullopt;
    return EventWindow{std::string("Draft"), std::nullopt};
  }

 private:
  std::optional<std::string> other_;
};

class Probe final : public SecureInputProbing {
 public:
  std::optional<int32_t> ownerPID() const override {
    const auto v = owner.load();
    return v ? std::optional<int32_t>(v) : std::nullopt;
  }
  std::atomic<int32_t> owner{0};
};

constexpr int32_t kRecorder = 42;
constexpr int32_t kApp = 500;

class MacCaptureRecordingCoordinator : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<SessionStore>(dir_ / "recordings");
    service_ = std::make_shared<RecordingService>(*store_);
    auto started = service_->start(RecordFilter::standard(), false);
    ASSERT_TRUE(started.ok()) << started.error();
    sessionID_ = started->id;
  }

  std::shared_ptr<RecordingCoordinator> make(std::optional<int64_t> idle = 100000,
                                             std::shared_ptr<const SecureInputProbing> probe = nullptr,
                                             std::shared_ptr<FocusTimeline> focus = nullptr,
                                             std::shared_ptr<TextEvidence> evidence = nullptr,
                                             std::optional<std::string> other = std::nullopt) {
    RecordingCoordinator::Options o;
    o.service = service_;
    o.reader = std::make_shared<EmptyReader>();
    o.recorderPID = kRecorder;
    o.frontmostPID = [] { return std::optional<int32_t>(kApp); };
    o.idleTextFlushMs = idle;
    o.secureInputProbe = std::move(probe);
    o.secureInputPollMs = 10;
    o.focusTimeline = std::move(focus);
    o.textEvidence = std::move(evidence);
    o.contextResolver = std::make_shared<OneApp>(std::move(other));
    return RecordingCoordinator::make(std::move(o));
  }

  // The session's events.jsonl, one compact line per event, with ids replaced by their
  // order of appearance and the volatile keys removed.
  std::vector<std::string> lines() {
    std::ifstream in(*store_->directory(sessionID_) / "events.jsonl");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line);
      if (j.value("kind", "") == "session.started" || j.value("kind", "") == "session.ended") continue;
      j.erase("id");
      j.erase("timestamp");
      out.push_back(j.dump());
    }
    return out;
  }

  static RecordedEvent tap(EventKind kind, int64_t t, std::optional<std::string> key = std::nullopt) {
    auto e = newEvent(kind, EventSource::eventTap, t);
    e.target = TargetIdentity{};
    e.target->pid = kApp;
    e.key = std::move(key);
    return e;
  }
  static RecordedEvent press(EventKind kind, int64_t t, double x, double y, const char* button = "left") {
    auto e = tap(kind, t);
    e.x = x;
    e.y = y;
    e.mouseButton = button;
    if (kind != EventKind::mouseUp) e.clickCount = 1;
    return e;
  }
  static RecordedEvent windowChange(int64_t t, const char* title) {
    auto e = newEvent(EventKind::windowChanged, EventSource::accessibility, t);
    e.window = EventWindow{std::string(title), std::nullopt};
    return e;
  }

  base::testing::TempDir dir_{"rr-coordinator-"};
  std::unique_ptr<SessionStore> store_;
  std::shared_ptr<RecordingService> service_;
  std::string sessionID_;
};

}  // namespace

namespace {
const std::string kApp_ = R"("app":{"bundleIdentifier":"com.example.Editor","name":"Editor"})";
std::string text(const std::string& t, const char* extra = "") {
  return "{" + kApp_ + R"(,"keyboard":{"text":")" + t + R"("},"kind":"keyboard.text_input","schemaVersion":2,"surface":"native")" +
         extra + R"(,"window":{"title":"Draft"}})";
}
std::string windowLine(const std::string& title) {
  return "{" + kApp_ + R"(,"kind":"window.changed","schemaVersion":2,"surface":"native","window":{"title":")" + title +
         R"("}})";
}
std::string clickLine(const char* kind = "mouse.click", const char* button = "left") {
  return "{" + kApp_ + R"(,"kind":")" + kind + R"(","mouse":{"button":")" + button +
         R"(","clickCount":1},"schemaVersion":2,"surface":"native","window":{"title":"Draft"}})";
}
}  // namespace

TEST_F(MacCaptureRecordingCoordinator, TypingThenClickKeepsTheUsersOrder) {
  auto c = make();
  c->handleTapEvent(tap(EventKind::keyDown, 1000, "a|char:a"));
  c->handleWindowEvent(windowChange(1050, "Other"));  // arrives during typing: written after the text
  c->handleTapEvent(tap(EventKind::keyDown, 1100, "b|char:b"));
  c->handleTapEvent(tap(EventKind::keyUp, 1110, "b"));
  c->handleTapEvent(tap(EventKind::keyDown, 1120, "c|char:c"));
  c->handleTapEvent(press(EventKind::mouseClick, 1200, 10, 10));
  c->handleTapEvent(press(EventKind::mouseUp, 1250, 18, 10));  // exactly 8.0 points: a click
  c->drainAndFlush(false);
  EXPECT_EQ(lines(), (std::vector<std::string>{text("abc"), windowLine("Other"), clickLine()}));
}

TEST_F(MacCaptureRecordingCoordinator, PressReleaseDistanceDecidesClickOrDrag) {
  auto c = make();
  c->handleTapEvent(press(EventKind::mouseClick, 1000, 10, 10));
  c->handleTapEvent(press(EventKind::mouseUp, 1100, 18.1, 10));  // 8.1 points: a drag
  auto noCoordinates = press(EventKind::mouseUp, 1300, 0, 0);
  noCoordinates.x.reset();
  c->handleTapEvent(press(EventKind::mouseClick, 1200, 10, 10));
  c->handleTapEvent(noCoordinates);
  c->handleTapEvent(press(EventKind::mouseUp, 1400, 50, 50));  // no press pending: nothing
  c->drainAndFlush(false);
  const auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  auto drag = nlohmann::json::parse(got[0]);
  EXPECT_EQ(drag["kind"], "mouse.drag");
  EXPECT_FALSE(drag["mouse"].contains("clickCount"));
  EXPECT_EQ(got[1], clickLine());
  EXPECT_TRUE(drag["mouse"].contains("destination")) << got[0];
}

TEST_F(MacCaptureRecordingCoordinator, ContextMenusAndOtherButtonsAreNotHeld) {
  auto c = make();
  c->handleTapEvent(press(EventKind::mouseContextMenu, 1000, 10, 10, "right"));
  c->handleTapEvent(press(EventKind::mouseContextMenu, 1100, 10, 10, "left"));
  c->handleTapEvent(press(EventKind::mouseClick, 1200, 10, 10, "middle"));
  c->queue().sync([] {});
  EXPECT_EQ(lines(), (std::vector<std::string>{clickLine("mouse.context_menu", "right"),
                                               clickLine("mouse.context_menu", "left"),
                                               clickLine("mouse.click", "middle")}));
}

TEST_F(MacCaptureRecordingCoordinator, TwoHundredHeldEventsForceTheTextOut) {
  auto c = make();
  c->handleTapEvent(tap(EventKind::keyDown, 1000, "a|char:a"));
  for (int i = 0; i < 199; ++i) c->handleWindowEvent(windowChange(1001 + i, ("W" + std::to_string(i)).c_str()));
  c->queue().sync([] {});
  EXPECT_TRUE(lines().empty());
  c->handleWindowEvent(windowChange(1300, "W199"));
  c->queue().sync([] {});
  const auto got = lines();
  ASSERT_EQ(got.size(), 201u);
  EXPECT_EQ(got[0], text("a"));
  EXPECT_EQ(got[1], windowLine("W0"));
  EXPECT_EQ(got[200], windowLine("W199"));
}

TEST_F(MacCaptureRecordingCoordinator, OlderDiagnosticGoesAheadOfOpenText) {
  auto c = make();
  c->handleTapEvent(tap(EventKind::keyDown, 1000, "a|char:a"));
  RecordedEvent diag;
  diag.id = base::Uuid::random();
  diag.timestampMs = 900;
  diag.kind = EventKind::debugError;
  diag.source = EventSource::eventTap;
  diag.key = "event_tap_disabled_by_timeout";
  diag.value = "gap";
  c->handleTapEvent(diag);
  c->drainAndFlush(false);
  const auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(got[0])["kind"], "debug.error");
  EXPECT_EQ(got[1], text("a"));
}

TEST_F(MacCaptureRecordingCoordinator, IdleFlushWritesOpenTextAndKeyPressesRearmIt) {
  auto c = make(150);
  c->handleTapEvent(tap(EventKind::keyDown, 1000, "a|char:a"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  c->handleTapEvent(tap(EventKind::keyDown, 1100, "b|char:b"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  c->queue().sync([] {});
  EXPECT_TRUE(lines().empty());  // re-armed by the second press
  for (int i = 0; i < 100 && lines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lines(), (std::vector<std::string>{text("ab")}));
}

TEST_F(MacCaptureRecordingCoordinator, UndecodableKeyIsAnOrdinaryEventAndEndsText) {
  auto c = make();
  c->handleTapEvent(tap(EventKind::keyDown, 1000, "a|char:a"));
  c->handleTapEvent(tap(EventKind::keyDown, 1100, "nobar"));
  c->drainAndFlush(false);
  const auto got = lines();
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0], text("a"));
}

TEST_F(MacCaptureRecordingCoordinator, SecureInputOwnerRecordsOneMarkerPerTakeover) {
  auto probe = std::make_shared<Probe>();
  auto c = make(100000, probe);
  auto wait = [&](std::size_t n) {
    for (int i = 0; i < 200 && lines().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  probe->owner = kApp;
  wait(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));  // same owner: nothing more
  EXPECT_EQ(lines().size(), 1u);
  probe->owner = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  probe->owner = kApp;
  wait(2);
  probe->owner = kRecorder;  // the recorder's own secure input: no marker
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  c->drainAndFlush(false);
  const auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  for (const auto& l : got) {
    auto j = nlohmann::json::parse(l);
    EXPECT_EQ(j["kind"], "keyboard.text_input");
    EXPECT_EQ(j["keyboard"]["secureInput"], true) << l;
  }
}

TEST_F(MacCaptureRecordingCoordinator, DiscardingDrainWritesNothingPending) {
  auto c = make();
  c->handleTapEvent(tap(EventKind::keyDown, 1000, "a|char:a"));
  c->handleTapEvent(press(EventKind::mouseClick, 1100, 1, 1));
  c->handleWindowEvent(windowChange(1200, "Held"));
  c->drainAndFlush(true);
  // The press closed the text; the press itself and the held change are dropped.
  EXPECT_EQ(lines(), (std::vector<std::string>{text("a")}));

  auto second = make();
  second->handleTapEvent(tap(EventKind::keyDown, 2000, "b|char:b"));
  second->handleWindowEvent(windowChange(2100, "Held"));
  second->drainAndFlush(true);
  EXPECT_EQ(lines(), (std::vector<std::string>{text("a")}));
}

TEST_F(MacCaptureRecordingCoordinator, RecorderOwnEventsGetNoContext) {
  auto c = make();
  auto own = press(EventKind::mouseContextMenu, 1000, 1, 1, "right");
  own.target->pid = kRecorder;
  c->handleTapEvent(own);
  c->queue().sync([] {});
  const auto got = lines();
  ASSERT_LE(got.size(), 1u);
  if (!got.empty()) {
    auto j = nlohmann::json::parse(got[0]);
    EXPECT_FALSE(j.contains("app"));
    EXPECT_FALSE(j.contains("window"));
  }
}

TEST_F(MacCaptureRecordingCoordinator, LimitsAndStrokeDecoding) {
  EXPECT_EQ(make(0)->idleTextFlushMs(), 1);
  EXPECT_EQ(make(std::nullopt)->idleTextFlushMs(), 1300);
  RecordingCoordinator::Options o;
  o.service = service_;
  o.reader = std::make_shared<EmptyReader>();
  o.secureInputPollMs = 5;
  EXPECT_EQ(RecordingCoordinator::make(o)->secureInputPollMs(), 10);

  using D = RecordingCoordinator::DecodedStroke;
  EXPECT_EQ(RecordingCoordinator::decodeStroke("a|shift,char:A"), (D{"a", "A", {"shift"}}));
  EXPECT_EQ(RecordingCoordinator::decodeStroke("return|"), (D{"return", std::nullopt, {}}));
  EXPECT_EQ(RecordingCoordinator::decodeStroke("a|char:,"), (D{"a", ",", {}}));
  EXPECT_EQ(RecordingCoordinator::decodeStroke("left|control,,option"), (D{"left", std::nullopt, {"control", "option"}}));
  EXPECT_FALSE(RecordingCoordinator::decodeStroke("nobar"));
  EXPECT_FALSE(RecordingCoordinator::decodeStroke(std::nullopt));
}

TEST_F(MacCaptureRecordingCoordinator, NothingIsRecordedAfterTheSessionStops) {
  auto c = make();
  ASSERT_TRUE(service_->stop(RecordingEndReason::toolStopped).ok());
  c->handleTapEvent(press(EventKind::mouseContextMenu, 1000, 1, 1, "right"));
  c->drainAndFlush(false);
  EXPECT_TRUE(lines().empty());
}

TEST_F(MacCaptureRecordingCoordinator, PageEventsNeedActiveCaptureTheirSessionAndABinding) {
  auto c = make();
  auto page = [&](BrowserCaptureKind kind, const std::string& capture, int64_t seq) {
    BrowserCaptureEvent e;
    e.captureId = capture;
    e.producerEpoch = "epoch";
    e.id = "page-" + std::to_string(seq);
    e.sequence = seq;
    e.timestampMs = base::nowMs();
    e.kind = kind;
    e.url = "https://example.com/";
    e.reason = "dropped";
    return e;
  };
  // Not active yet: dropped.
  c->handleBrowserEvent(page(BrowserCaptureKind::gap, sessionID_, 1), std::nullopt);
  c->setBrowserCaptureActive(true, false);
  c->setBrowserCaptureActive(true, false);  // one fusion state only
  c->handleBrowserEvent(page(BrowserCaptureKind::gap, "another-capture", 2), std::nullopt);
  c->handleBrowserEvent(page(BrowserCaptureKind::click, sessionID_, 3), std::nullopt);  // no binding
  c->handleBrowserEvent(page(BrowserCaptureKind::gap, sessionID_, 4), std::nullopt);   // gap needs none
  c->setBrowserCaptureActive(false, false);  // flushes what fusion still holds
  c->queue().sync([] {});
  auto got = lines();
  ASSERT_EQ(got.size(), 1u) << (got.empty() ? "" : got[0]);
  EXPECT_EQ(nlohmann::json::parse(got[0])["kind"], "browser.event") << got[0];

  // After a discard capture never becomes active again.
  c->setBrowserCaptureActive(false, true);
  c->setBrowserCaptureActive(true, false);
  c->handleBrowserEvent(page(BrowserCaptureKind::gap, sessionID_, 5), std::nullopt);
  c->drainAndFlush(false);
  EXPECT_EQ(lines().size(), 1u);
}

namespace {

// Addresses the bridge gave, by native window, and the windows whose own address was seen.
class Addresses final : public BrowserPageAddresses {
 public:
  bool hasPageAddress(int32_t pid) override {
    for (auto& [window, url] : urls)
      if (window.first == pid) return true;
    return false;
  }
  std::optional<std::string> pageAddress(int32_t pid, uint32_t windowID, int64_t) override {
    auto it = urls.find({pid, windowID});
    if (it == urls.end()) return std::nullopt;
    return it->second;
  }
  void supersedePageAddress(int32_t pid, uint32_t windowID, int64_t) override { superseded.push_back({pid, windowID}); }
  std::map<std::pair<int32_t, uint32_t>, std::string> urls;
  std::vector<std::pair<int32_t, uint32_t>> superseded;
};

// A browser whose window 9 shows its page's address on the bus, and its other windows not.
class Browser final : public ApplicationContextResolving {
 public:
  std::optional<EventApp> application(int32_t) const override { return EventApp{std::string("chromium"), std::string("Chromium")}; }
  std::optional<EventWindow> window(int32_t pid) const override { return window(pid, std::nullopt); }
  std::optional<EventWindow> window(int32_t, std::optional<uint32_t> windowID) const override {
    if (windowID == 9u) return EventWindow{std::string("Own"), std::string("https://own.test/")};
    return EventWindow{std::string("Page"), std::nullopt};
  }
};

}  // namespace

// A window whose page is not on the bus takes its address from the bridge, so the URL
// filters apply to its own clicks and keys; no other window takes it, and an address the
// bus shows wins and supersedes it.
TEST_F(MacCaptureRecordingCoordinator, BrowserWindowsTakeTheirBoundPagesAddress) {
  ASSERT_TRUE(service_->stop(RecordingEndReason::toolStopped).ok());
  auto started = service_->start(RecordFilter::make({}, {"bad.test"}, {"blocked.test"}, true, std::nullopt), false);
  ASSERT_TRUE(started.ok()) << started.error();
  sessionID_ = started->id;
  RecordingCoordinator::Options o;
  o.service = service_;
  o.reader = std::make_shared<EmptyReader>();
  o.recorderPID = kRecorder;
  o.contextResolver = std::make_shared<Browser>();
  auto c = RecordingCoordinator::make(std::move(o));
  auto addresses = std::make_shared<Addresses>();
  addresses->urls = {{{kApp, 7}, "https://www.bad.test/login"}, {{kApp, 8}, "https://blocked.test/"},
                     {{kApp, 9}, "https://bad.test/"}, {{kApp + 1, 10}, "https://fine.test/"}};
  c->setPageAddresses(addresses);
  auto in = [](RecordedEvent e, uint32_t windowID) {
    e.target->windowID = windowID;
    return e;
  };
  c->handleTapEvent(in(press(EventKind::mouseContextMenu, 1000, 5, 5, "right"), 7));   // excluded
  c->handleTapEvent(in(tap(EventKind::keyDown, 1001, "return|"), 7));                  // excluded
  c->handleTapEvent(in(press(EventKind::mouseContextMenu, 1002, 5, 5, "right"), 8));   // blocked
  c->handleTapEvent(in(press(EventKind::mouseContextMenu, 1003, 5, 5, "right"), 11));  // no address
  c->handleTapEvent(in(press(EventKind::mouseContextMenu, 1004, 5, 5, "right"), 9));   // its own address
  c->handleTapEvent(in(press(EventKind::mouseContextMenu, 1005, 5, 5, "right"), 10));  // another process's window
  c->queue().sync([] {});
  addresses->urls[{kApp, 7}] = "https://good.test/";  // the window's page moved on
  c->handleTapEvent(in(press(EventKind::mouseContextMenu, 1006, 5, 5, "right"), 7));
  c->drainAndFlush(false);
  std::vector<std::string> windows;
  for (const auto& line : lines()) windows.push_back(nlohmann::json::parse(line)["window"].dump());
  EXPECT_EQ(windows, (std::vector<std::string>{R"({"title":"Page"})", R"({"title":"Own","url":"https://own.test/"})",
                                               R"({"title":"Page"})", R"({"title":"Page","url":"https://good.test/"})"}));
  EXPECT_EQ(addresses->superseded, (std::vector<std::pair<int32_t, uint32_t>>{{kApp, 9}}));
  ASSERT_TRUE(service_->stop(RecordingEndReason::toolStopped).ok());
  auto meta = service_->latest();
  ASSERT_TRUE(meta && meta->suppressedEventCounts);
  EXPECT_EQ(*meta->suppressedEventCounts,
            (std::map<std::string, int64_t>{{"url_excluded", 2}, {"url_policy_blocked", 1}}));
}

TEST_F(MacCaptureRecordingCoordinator, KeyPressesWhileAnotherProcessHoldsSecureInputAreSecure) {
  auto probe = std::make_shared<Probe>();
  probe->owner = kApp;
  auto c = make(100000, probe);
  for (int i = 0; i < 200 && lines().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  c->handleTapEvent(tap(EventKind::keyDown, base::nowMs(), "x|char:x"));
  c->drainAndFlush(false);
  const auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  auto typed = nlohmann::json::parse(got[1]);
  EXPECT_EQ(typed["keyboard"]["secureInput"], true) << got[1];
}

// Keys are handled after the focus moved on: each takes the focus of its own moment from
// the timeline, not what a read would find when it is handled (here: nothing at all).
TEST_F(MacCaptureRecordingCoordinator, KeysTakeTheFocusOfTheirOwnMoment) {
  int64_t now = 0;
  FocusTimeline::Options o;
  o.nowMs = [&now] { return now; };
  o.sleepUntilMs = [&now](int64_t until) { now = std::max(now, until); };
  auto timeline = std::make_shared<FocusTimeline>(o);
  auto focus = [&](const char* role, bool secure, int64_t at) {
    FocusTimeline::Focus f;
    f.pid = kApp;
    f.target.pid = kApp;
    f.target.role = role;
    f.secure = secure;
    timeline->noteFocus(f, at);
  };
  auto c = make(100000, nullptr, timeline);
  focus("AXTextField", false, -100);
  // "u", Tab, "pw" typed at once; the password field's report comes after all of them.
  const std::vector<std::pair<const char*, bool>> keys = {{"u|char:u", false}, {"tab|char:\t", true},
                                                          {"p|char:p", false}, {"w|char:w", false}};
  uint64_t serial = 0;
  std::vector<RecordedEvent> events;
  for (const auto& [key, mover] : keys) {
    auto e = tap(EventKind::keyDown, 1000, key);
    e.input = InputStamp{static_cast<uint32_t>(10 + serial), serial + 1};
    timeline->noteInput(*e.input, mover, 10 + static_cast<int64_t>(serial));
    ++serial;
    events.push_back(std::move(e));
  }
  focus("AXSecureTextField", true, 30);
  // A process the timeline never heard of is read as before.
  auto elsewhere = tap(EventKind::keyDown, 1001, "z|char:z");
  elsewhere.target->pid = 501;
  elsewhere.input = InputStamp{40, 5};
  for (auto& e : events) c->handleTapEvent(e);
  c->handleTapEvent(elsewhere);
  c->drainAndFlush(false);
  const auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  auto user = nlohmann::json::parse(got[0]);
  EXPECT_EQ(user["keyboard"]["text"], "u\t") << got[0];
  EXPECT_EQ(user["keyboard"]["target"]["role"], "AXTextField") << got[0];
  auto secret = nlohmann::json::parse(got[1]);
  EXPECT_EQ(secret["keyboard"]["secureInput"], true) << got[1];
  EXPECT_FALSE(secret["keyboard"].contains("text")) << got[1];
  EXPECT_EQ(secret["keyboard"]["target"]["role"], "AXSecureTextField") << got[1];
  EXPECT_EQ(nlohmann::json::parse(got[2])["keyboard"]["text"], "z") << got[2];
}

// A typed character is plain only where its field told inserting it; a browser that tells
// nothing of its page has secure keys.
TEST_F(MacCaptureRecordingCoordinator, KeysArePlainOnlyWithTheirFieldsInsertion) {
  int64_t now = 0;
  FocusTimeline::Options o;
  o.nowMs = [&now] { return now; };
  o.sleepUntilMs = [&now](int64_t until) { now = std::max(now, until); };
  TextEvidence::Options eo;
  eo.nowMs = o.nowMs;
  eo.sleepUntilMs = o.sleepUntilMs;
  eo.waitMs = 50;
  for (const char* bundle : {"com.example.Editor", "chromium"}) {
    SCOPED_TRACE(bundle);
    SetUp();
    auto timeline = std::make_shared<FocusTimeline>(o);
    auto evidence = std::make_shared<TextEvidence>(eo);
    FocusTimeline::Focus f;
    f.pid = kApp;
    f.target.pid = kApp;
    f.target.role = "AXTextField";
    f.secure = false;
    evidence->noteFocus(kApp, "user", false, timeline->noteFocus(f, 5), 5);
    // "a" reaches the field and is told; the page moves the focus into its password by
    // itself, which tells nothing of "b".
    evidence->noteInserted(kApp, "user", false, true, "a", 20);
    auto c = make(100000, nullptr, timeline, evidence, std::string(bundle));
    uint64_t serial = 0;
    for (const char* key : {"a|char:a", "b|char:b"}) {
      auto e = tap(EventKind::keyDown, 1000, key);
      e.input = InputStamp{static_cast<uint32_t>(10 + serial), serial + 1};
      timeline->noteInput(*e.input, false, 10 + static_cast<int64_t>(serial));
      ++serial;
      c->handleTapEvent(e);
    }
    // A browser the timeline never heard of tells nothing: its keys are secure.
    auto elsewhere = tap(EventKind::keyDown, 1001, "z|char:z");
    elsewhere.target->pid = 501;
    c->handleTapEvent(elsewhere);
    c->drainAndFlush(false);
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(got[0])["keyboard"]["text"], "a") << got[0];
    EXPECT_EQ(nlohmann::json::parse(got[1])["keyboard"]["secureInput"], true) << got[1];
    const auto other = nlohmann::json::parse(got[2]);
    EXPECT_EQ(other["keyboard"].contains("text"), std::string(bundle) != "chromium") << got[2];
  }
}
