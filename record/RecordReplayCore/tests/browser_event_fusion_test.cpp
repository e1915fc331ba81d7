#include "RecordReplayCore/browser_event_fusion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "page_events.hpp"

namespace rr {
namespace {

constexpr int64_t kT = 1765962000000;  // page and native clock base

BrowserNativeBinding binding() {
  return BrowserNativeBinding{412, 9031, EventApp{"com.google.Chrome", "Chrome"}, true};
}

RecordedEvent nativeClick(int64_t at = kT, double x = 500, double y = 300) {
  auto e = newEvent(EventKind::mouseClick, EventSource::eventTap, at);
  TargetIdentity t;
  t.pid = 412;
  t.windowID = 9031;
  t.role = "AXGroup";
  t.subrole = "AXWebArea";
  t.title = "native title";
  t.axPath = std::vector<int64_t>{0, 2};
  t.webAreaURL = "https://example.com/app";
  t.frame = Rect{1, 2, 3, 4};
  e.target = t;
  e.app = EventApp{"com.google.Chrome", "Chrome"};
  e.x = x;
  e.y = y;
  e.mouseButton = "left";
  e.clickCount = 1;
  e.mouseModifiers = std::vector<std::string>{"shift", "cmd"};
  e.pointerOffset = PointerOffset{};
  return e;
}

int pageSerial = 0;
BrowserCaptureEvent pageClick(int64_t at = kT + 100, double x = 503, double y = 300) {
  ++pageSerial;
  BrowserCaptureEvent p = testing::pageEvent(BrowserCaptureKind::click, pageSerial, at);
  p.target = BrowserTarget{"button", "Save", "#save", "Name"};
  BrowserMouse m;
  m.button = "left";
  m.clickCount = 1;
  m.modifiers = std::vector<std::string>{"cmd", "shift", "cmd"};
  m.screenX = x;
  m.screenY = y;
  m.coordinateSpace = "screen-css-px";
  p.mouse = m;
  return p;
}

BrowserCaptureEvent gap(int64_t at = kT) {
  BrowserCaptureEvent p = pageClick(at);
  p.kind = BrowserCaptureKind::gap;
  p.reason = "queue_overflow";
  return p;
}

BrowserEventFusion configured() { return BrowserEventFusion(900, 256, 2'097'152, 180, 8.0); }

TEST(BrowserEventFusion, MatchingClicksFuseIntoTheNativeEvent) {
  auto fusion = configured();
  const RecordedEvent native = nativeClick();
  const BrowserCaptureEvent page = pageClick();
  EXPECT_TRUE(fusion.ingestNative(native, kT).empty());
  EXPECT_TRUE(fusion.ingestBrowser(page, binding(), kT + 100).empty());
  EXPECT_TRUE(fusion.flush(kT + 899, false).empty());
  auto out = fusion.flush(kT + 900, false);
  ASSERT_EQ(out.size(), 1u);
  const RecordedEvent& e = out[0];
  EXPECT_EQ(e.id, native.id);
  EXPECT_EQ(e.timestampMs, native.timestampMs);
  EXPECT_EQ(e.kind, EventKind::mouseClick);
  ASSERT_TRUE(e.browser);
  EXPECT_EQ(e.browser->association, BrowserAssociation::matchedSystem);
  EXPECT_EQ(e.browser->id, page.id);
  EXPECT_EQ(e.surface, EventSurface::webExternal);
  ASSERT_TRUE(e.target);
  EXPECT_EQ(e.target->role, "button");
  EXPECT_EQ(e.target->identifier, "#save");
  EXPECT_EQ(e.target->title, "Save");
  EXPECT_EQ(e.target->placeholder, "Name");
  EXPECT_EQ(e.target->subrole, std::nullopt);
  EXPECT_EQ(e.target->frame, std::nullopt);
  EXPECT_EQ(e.target->pid, 412);
  EXPECT_EQ(e.target->windowID, 9031u);
  EXPECT_EQ(e.target->axPath, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(e.target->webAreaURL, "https://example.com/app");
  EXPECT_EQ(e.pointerOffset, std::nullopt);
  EXPECT_EQ(e.window, (EventWindow{"App", "https://example.com/app"}));
  EXPECT_EQ(fusion.pendingCount(), 0u);
}

TEST(BrowserEventFusion, MergeKeepsNativeDetailsWithoutAPageRole) {
  RecordedEvent native = nativeClick();
  native.window = EventWindow{"Native window", ""};
  BrowserCaptureEvent page = pageClick();
  page.target = BrowserTarget{"", "ignored", "#x", std::nullopt};
  RecordedEvent merged = BrowserEventFusion::merge(native, page);
  EXPECT_EQ(merged.target, native.target);
  EXPECT_EQ(merged.pointerOffset, native.pointerOffset);
  EXPECT_EQ(merged.window, (EventWindow{"Native window", "https://example.com/app"}));
  native.target.reset();
  native.window = EventWindow{"Kept", "https://other/"};
  page.target.reset();
  merged = BrowserEventFusion::merge(native, page);
  EXPECT_EQ(merged.target, TargetIdentity{});
  EXPECT_EQ(merged.window, (EventWindow{"Kept", "https://other/"}));
}

TEST(BrowserEventFusion, MatchRuleConditions) {
  struct Case {
    const char* name;
    bool matches;
    void (*edit)(RecordedEvent&, BrowserCaptureEvent&, std::optional<BrowserNativeBinding>&);
  };
  using N = RecordedEvent;
  using P = BrowserCaptureEvent;
  using B = std::optional<BrowserNativeBinding>;
  const Case cases[] = {
      {"baseline", true, [](N&, P&, B&) {}},
      {"time exactly at the window", true, [](N& n, P& p, B&) { p.timestampMs = n.timestampMs - 180; }},
      {"time 1 ms over", false, [](N& n, P& p, B&) { p.timestampMs = n.timestampMs + 181; }},
      {"distance exactly the tolerance", true, [](N&, P& p, B&) { p.mouse->screenX = 500; p.mouse->screenY = 308; }},
      {"distance just over", false, [](N&, P& p, B&) { p.mouse->screenX = 500; p.mouse->screenY = 308.0001; }},
      {"context menu click", true, [](N& n, P&, B&) { n.kind = EventKind::mouseContextMenu; }},
      {"double click kind", false, [](N& n, P&, B&) { n.kind = EventKind::mouseDoubleClick; }},
      {"native from accessibility", false, [](N& n, P&, B&) { n.source = EventSource::accessibility; }},
      {"native already has evidence", false, [](N& n, P& p, B&) { n.browser = BrowserEvidence(p, BrowserAssociation::unmatched); }},
      {"page context kind", false, [](N&, P& p, B&) { p.kind = BrowserCaptureKind::context; }},
      {"subframe", false, [](N&, P& p, B&) { p.frameId = 3; }},
      {"untrusted", false, [](N&, P& p, B&) { p.isTrusted = false; }},
      {"empty instance", false, [](N&, P& p, B&) { p.browserInstanceId = ""; }},
      {"empty document", false, [](N&, P& p, B&) { p.documentId = ""; }},
      {"negative tab", false, [](N&, P& p, B&) { p.tabId = -1; }},
      {"window 0", true, [](N&, P& p, B&) { p.windowId = 0; }},
      {"inactive tab", false, [](N&, P& p, B&) { p.activeTab = false; }},
      {"unfocused window", false, [](N&, P& p, B&) { p.focusedWindow = false; }},
      {"hidden", false, [](N&, P& p, B&) { p.visibility = "hidden"; }},
      {"no binding", false, [](N&, P&, B& b) { b.reset(); }},
      {"coordinates unverified", false, [](N&, P&, B& b) { b->coordinateSpaceVerified = false; }},
      {"no native target", false, [](N& n, P&, B&) { n.target.reset(); }},
      {"other pid", false, [](N& n, P&, B&) { n.target->pid = 413; }},
      {"no window number", false, [](N& n, P&, B&) { n.target->windowID.reset(); }},
      {"other bundle", false, [](N& n, P&, B&) { n.app->bundleIdentifier = "org.mozilla.firefox"; }},
      {"native without application", false, [](N& n, P&, B&) { n.app.reset(); }},
      {"css-px space", false, [](N&, P& p, B&) { p.mouse->coordinateSpace = "client-css-px"; }},
      {"page without mouse", false, [](N&, P& p, B&) { p.mouse.reset(); }},
      {"page without button", false, [](N&, P& p, B&) { p.mouse->button.reset(); }},
      {"other button", false, [](N& n, P&, B&) { n.mouseButton = "right"; }},
      {"modifier sets differ", false, [](N& n, P&, B&) { n.mouseModifiers = std::vector<std::string>{"cmd"}; }},
      {"no modifiers either side", true, [](N& n, P& p, B&) { n.mouseModifiers.reset(); p.mouse->modifiers = std::vector<std::string>{}; }},
      {"NaN x", false, [](N& n, P&, B&) { n.x = std::nan(""); }},
      {"no screenY", false, [](N&, P& p, B&) { p.mouse->screenY.reset(); }},
      {"click counts 2 and 1", false, [](N& n, P&, B&) { n.clickCount = 2; }},
      {"page click count absent", true, [](N& n, P& p, B&) { n.clickCount = 2; p.mouse->clickCount.reset(); }},
      {"native click count 0", true, [](N& n, P& p, B&) { n.clickCount = 0; p.mouse->clickCount = 3; }},
      {"window URL differs", false, [](N& n, P&, B&) { n.window = EventWindow{"t", "https://example.com/other"}; }},
      {"window URL empty", true, [](N& n, P&, B&) { n.window = EventWindow{"t", ""}; }},
      {"window URL same", true, [](N& n, P&, B&) { n.window = EventWindow{std::nullopt, "https://example.com/app"}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedEvent native = nativeClick();
    BrowserCaptureEvent page = pageClick();
    std::optional<BrowserNativeBinding> bound = binding();
    c.edit(native, page, bound);
    EXPECT_EQ(BrowserEventFusion::matches(native, page, bound, 180, 8.0), c.matches);
  }
}

TEST(BrowserEventFusion, AmbiguousMatchesStayApartAndKeepTheirMarks) {
  auto fusion = configured();
  const RecordedEvent native = nativeClick();
  fusion.ingestNative(native, kT);
  fusion.ingestBrowser(pageClick(kT + 50), binding(), kT);
  fusion.ingestBrowser(pageClick(kT + 60), binding(), kT + 500);
  auto first = fusion.flush(kT + 900, false);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], native);  // unchanged
  EXPECT_EQ(first[1].kind, EventKind::browserEvent);
  EXPECT_EQ(first[1].browser->association, BrowserAssociation::unmatched);
  ASSERT_EQ(fusion.pendingCount(), 1u);
  // The remaining page click now has one partner, but its mark stays.
  const RecordedEvent second = nativeClick(kT + 70);
  EXPECT_TRUE(fusion.ingestNative(second, kT + 600).empty());
  auto rest = fusion.flush(kT + 600, true);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].kind, EventKind::browserEvent);
  EXPECT_EQ(rest[0].timestampMs, kT + 60);
  EXPECT_EQ(rest[1], second);
}

TEST(BrowserEventFusion, AReadyItemTakesItsUnreadyPartnerAlong) {
  auto fusion = configured();
  fusion.ingestNative(nativeClick(), kT);
  fusion.ingestBrowser(pageClick(), binding(), kT + 890);
  auto out = fusion.flush(kT + 900, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].browser->association, BrowserAssociation::matchedSystem);
  EXPECT_EQ(fusion.pendingCount(), 0u);
}

TEST(BrowserEventFusion, UnmatchablePageClicksComeOutAloneAfterTheDelay) {
  for (int variant = 0; variant < 3; ++variant) {
    auto fusion = configured();
    BrowserCaptureEvent page = pageClick();
    if (variant == 0) page.frameId = 1;
    if (variant == 1) page.isTrusted = false;
    if (variant == 2) page.visibility = "hidden";
    fusion.ingestNative(nativeClick(), kT);
    fusion.ingestBrowser(page, binding(), kT);
    auto out = fusion.flush(kT + 900, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].browser);
    const RecordedEvent& alone = out[1];
    EXPECT_EQ(alone.kind, EventKind::browserEvent);
    EXPECT_EQ(alone.source, EventSource::browser);
    EXPECT_EQ(alone.timestampMs, page.timestampMs);
    EXPECT_EQ(alone.surface, EventSurface::webExternal);
    EXPECT_EQ(alone.window, (EventWindow{"App", "https://example.com/app"}));
    EXPECT_EQ(alone.app, binding().app);
    TargetIdentity expected;
    expected.pid = 412;
    expected.windowID = 9031;
    EXPECT_EQ(alone.target, expected);
    EXPECT_EQ(alone.browser, BrowserEvidence(page, BrowserAssociation::unmatched));
    EXPECT_FALSE(alone.value || alone.key || alone.x || alone.capturedTarget || alone.noise);
  }
}

TEST(BrowserEventFusion, TextsCompareUnderCanonicalEquivalence) {
  // Modifiers and button written decomposed on one side still pair.
  auto fusion = configured();
  RecordedEvent native = nativeClick();
  native.mouseButton = "b\xC3\xA9ton";
  native.mouseModifiers = std::vector<std::string>{"\xC3\xA9", "shift"};
  BrowserCaptureEvent page = pageClick();
  page.mouse->button = "be\xCC\x81ton";
  page.mouse->modifiers = std::vector<std::string>{"shift", "e\xCC\x81"};
  fusion.ingestNative(native, kT);
  fusion.ingestBrowser(page, binding(), kT + 100);
  auto out = fusion.flush(kT, true);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].browser);

  // The same page event with its ids in another normal form was already seen.
  BrowserEventFusion seen(900, 256, 2'097'152, 180, 8.0);
  BrowserCaptureEvent a = gap(), b = gap();
  a.captureId = "caf\xC3\xA9";
  a.id = "\xC3\xA9v";
  b.captureId = "cafe\xCC\x81";
  b.id = "e\xCC\x81v";
  seen.ingestBrowser(a, std::nullopt, kT);
  seen.ingestBrowser(b, std::nullopt, kT);
  EXPECT_EQ(seen.pendingCount(), 1u);
}

TEST(BrowserEventFusion, DuplicatesAreDroppedUntilForgotten) {
  BrowserEventFusion fusion(900, 1'000'000, int64_t{1} << 40, 180, 8.0);
  const BrowserCaptureEvent first = gap();
  fusion.ingestBrowser(first, std::nullopt, kT);
  EXPECT_EQ(fusion.pendingCount(), 1u);
  // A second delivery only flushes, unforced, at its receive time.
  auto again = fusion.ingestBrowser(first, std::nullopt, kT + 900);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(fusion.pendingCount(), 0u);

  // Identifiers that hold the joining character are still told apart.
  BrowserCaptureEvent a = gap(), b = gap();
  a.captureId = "x|y";
  a.producerEpoch = "z";
  a.id = "w";
  b.captureId = "x";
  b.producerEpoch = "y|z";
  b.id = "w";
  fusion.ingestBrowser(a, std::nullopt, kT);
  fusion.ingestBrowser(b, std::nullopt, kT);
  EXPECT_EQ(fusion.pendingCount(), 2u);
  fusion.flush(kT, true);

  BrowserEventFusion fresh(900, 1'000'000, int64_t{1} << 40, 180, 8.0);
  fresh.ingestBrowser(first, std::nullopt, kT);
  for (int i = 0; i < 4095; ++i) {
    BrowserCaptureEvent e = gap();
    e.id = "newer-" + std::to_string(i);
    fresh.ingestBrowser(e, std::nullopt, kT);
    if (i % 200 == 0) fresh.flush(kT, true);  // seen keys outlive flushes
  }
  fresh.flush(kT, true);
  fresh.ingestBrowser(first, std::nullopt, kT);
  EXPECT_EQ(fresh.pendingCount(), 0u);  // 4095 newer keys: still remembered
  BrowserCaptureEvent last = gap();
  last.id = "newer-4095";
  fresh.ingestBrowser(last, std::nullopt, kT);
  fresh.flush(kT, true);
  fresh.ingestBrowser(first, std::nullopt, kT);
  EXPECT_EQ(fresh.pendingCount(), 1u);  // 4096 newer keys: forgotten, taken in again
}

TEST(BrowserEventFusion, PrivatePagesBecomeOneDiagnostic) {
  for (bool isGap : {false, true}) {
    auto fusion = configured();
    BrowserCaptureEvent page = isGap ? gap(kT + 5) : pageClick(kT + 5);
    page.incognito = true;
    EXPECT_TRUE(fusion.ingestBrowser(page, binding(), kT).empty());
    auto out = fusion.flush(kT, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::debugError);
    EXPECT_EQ(out[0].source, EventSource::browser);
    EXPECT_EQ(out[0].key, "browser_capture_private_page_excluded");
    EXPECT_EQ(out[0].value,
              "Browser capture evidence could not be associated; native recording continues.");
    EXPECT_EQ(out[0].timestampMs, kT + 5);
    EXPECT_EQ(out[0].app, binding().app);
    EXPECT_FALSE(out[0].browser || out[0].window || out[0].target || out[0].surface);
  }
  auto fusion = configured();
  BrowserCaptureEvent page = pageClick();
  page.incognito = true;
  fusion.ingestBrowser(page, std::nullopt, kT);
  EXPECT_EQ(fusion.flush(kT, true).at(0).app, std::nullopt);
}

TEST(BrowserEventFusion, UnboundPageEvents) {
  using B = std::optional<BrowserNativeBinding>;
  auto edited = [](void (*edit)(BrowserNativeBinding&)) {
    BrowserNativeBinding b = binding();
    edit(b);
    return B(b);
  };
  const B unbound[] = {
      std::nullopt,
      edited([](BrowserNativeBinding& b) { b.windowID = 0; }),
      edited([](BrowserNativeBinding& b) { b.pid = 0; }),
      edited([](BrowserNativeBinding& b) { b.pid = -4; }),
      edited([](BrowserNativeBinding& b) { b.app.bundleIdentifier.reset(); }),
      edited([](BrowserNativeBinding& b) { b.app.bundleIdentifier = ""; }),
  };
  for (const auto& b : unbound) {
    auto fusion = configured();
    fusion.ingestBrowser(pageClick(kT + 7), b, kT);
    auto out = fusion.flush(kT, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, "browser_capture_unbound");
    EXPECT_EQ(out[0].timestampMs, kT + 7);
    EXPECT_EQ(out[0].app, std::nullopt);
  }
  auto fusion = configured();
  fusion.ingestBrowser(gap(kT + 1), std::nullopt, kT);
  fusion.ingestBrowser(gap(kT + 2), unbound[1], kT);
  auto out = fusion.flush(kT, true);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, EventKind::browserEvent);
  EXPECT_FALSE(out[0].window || out[0].target || out[0].app);
  EXPECT_EQ(out[0].browser->reason, "queue_overflow");
  EXPECT_EQ(out[1].window, std::nullopt);
  EXPECT_EQ(out[1].target->windowID, 0u);
  EXPECT_EQ(out[1].app, binding().app);
}

TEST(BrowserEventFusion, OverflowReleasesEverythingWithTheDiagnosticLast) {
  auto fusion = configured();
  for (int i = 0; i < 256; ++i) {
    // Alternate kinds and falling times so release order differs from arrival order.
    if (i % 2) {
      EXPECT_TRUE(fusion.ingestNative(nativeClick(kT + 1000 - i), kT).empty());
    } else {
      EXPECT_TRUE(fusion.ingestBrowser(pageClick(kT + 1000 - i), binding(), kT).empty());
    }
  }
  auto out = fusion.ingestNative(nativeClick(kT - 5), kT + 1);
  ASSERT_EQ(out.size(), 258u);
  for (std::size_t i = 1; i + 1 < out.size(); ++i) {
    EXPECT_LE(out[i - 1].timestampMs, out[i].timestampMs);
    EXPECT_FALSE(out[i].browser && out[i].browser->association == BrowserAssociation::matchedSystem);
  }
  EXPECT_EQ(out.back().key, "browser_capture_fusion_overflow");
  EXPECT_EQ(out.back().timestampMs, kT + 1);
  EXPECT_EQ(fusion.pendingCount(), 0u);

  auto bytes = configured();
  RecordedEvent big = nativeClick();
  ASSERT_EQ(BrowserEventFusion::nativeCost(big), 1075);
  big.value = std::string(1'047'501, 'v');  // two of them weigh exactly 2 MiB
  EXPECT_TRUE(bytes.ingestNative(big, kT).empty());
  EXPECT_TRUE(bytes.ingestNative(big, kT).empty());
  auto over = bytes.ingestNative(nativeClick(), kT + 3);
  ASSERT_EQ(over.size(), 4u);
  EXPECT_EQ(over.back().key, "browser_capture_fusion_overflow");
}

TEST(BrowserEventFusion, ReleaseOrderWithinOneList) {
  auto fusion = configured();
  const RecordedEvent lateNative = nativeClick(kT + 500, 10, 10);
  fusion.ingestNative(lateNative, kT);
  BrowserCaptureEvent early = pageClick(kT + 100, 900, 900);  // matches nothing
  fusion.ingestBrowser(early, binding(), kT + 1);
  const RecordedEvent native = nativeClick(kT + 300);
  fusion.ingestNative(native, kT + 2);
  fusion.ingestBrowser(pageClick(kT + 250), binding(), kT + 3);
  EXPECT_TRUE(fusion.flush(kT, false).empty());
  auto out = fusion.flush(kT + 5000, false);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].timestampMs, kT + 100);
  EXPECT_EQ(out[1].id, native.id);
  EXPECT_TRUE(out[1].browser);
  EXPECT_EQ(out[2].id, lateNative.id);
  EXPECT_TRUE(configured().flush(kT, true).empty());

  // Equal times: the merged pair takes the smaller ordinal, its page click's.
  auto tie = configured();
  tie.ingestBrowser(pageClick(kT + 5), binding(), kT);
  RecordedEvent other = nativeClick(kT);
  other.target->pid = 99;
  tie.ingestNative(other, kT);
  tie.ingestNative(nativeClick(kT), kT);
  auto tied = tie.flush(kT, true);
  ASSERT_EQ(tied.size(), 2u);
  EXPECT_TRUE(tied[0].browser);
  EXPECT_EQ(tied[1].id, other.id);
}

TEST(BrowserEventFusion, StandAloneIdsKeepPageUUIDs) {
  auto fusion = configured();
  BrowserCaptureEvent withUuid = gap();
  withUuid.id = "6b1d2c3e-0000-4000-8000-00000000000a";
  BrowserCaptureEvent other = gap();
  other.id = "not-a-uuid";
  fusion.ingestBrowser(withUuid, std::nullopt, kT);
  fusion.ingestBrowser(other, std::nullopt, kT);
  auto out = fusion.flush(kT, true);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id.text(), "6B1D2C3E-0000-4000-8000-00000000000A");
  EXPECT_NE(out[1].id.text(), out[0].id.text());
}

TEST(BrowserEventFusion, LimitsAreClampedAndDiscardForgetsEverything) {
  BrowserEventFusion odd(-5, 0, 1, -1, std::nan(""));
  EXPECT_EQ(odd.maxDelayMs(), 0);
  EXPECT_EQ(odd.maxPendingEvents(), 1);
  EXPECT_EQ(odd.maxPendingBytes(), 1);
  EXPECT_EQ(odd.matchWindowMs(), 0);
  EXPECT_EQ(odd.coordinateTolerance(), 0.0);
  EXPECT_EQ(BrowserEventFusion(0, 5, 5, 0, -HUGE_VAL).coordinateTolerance(), 0.0);
  EXPECT_EQ(BrowserEventFusion(0, 5, 5, 0, 2.5).coordinateTolerance(), 2.5);

  auto fusion = configured();
  const BrowserCaptureEvent page = pageClick();
  fusion.ingestBrowser(page, binding(), kT);
  fusion.ingestNative(nativeClick(), kT);
  fusion.discard();
  EXPECT_EQ(fusion.pendingCount(), 0u);
  EXPECT_TRUE(fusion.flush(kT, true).empty());
  fusion.ingestBrowser(page, binding(), kT);  // no longer a duplicate
  EXPECT_EQ(fusion.pendingCount(), 1u);
  EXPECT_EQ(fusion.maxDelayMs(), 900);
}

TEST(BrowserEventFusion, ByteCosts) {
  RecordedEvent e;
  EXPECT_EQ(BrowserEventFusion::nativeCost(e), 1024);
  e.value = "abc";
  e.key = "ü";  // two bytes
  e.ax = AXPayload{"fullTree", "12345"};
  e.selectedItems = std::vector<std::string>{"a", "bb"};
  e.window = EventWindow{"t", "u"};
  e.app = EventApp{"b", "n"};
  TargetIdentity t;
  t.role = "r";
  t.identifier = "i";
  t.subrole = "s";
  t.title = "t";
  t.placeholder = "p";
  t.webAreaURL = "not counted";
  e.target = t;
  EXPECT_EQ(BrowserEventFusion::nativeCost(e), 1024 + 3 + 2 + 5 + 3 + 2 + 2 + 5);

  BrowserCaptureEvent p = pageClick();
  p.id = "id";
  p.title.reset();
  p.target.reset();
  const int64_t base = 1024 + 5 + 7 + 2 + 6 + 8 + 5 + 23 + 7;
  const int64_t mouse = 4 + 13 + 3 + 5 + 3;
  EXPECT_EQ(BrowserEventFusion::browserCost(p), base + mouse);
}

}  // namespace
}  // namespace rr
