#include "MacCapture/browser_window_mapper.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <thread>

#include "platform/desktop/desktop_model.hpp"

using namespace rr;
namespace pd = platform::desktop;

namespace {

constexpr int64_t kLaunch = 1'700'000'000'000;

NativeWindow chrome(uint32_t id, pd::Rect bounds, int32_t pid = 42, bool onScreen = true) {
  NativeWindow w;
  w.pid = pid;
  w.windowID = id;
  w.app = EventApp{"com.google.Chrome", "Chrome"};
  w.bounds = bounds;
  w.scale = 2;
  w.launchDateMs = kLaunch;
  w.isOnScreen = onScreen;
  return w;
}

BrowserCaptureEvent page(int64_t windowId, pd::Rect bounds, int64_t at, std::string document = "doc-1") {
  BrowserCaptureEvent e;
  e.captureId = "cap";
  e.producerEpoch = "epoch-1";
  e.browserInstanceId = "inst";
  e.browserProduct = "Chrome";
  e.windowId = windowId;
  e.tabId = 7;
  e.documentId = std::move(document);
  e.timestampMs = at;
  e.activeTab = true;
  e.focusedWindow = true;
  e.visibility = "visible";
  e.windowBounds = BrowserWindowBounds{bounds.x, bounds.y, bounds.width, bounds.height};
  return e;
}

// A scripted desktop: the window list and launch dates tests change between calls.
struct Desk {
  std::optional<std::vector<NativeWindow>> windows = std::vector<NativeWindow>{};
  std::map<int32_t, int64_t> launches{{42, kLaunch}, {43, kLaunch}};
  int64_t now = 10'000;
  std::shared_ptr<BrowserWindowMapper> mapper(int64_t grace = 2000, int bindings = 128, int documents = 128) {
    return BrowserWindowMapper::make([this] { return windows; },
                                     [this](int32_t pid) -> std::optional<int64_t> {
                                       auto it = launches.find(pid);
                                       if (it == launches.end()) return std::nullopt;
                                       return it->second;
                                     },
                                     [this] { return now; }, grace, bindings, documents);
  }
};

std::string why(const MapperResolution& r) {
  return r.rejection ? std::string(rawValue(*r.rejection)) : "bound " + std::to_string(r.binding->windowID);
}

const pd::Rect kRect{100, 50, 800, 600};

}  // namespace

TEST(MacCaptureBrowserWindowMapper, LimitsAreClamped) {
  Desk d;
  auto low = d.mapper(-5, 0, 0), high = d.mapper(9000, 600, 1000);
  EXPECT_EQ(low->closeGraceMs(), 0);
  EXPECT_EQ(low->maxBindings(), 1);
  EXPECT_EQ(low->maxDocuments(), 1);
  EXPECT_EQ(high->closeGraceMs(), 5000);
  EXPECT_EQ(high->maxBindings(), 512);
  EXPECT_EQ(high->maxDocuments(), 256);
}

TEST(MacCaptureBrowserWindowMapper, EventsWithoutEvidenceAreRefused) {
  Desk d;
  d.windows->push_back(chrome(5, kRect));
  auto m = d.mapper();
  std::vector<std::pair<const char*, std::function<void(BrowserCaptureEvent&)>>> cases = {
      {"frame", [](auto& e) { e.frameId = 3; }},
      {"hidden", [](auto& e) { e.visibility = "hidden"; }},
      {"empty document", [](auto& e) { e.documentId = ""; }},
      {"long document", [](auto& e) { e.documentId = std::string(257, 'd'); }},
      {"future", [&](auto& e) { e.timestampMs = d.now + 5001; }},
      {"zero width", [](auto& e) { e.windowBounds->width = 0; }},
      {"no bounds", [](auto& e) { e.windowBounds.reset(); }},
      {"incognito", [](auto& e) { e.incognito = true; }},
      {"protocol", [](auto& e) { e.protocolVersion = 2; }},
  };
  for (auto& [name, spoil] : cases) {
    auto e = page(1, kRect, d.now);
    spoil(e);
    EXPECT_EQ(why(m->resolve(e)), "invalid_evidence") << name;
  }
  auto ok = page(1, kRect, d.now + 5000, std::string(256, 'd'));
  EXPECT_EQ(why(m->resolve(ok)), "bound 5");
}

TEST(MacCaptureBrowserWindowMapper, CandidatesProductsAndClaims) {
  Desk d;
  d.windows = {chrome(5, kRect), chrome(6, {101, 50, 800, 600}, 43)};
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "ambiguous_native_candidate");
  (*d.windows)[1].isOnScreen = false;
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "bound 5");

  d.windows = {chrome(5, {102, 50, 800, 600})};
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "bound 5");
  d.windows = {chrome(5, {102.5, 50, 800, 600})};
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "no_native_candidate");

  EXPECT_TRUE(BrowserWindowMapper::matches("Chrome", std::string("com.google.Chrome.canary")));
  EXPECT_FALSE(BrowserWindowMapper::matches("chrome", std::string("com.google.Chrome")));
  EXPECT_FALSE(BrowserWindowMapper::matches("Firefox", std::string("org.mozilla.firefox")));
  EXPECT_FALSE(BrowserWindowMapper::matches("Chrome", std::nullopt));
  EXPECT_TRUE(BrowserWindowMapper::matches("Edge", std::string("com.microsoft.edgemac.Dev")));
  EXPECT_TRUE(BrowserWindowMapper::matches("Chromium", std::string("chromium")));
  EXPECT_TRUE(BrowserWindowMapper::matches("Chrome", std::string("google-chrome")));
  EXPECT_FALSE(BrowserWindowMapper::matches("Chrome", std::string("chromium")));

  // A native window already bound to one browser window is not given to another.
  d.windows = {chrome(5, kRect)};
  auto m = d.mapper();
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now))), "bound 5");
  EXPECT_EQ(why(m->resolve(page(2, kRect, d.now))), "native_identity_claimed");

  // The source is pinned by the first binding, for every window.
  auto other = page(1, kRect, d.now);
  other.producerEpoch = "epoch-2";
  EXPECT_EQ(why(m->resolve(other)), "source_identity_changed");
  other = page(1, kRect, d.now);
  other.browserInstanceId = "inst-2";
  EXPECT_EQ(why(m->resolve(other)), "source_identity_changed");

  // Without a launch date the window is used once, without an entry or a pinned source.
  d.windows = {chrome(5, kRect)};
  d.windows->front().launchDateMs.reset();
  auto unpinned = d.mapper();
  EXPECT_EQ(why(unpinned->resolve(page(1, kRect, d.now))), "bound 5");
  EXPECT_EQ(why(unpinned->resolve(other)), "bound 5");

  d.windows = {chrome(5, kRect)};
  d.launches[42] = kLaunch + 1;
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "process_identity_changed");
  d.launches.erase(42);
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "process_identity_unverified");
  d.windows = std::nullopt;
  EXPECT_EQ(why(d.mapper()->resolve(page(1, kRect, d.now))), "native_snapshot_unavailable");
}

TEST(MacCaptureBrowserWindowMapper, BindingAndDocumentLimits) {
  Desk d;
  pd::Rect second{1000, 50, 800, 600};
  d.windows = {chrome(5, kRect), chrome(6, second, 43)};
  auto m = d.mapper(2000, 1, 2);
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now, "a"))), "bound 5");
  EXPECT_EQ(why(m->resolve(page(2, second, d.now))), "binding_limit");
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now, "b"))), "bound 5");
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now, "c"))), "document_limit");
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now, "a"))), "bound 5");
}

TEST(MacCaptureBrowserWindowMapper, ClosedWindowsKeepAShortTail) {
  Desk d;
  d.windows = {chrome(5, kRect)};
  auto m = d.mapper();
  const int64_t first = d.now;
  EXPECT_EQ(why(m->resolve(page(1, kRect, first))), "bound 5");
  d.now += 250;
  const int64_t closedAt = d.now;
  d.windows->clear();
  m->refresh();
  d.now += 1500;
  auto late = m->resolve(page(1, kRect, closedAt - 100));
  ASSERT_TRUE(late.binding) << why(late);
  EXPECT_FALSE(late.binding->coordinateSpaceVerified);
  EXPECT_EQ(why(m->resolve(page(1, kRect, closedAt + 1))), "closed_event_after_cutoff");
  EXPECT_EQ(why(m->resolve(page(1, kRect, first - 1))), "closed_event_after_cutoff");
  EXPECT_EQ(why(m->resolve(page(1, kRect, closedAt, "other"))), "unknown_closed_document");
  d.now = closedAt + 2001;
  EXPECT_EQ(why(m->resolve(page(1, kRect, closedAt))), "closed_tail_expired");

  // A closed window's number coming back means it is someone else's now.
  Desk r;
  r.windows = {chrome(5, kRect)};
  auto again = r.mapper();
  ASSERT_EQ(why(again->resolve(page(1, kRect, r.now))), "bound 5");
  r.windows->clear();
  again->refresh();
  r.windows = {chrome(5, kRect)};
  EXPECT_EQ(why(again->resolve(page(1, kRect, r.now))), "native_identity_reused");

  // Seen last too long ago when it goes missing: the tail is gone at once.
  Desk s;
  s.windows = {chrome(5, kRect)};
  auto slow = s.mapper();
  ASSERT_EQ(why(slow->resolve(page(1, kRect, s.now))), "bound 5");
  s.windows->clear();
  s.now += 2001;
  EXPECT_EQ(why(slow->resolve(page(1, kRect, s.now - 2001))), "closed_tail_expired");
}

TEST(MacCaptureBrowserWindowMapper, BoundIdentityIsCheckedOnEveryUpdate) {
  Desk d;
  d.windows = {chrome(5, kRect)};
  auto m = d.mapper();
  ASSERT_EQ(why(m->resolve(page(1, kRect, d.now))), "bound 5");
  d.launches.erase(42);  // the browser quit
  m->refresh();
  d.launches[42] = kLaunch;
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now))), "process_identity_unverified");  // for good

  Desk two;
  two.windows = {chrome(5, kRect)};
  auto dup = two.mapper();
  ASSERT_EQ(why(dup->resolve(page(1, kRect, two.now))), "bound 5");
  two.windows->push_back(chrome(5, {0, 0, 10, 10}));
  EXPECT_EQ(why(dup->resolve(page(1, kRect, two.now))), "native_identity_reused");

  Desk moved;
  moved.windows = {chrome(5, kRect)};
  auto follow = moved.mapper();
  ASSERT_EQ(why(follow->resolve(page(1, kRect, moved.now))), "bound 5");
  moved.windows->front().bounds = {300, 300, 800, 600};  // the bound window moved: still the same one
  EXPECT_EQ(why(follow->resolve(page(1, {300, 300, 800, 600}, moved.now))), "bound 5");
  moved.windows->front().app.bundleIdentifier = "com.google.Chrome.beta";
  EXPECT_EQ(why(follow->resolve(page(1, kRect, moved.now))), "native_identity_reused");
}

TEST(MacCaptureBrowserWindowMapper, PageAddressesAreTheBoundWindowsLatest) {
  constexpr int64_t kLatest = std::numeric_limits<int64_t>::max();
  auto at = [](int64_t windowId, pd::Rect bounds, int64_t t, const char* url) {
    auto e = page(windowId, bounds, t);
    e.url = url;
    return e;
  };
  const pd::Rect second{1000, 50, 800, 600};
  Desk d;
  d.windows = {chrome(5, kRect), chrome(6, second)};
  auto m = d.mapper();
  EXPECT_FALSE(m->hasPageAddress(42));
  ASSERT_EQ(why(m->resolve(at(1, kRect, d.now, "https://a.test/"))), "bound 5");
  EXPECT_TRUE(m->hasPageAddress(42));
  EXPECT_FALSE(m->hasPageAddress(43));
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), "https://a.test/");
  EXPECT_EQ(m->pageAddress(42, 6, kLatest), std::nullopt);  // only the window the events are bound to
  EXPECT_EQ(m->pageAddress(43, 5, kLatest), std::nullopt);
  ASSERT_EQ(why(m->resolve(at(2, second, d.now, "https://b.test/"))), "bound 6");
  ++d.now;
  ASSERT_EQ(why(m->resolve(at(1, kRect, d.now, "https://c.test/"))), "bound 5");  // a later event supersedes
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), "https://c.test/");
  EXPECT_EQ(m->pageAddress(42, 6, kLatest), "https://b.test/");
  // An event read late takes the address its window showed when it happened.
  EXPECT_EQ(m->pageAddress(42, 5, d.now - 1), "https://a.test/");
  EXPECT_EQ(m->pageAddress(42, 5, d.now - 1000), "https://a.test/");

  // The window's own address, read before the last event, leaves the event's; read after
  // it, it supersedes it until the next event.
  m->supersedePageAddress(42, 5, d.now - 1);
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), "https://c.test/");
  m->supersedePageAddress(42, 5, d.now);
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), std::nullopt);
  EXPECT_TRUE(m->hasPageAddress(42));  // window 6 still has one
  ASSERT_EQ(why(m->resolve(at(1, kRect, d.now, "https://d.test/"))), "bound 5");
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), "https://d.test/");

  // Refused events teach nothing: not even a bound window's address changes.
  auto foreign = at(1, kRect, d.now, "https://e.test/");
  foreign.producerEpoch = "epoch-2";
  EXPECT_EQ(why(m->resolve(foreign)), "source_identity_changed");
  auto sub = at(1, kRect, d.now, "https://e.test/");
  sub.frameId = 2;
  EXPECT_EQ(why(m->resolve(sub)), "invalid_evidence");
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), "https://d.test/");

  // A window that closes has no address any more, nor one whose process changed.
  d.windows = {chrome(6, second)};
  m->refresh();
  EXPECT_EQ(m->pageAddress(42, 5, kLatest), std::nullopt);
  EXPECT_EQ(m->pageAddress(42, 6, kLatest), "https://b.test/");
  d.launches[42] = kLaunch + 1;
  m->refresh();
  EXPECT_EQ(m->pageAddress(42, 6, kLatest), std::nullopt);
  EXPECT_FALSE(m->hasPageAddress(42));

  // A page past the document limit is not followed: the window's earlier address is not
  // current any more.
  Desk l;
  l.windows = {chrome(5, kRect)};
  auto limited = l.mapper(2000, 128, 1);
  ASSERT_EQ(why(limited->resolve(at(1, kRect, l.now, "https://a.test/"))), "bound 5");
  auto next = at(1, kRect, l.now, "https://b.test/");
  next.documentId = "doc-2";
  EXPECT_EQ(why(limited->resolve(next)), "document_limit");
  EXPECT_EQ(limited->pageAddress(42, 5, kLatest), std::nullopt);

  // A window bound without a verified process gives none; a stopped mapper none at all.
  Desk u;
  u.windows = {chrome(5, kRect)};
  u.windows->front().launchDateMs.reset();
  auto unverified = u.mapper();
  ASSERT_EQ(why(unverified->resolve(at(1, kRect, u.now, "https://a.test/"))), "bound 5");
  EXPECT_FALSE(unverified->hasPageAddress(42));
  EXPECT_EQ(unverified->pageAddress(42, 5, kLatest), std::nullopt);
  Desk s;
  s.windows = {chrome(5, kRect)};
  auto stopped = s.mapper();
  ASSERT_EQ(why(stopped->resolve(at(1, kRect, s.now, "https://a.test/"))), "bound 5");
  stopped->stop();
  EXPECT_FALSE(stopped->hasPageAddress(42));
  EXPECT_EQ(stopped->pageAddress(42, 5, kLatest), std::nullopt);
}

TEST(MacCaptureBrowserWindowMapper, CoordinateSpaceVerification) {
  NativeWindow w = chrome(5, kRect);
  auto e = page(1, kRect, 1);
  e.mouse = BrowserMouse{};
  e.mouse->coordinateSpace = "screen-css-px";
  e.mouse->screenX = 100;
  e.mouse->screenY = 50;
  e.mouse->devicePixelRatio = 2.005;
  EXPECT_TRUE(BrowserWindowMapper::coordinates(e, kRect, w));
  auto off = [&](auto spoil) {
    auto x = e;
    auto n = w;
    spoil(x, n);
    return BrowserWindowMapper::coordinates(x, kRect, n);
  };
  EXPECT_FALSE(off([](auto& x, auto&) { x.mouse->coordinateSpace = "client-css-px"; }));
  EXPECT_FALSE(off([](auto& x, auto& n) { x.mouse->devicePixelRatio = 2; n.scale = 1; }));
  EXPECT_FALSE(off([](auto& x, auto&) { x.mouse->screenX = 900; }));  // upper edge excluded
  EXPECT_FALSE(off([](auto&, auto& n) { n.scale.reset(); }));
  EXPECT_FALSE(off([](auto&, auto& n) { n.isOnScreen = false; }));
  EXPECT_FALSE(off([](auto& x, auto&) { x.mouse.reset(); }));
}

TEST(MacCaptureBrowserWindowMapper, StopRefusesEverythingAndTheTimerRefreshes) {
  Desk d;
  d.windows = {chrome(5, kRect)};
  std::atomic<int> reads{0};
  auto m = BrowserWindowMapper::make(
      [&] {
        ++reads;
        return d.windows;
      },
      [](int32_t) { return std::optional<int64_t>(kLaunch); }, [&] { return d.now; });
  m->start();
  for (int i = 0; i < 200 && reads < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(reads.load(), 2);  // at once, then every 250 ms
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now))), "bound 5");
  m->stop();
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now))), "stopped");
  m->start();
  EXPECT_EQ(why(m->resolve(page(1, kRect, d.now))), "stopped");
}

TEST(MacCaptureBrowserWindowMapper, SystemWindowsFromTheDesktop) {
  auto model = pd::DesktopModel::load(R"({"apps": [
      {"pid": 42, "bundleIdentifier": "com.google.Chrome", "name": "Chrome", "launchDate": 1700000000000},
      {"pid": 43, "bundleIdentifier": "gone", "terminated": true}],
    "serverWindows": [
      {"number": 5, "pid": 42, "layer": 0, "bounds": [10, 10, 100, 100]},
      {"number": 6, "pid": 42, "layer": 0, "bounds": [1900, 10, 100, 100], "onScreen": false},
      {"number": 7, "pid": 42, "layer": 25, "bounds": [0, 0, 10, 10]},
      {"number": 8, "pid": 43, "layer": 0, "bounds": [0, 0, 10, 10]},
      {"number": 9, "pid": 99, "layer": 0, "bounds": [0, 0, 10, 10]}]})");
  ASSERT_TRUE(model.ok()) << model.error();
  std::vector<DisplayInfo> displays = {{{0, 0, 1920, 1080}, 2}, {{1920, 0, 1280, 800}, 1}, {{0, 0, 0, 0}, 3}};
  auto list = BrowserWindowMapper::systemWindows(**model, **model, displays);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].windowID, 5u);
  EXPECT_EQ((*list)[0].scale, 2.0);
  EXPECT_EQ((*list)[0].launchDateMs, kLaunch);
  EXPECT_EQ((*list)[0].app.name, "Chrome");
  EXPECT_TRUE((*list)[0].isOnScreen);
  EXPECT_EQ((*list)[1].windowID, 6u);
  EXPECT_FALSE((*list)[1].scale);  // across two displays
  EXPECT_FALSE((*list)[1].isOnScreen);
  EXPECT_EQ(BrowserWindowMapper::systemLaunchDate(**model, 42), kLaunch);
  EXPECT_FALSE(BrowserWindowMapper::systemLaunchDate(**model, 43));
}
