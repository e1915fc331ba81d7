#include <gtest/gtest.h>

#include "RecordReplayCore/event_projector.hpp"

using namespace rr;
namespace proj = rr::EventProjector;

namespace {

RecordedEvent event(EventKind kind) {
  RecordedEvent e;
  e.id = *base::Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  e.timestampMs = 1704164645678;
  e.kind = kind;
  e.source = EventSource::eventTap;
  return e;
}

TargetIdentity button() {
  TargetIdentity t;
  t.pid = 7;
  t.role = "AXButton";
  t.title = "Save";
  t.identifier = "save";
  t.frame = Rect{1, 2, 3, 4};
  return t;
}

}  // namespace

TEST(EventProjector, DoubleClickIsWrittenAsClickWithCount) {
  for (auto [count, expected] : std::vector<std::pair<std::optional<int64_t>, int64_t>>{{std::nullopt, 2}, {1, 2}, {3, 3}}) {
    auto e = event(EventKind::mouseDoubleClick);
    e.clickCount = count;
    auto p = proj::project(e);
    EXPECT_EQ(p.kind, EventKind::mouseClick);
    EXPECT_EQ(p.mouse->clickCount, expected);
    EXPECT_EQ(proj::restore(p)->kind, EventKind::mouseClick);
  }
}

TEST(EventProjector, DragKeepsTheTargetInItsOrigin) {
  auto e = event(EventKind::mouseDrag);
  e.clickCount = 1;
  auto p = proj::project(e);
  ASSERT_TRUE(p.mouse);
  EXPECT_FALSE(p.mouse->target || p.mouse->clickCount || p.mouse->destination);
  EXPECT_EQ(p.mouse->origin, PersistedDragEndpoint{});

  e.target = button();
  e.dragDestination = DragEndpoint{button(), EventApp{"com.example", std::nullopt},
                                   EventWindow{"Bearer abcdefghij", "https://u:p@h.example/?token=1"}};
  p = proj::project(e);
  EXPECT_EQ(p.mouse->origin->target->role, "AXButton");
  EXPECT_EQ(p.mouse->destination->window->title, "Bearer [REDACTED_BEARER_TOKEN]");
  // The address is cleaned first, then redacted as text, whose assignment rule
  // catches the query marker too.
  EXPECT_EQ(p.mouse->destination->window->url, "https://h.example/?token=[REDACTED_SECRET]");
  auto r = proj::restore(p);
  EXPECT_EQ(r->target->title, "Save");
  EXPECT_FALSE(r->target->pid || r->target->frame);
  EXPECT_EQ(r->dragDestination->app->bundleIdentifier, "com.example");
}

TEST(EventProjector, SecureInputNeverWritesText) {
  auto e = event(EventKind::keyboardTextInput);
  e.value = "hunter2";
  e.secureInput = true;
  auto p = proj::project(e);
  EXPECT_FALSE(p.keyboard->text);
  EXPECT_EQ(p.keyboard->secureInput, true);
  auto r = proj::restore(p);
  EXPECT_FALSE(r->value);
  EXPECT_EQ(r->secureInput, true);

  e.secureInput = false;
  e.value = "pwd=abc";
  p = proj::project(e);
  EXPECT_EQ(p.keyboard->text, "pwd=[REDACTED_SECRET]");
  EXPECT_FALSE(p.keyboard->secureInput);
  EXPECT_FALSE(proj::restore(p)->secureInput);
}

TEST(EventProjector, SubmitShortcutDiagnosticSelection) {
  auto submit = event(EventKind::keyboardSubmit);
  submit.key = "password=\xE2\x86\xA9";  // not redacted: key equivalents are kept
  submit.value = "gone";
  submit.keyboardModifiers = std::vector<std::string>{"cmd"};
  auto p = proj::project(submit);
  EXPECT_EQ(p.keyboard->keyEquivalent, submit.key);
  EXPECT_FALSE(p.keyboard->text);

  auto diag = event(EventKind::debugError);
  diag.value = "token: abc";
  p = proj::project(diag);
  EXPECT_EQ(p.diagnostic, (PersistedDiagnostic{"unknown", "token: [REDACTED_SECRET]"}));
  auto r = proj::restore(p);
  EXPECT_EQ(r->key, "unknown");
  EXPECT_EQ(r->value, "token: [REDACTED_SECRET]");

  auto sel = event(EventKind::selectionChanged);
  sel.value = "4111 1111 1111 1111";
  sel.selectedItems = std::vector<std::string>{};
  sel.selectedRange = TextRange{1, 2};
  sel.target = button();
  p = proj::project(sel);
  EXPECT_EQ(p.selection->selectedText, "[REDACTED_CREDIT_CARD]");
  EXPECT_EQ(p.selection->selectedItems, std::vector<std::string>{});
  r = proj::restore(p);
  EXPECT_EQ(r->target->title, "Save");
  EXPECT_EQ(r->selectedRange, (TextRange{1, 2}));
}

TEST(EventProjector, CaptureOnlyFieldsAreDroppedAndSurfaceAlwaysSet) {
  auto e = event(EventKind::windowChanged);
  e.target = button();
  e.url = "https://a.example/";
  e.x = 1;
  e.y = 2;
  e.noise = false;
  e.app = EventApp{"com.google.Chrome", std::nullopt};
  e.ax = AXPayload{"fullTree", "AXButton password: x"};
  auto p = proj::project(e);
  EXPECT_FALSE(p.mouse || p.keyboard || p.selection || p.noise);
  EXPECT_EQ(p.surface, EventSurface::webExternal);
  EXPECT_EQ(p.ax->text, "AXButton password: [REDACTED_SECRET]");
  auto r = proj::restore(p);
  EXPECT_FALSE(r->target || r->url || r->x || r->y);
  EXPECT_EQ(r->source, EventSource::unknown);
  EXPECT_FALSE(r->noise);
  EXPECT_EQ(r->surface, EventSurface::webExternal);
}

TEST(EventProjector, TargetPrecedenceOnRestore) {
  PersistedEvent p;
  p.timestamp = "2024-01-02T03:04:05Z";
  PersistedMouse m;
  m.target = EventTarget{"AXLink", std::nullopt, std::nullopt, "mouse", std::nullopt};
  p.mouse = m;
  PersistedKeyboard k;
  k.target = EventTarget{"AXTextField", std::nullopt, std::nullopt, "keyboard", std::nullopt};
  p.keyboard = k;
  EXPECT_EQ(proj::restore(p)->target->title, "mouse");
  p.mouse.reset();
  EXPECT_EQ(proj::restore(p)->target->title, "keyboard");
}

TEST(EventProjector, BrowserEvidenceIsRedactedAndSecureValueDropped) {
  BrowserCaptureEvent c;
  c.kind = BrowserCaptureKind::input;
  c.url = "https://a.example/login?session=abc&x=1";
  c.title = "Bearer abcdefghij";
  c.input = BrowserInput{"plain", "hunter2", true, "password"};
  c.dom = BrowserDOMContext{"text", "api_key=xyz", false};
  auto e = event(EventKind::browserEvent);
  e.source = EventSource::browser;
  e.browser = BrowserEvidence(c, BrowserAssociation::unmatched);
  e.browser->reason = "Bad Reason";
  auto p = proj::project(e);
  EXPECT_FALSE(p.browser->input->value);
  EXPECT_TRUE(p.browser->input->secureInput);
  EXPECT_EQ(p.browser->url, "https://a.example/login?session=%5BREDACTED%5D&x=1");
  EXPECT_EQ(p.browser->title, "Bearer [REDACTED_BEARER_TOKEN]");
  EXPECT_EQ(p.browser->dom->text, "api_key=[REDACTED_SECRET]");
  EXPECT_EQ(p.browser->reason, "unspecified_gap");
  EXPECT_EQ(proj::restore(p)->source, EventSource::browser);
}

TEST(EventProjector, RedactURL) {
  EXPECT_EQ(proj::redactURL(std::string("https://alice:secret@h.example:8443/a/b?Code=123&state=xyz&token#frag")),
            "https://h.example:8443/a/b?Code=%5BREDACTED%5D&state=xyz&token=%5BREDACTED%5D#frag");
  EXPECT_EQ(proj::redactURL(std::string("not a url")), "not a url");
  EXPECT_EQ(proj::redactURL(std::nullopt), std::nullopt);
  EXPECT_EQ(proj::redactURL(std::string("https://h.example/p")), "https://h.example/p");
  EXPECT_EQ(proj::redactURL(std::string("https://h.example/p?")), "https://h.example/p?");
  EXPECT_EQ(proj::redactURL(std::string("https://h/?to%6Ben=1&q=a%20b")), "https://h/?to%6Ben=%5BREDACTED%5D&q=a%20b");
}

TEST(EventProjector, TimestampsAndTheirError) {
  EXPECT_EQ(proj::formatEventDate(1704164645678), "2024-01-02T03:04:05.678Z");
  EXPECT_EQ(proj::formatEventDate(-1), "1969-12-31T23:59:59.999Z");
  PersistedEvent p;
  p.timestamp = "2024-01-02T03:04:05Z";
  EXPECT_EQ(proj::restore(p)->timestampMs, 1704164645000);
  p.timestamp = "2024-01-02T03:04:05.678Z";
  EXPECT_EQ(proj::restore(p)->timestampMs, 1704164645678);
  p.timestamp = "2024-01-02T05:04:05.678+02:00";
  EXPECT_EQ(proj::restore(p)->timestampMs, 1704164645678);
  p.timestamp = "yesterday";
  auto r = proj::restore(p);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid event timestamp: yesterday");
  // Times far from the epoch neither overflow nor get lost.
  for (int64_t ms : {INT64_MIN, INT64_MAX, int64_t{-62167219200001}}) {
    auto e = event(EventKind::mouseUp);
    e.timestampMs = ms;
    EXPECT_EQ(proj::restore(proj::project(e))->timestampMs, ms);
  }
  EXPECT_EQ((EventProjectionError{EventProjectionError::Kind::invalidTimestamp, "x"}).description(),
            "invalid event timestamp: x");
}
