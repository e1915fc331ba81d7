#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RecordReplayCore/recorded_event.hpp"
#include "base/json_read.hpp"

using namespace rr;

namespace {

std::string encode(const base::json::Value& v) {
  auto r = base::json::write(v);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : std::string();
}

template <typename T>
base::Result<T> decode(std::string_view text) {
  auto doc = base::json::parse(text);
  if (!doc) return doc.failure();
  return fromJson<T>(*doc);
}

const char* kId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

}  // namespace

TEST(EventVocabulary, RawStringsAreExactAndRoundTrip) {
  const char* raws[] = {"mouse.click", "mouse.context_menu", "mouse.drag", "mouse.double_click",
                        "keyboard.text_input", "keyboard.submit", "keyboard.shortcut", "selection.changed",
                        "window.changed", "session.started", "session.ended", "debug.error", "browser.event",
                        "keyDown", "keyUp", "navigate", "mouseUp"};
  for (size_t i = 0; i < kAllEventKinds.size(); ++i) {
    EXPECT_EQ(rawValue(kAllEventKinds[i]), raws[i]);
    EXPECT_EQ(eventKindFromRaw(raws[i]), kAllEventKinds[i]);
  }
  for (const char* bad : {"", "mouse.up", "key.down", "Mouse.click", " mouse.click", "mouse_click", "keydown"})
    EXPECT_FALSE(eventKindFromRaw(bad)) << bad;
  EXPECT_EQ(eventSourceFromRaw("eventTap"), EventSource::eventTap);
  for (const char* bad : {"EventTap", "event_tap", ""}) EXPECT_FALSE(eventSourceFromRaw(bad)) << bad;
  EXPECT_FALSE(decode<EventKind>("\"mouse.up\"").ok());
  EXPECT_FALSE(decode<EventKind>("3").ok());
}

TEST(EventVocabulary, ContextValuesEncodePresentKeysAndDecodeNullAsAbsent) {
  EXPECT_EQ(encode(toJson(EventApp{"com.example", std::nullopt})), R"({"bundleIdentifier":"com.example"})");
  EXPECT_EQ(encode(toJson(EventApp{})), "{}");
  EXPECT_EQ(encode(toJson(EventWindow{"", "https://a.example/"})), R"({"title":"","url":"https:\/\/a.example\/"})");
  EXPECT_EQ(encode(toJson(TextRange{0, 0})), R"({"location":0,"length":0})");
  EXPECT_EQ(encode(toJson(AXPayload{"fullTree", ""})), R"({"mode":"fullTree","text":""})");

  auto app = decode<EventApp>(R"({"bundleIdentifier":null,"extra":1})");
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(*app, EventApp{});
  EXPECT_FALSE(decode<EventApp>(R"({"name":5})").ok());
  EXPECT_FALSE(decode<TextRange>(R"({"location":1})").ok());
  EXPECT_FALSE(decode<TextRange>(R"({"location":1,"length":2.5})").ok());
  EXPECT_EQ(*decode<AXPayload>(R"({"mode":"diffFromPrevious","text":""})"), (AXPayload{"diffFromPrevious", ""}));
  EXPECT_FALSE(decode<AXPayload>(R"({"mode":"fullTree"})").ok());

  // Text equality is canonical equivalence.
  EXPECT_EQ((EventWindow{"Caf\xC3\xA9", std::nullopt}), (EventWindow{"Cafe\xCC\x81", std::nullopt}));
  EXPECT_NE((EventWindow{"", std::nullopt}), (EventWindow{std::nullopt, std::nullopt}));
}

TEST(EventSurface, ClassifiesByBundleAndPageAddress) {
  using surface::classify;
  const std::optional<EventWindow> https = EventWindow{std::nullopt, "https://app.example/x"};
  auto app = [](const char* id) { return std::optional<EventApp>(EventApp{id, std::nullopt}); };
  EXPECT_EQ(classify(std::nullopt, https), EventSurface::native);
  EXPECT_EQ(classify(EventApp{}, https), EventSurface::native);
  EXPECT_EQ(classify(app("com.google.Chrome"), std::nullopt), EventSurface::webExternal);
  EXPECT_EQ(classify(app("com.google.Chrome"), EventWindow{std::nullopt, "not a url"}), EventSurface::webExternal);
  EXPECT_EQ(classify(app("com.google.chrome.for.testing"), std::nullopt), EventSurface::webExternal);
  EXPECT_EQ(classify(app("com.google.chrome"), https), EventSurface::native);
  EXPECT_EQ(classify(app("com.tarnwell.vexachat"), https), EventSurface::webInapp);
  EXPECT_EQ(classify(app("com.tarnwell.vexachat.beta"), EventWindow{std::nullopt, "HTTP://h:1/"}), EventSurface::webInapp);
  for (const char* url : {"file:///tmp/a", "about:blank", "https://", "http:///path", " https://a.example/", "https://a b/"})
    EXPECT_EQ(classify(app("com.tarnwell.vexachat"), EventWindow{std::nullopt, url}), EventSurface::native) << url;
  EXPECT_EQ(classify(app("com.tarnwell.vexachat"), EventWindow{}), EventSurface::native);
  EXPECT_EQ(classify(app("com.tarnwell.vexachat"), std::nullopt), EventSurface::native);
  EXPECT_EQ(surface::externalBrowserBundleIDs().size(), 46u);
  EXPECT_EQ(classify(app("chromium"), std::nullopt), EventSurface::webExternal);
  EXPECT_EQ(classify(app("firefox_firefox"), std::nullopt), EventSurface::webExternal);
  EXPECT_FALSE(surface::isVexaWork(std::nullopt));
  EXPECT_FALSE(surface::isVexaWork(std::string()));
  EXPECT_TRUE(surface::isVexaWork(std::string(surface::vexaWorkBundleID)));

  EXPECT_EQ(*decode<EventSurface>("\"web-external\""), EventSurface::webExternal);
  EXPECT_FALSE(decode<EventSurface>("\"WEB-INAPP\"").ok());
  EXPECT_FALSE(decode<EventSurface>("\"web\"").ok());
}

TEST(TargetIdentity, FingerprintForms) {
  TargetIdentity tree;
  tree.pid = 412;
  tree.windowID = 9031;
  tree.axPath = std::vector<int64_t>{0, 3, 1};
  tree.identifier = "ignored";
  EXPECT_EQ(tree.fingerprint(), "ax:412:9031:0.3.1");
  tree.axPath = std::vector<int64_t>{};
  EXPECT_EQ(tree.fingerprint(), "ax:412:9031:");

  TargetIdentity id;
  id.pid = 412;
  id.axPath = std::vector<int64_t>{1};
  id.identifier = "save-button";
  EXPECT_EQ(id.fingerprint(), "id:save-button");
  id.identifier = " ";
  EXPECT_EQ(id.fingerprint(), "id: ");

  TargetIdentity semantic;
  semantic.identifier = "";
  semantic.role = "AXButton";
  semantic.title = "\xC2\xA0 Save\n";
  EXPECT_EQ(semantic.fingerprint(), "semantic:AXButton|Save");
  semantic.subrole = "a|b";
  EXPECT_EQ(semantic.fingerprint(), "semantic:AXButton|a|b|Save");

  TargetIdentity none;
  none.role = "  ";
  none.placeholder = "p";
  none.webAreaURL = "https://a.example/";
  none.frame = Rect{1, 2, 3, 4};
  EXPECT_FALSE(none.fingerprint());

  TargetIdentity a = semantic, b = semantic;
  b.frame = Rect{0, 0, 1, 1};
  EXPECT_NE(a, b);
  EXPECT_EQ(a.fingerprint(), b.fingerprint());
}

TEST(TargetIdentity, JsonFormAndRangeChecks) {
  TargetIdentity frameOnly;
  frameOnly.frame = Rect{1.5, -2, 300, 40};
  std::string text = encode(toJson(frameOnly));
  EXPECT_EQ(text, R"({"frame":[[1.5,-2],[300,40]]})");
  EXPECT_EQ(*decode<TargetIdentity>(text), frameOnly);
  EXPECT_EQ(encode(toJson(TargetIdentity{})), "{}");

  EXPECT_TRUE(decode<TargetIdentity>(R"({"pid":-2147483648,"windowID":4294967295,"axPath":[0,-1]})").ok());
  for (const char* bad : {R"({"pid":2147483648})", R"({"windowID":-1})", R"({"windowID":4294967296})",
                          R"({"axPath":[1.5]})", R"({"frame":[[1,2]]})", R"({"frame":[[1,2],[3,"4"]]})",
                          R"({"frame":[1,2,3,4]})", R"({"title":1})"})
    EXPECT_FALSE(decode<TargetIdentity>(bad).ok()) << bad;
}

TEST(TargetIdentity, PersistedKeepsOnlyDescriptiveTexts) {
  TargetIdentity t;
  t.pid = 1;
  t.role = "AXButton";
  t.title = "";
  t.placeholder = "";
  t.identifier = "";
  auto p = t.persisted();
  ASSERT_TRUE(p);
  EXPECT_EQ(encode(toJson(*p)), R"({"role":"AXButton","identifier":""})");
  t.role = "";
  t.title = "Save";
  EXPECT_FALSE(t.persisted());
}

TEST(PointerOffset, OnlyOpaqueTargetsAskForTheWindow) {
  int calls = 0;
  auto window = [&]() -> std::optional<Rect> {
    ++calls;
    return Rect{100, 100, 800, 600};
  };
  TargetIdentity button;
  button.role = "AXButton";
  button.frame = Rect{0, 0, 10, 10};
  EXPECT_FALSE(PointerOffset::make({5, 5}, button, window));
  EXPECT_EQ(calls, 0);

  auto o = PointerOffset::make({150.4, 129.5}, std::nullopt, window);
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (PointerOffset{50, 30, 800, 600, PointerOffset::Anchor::window, std::nullopt}));
  EXPECT_EQ(calls, 1);

  TargetIdentity group;
  group.role = "AXGroup";
  group.title = "   ";
  EXPECT_TRUE(PointerOffset::isOpaque(group));
  group.title = "Save";
  EXPECT_FALSE(PointerOffset::isOpaque(group));
  EXPECT_FALSE(PointerOffset::make({150, 150}, group, window));

  TargetIdentity noRole;
  noRole.frame = Rect{0, 0, 10, 10};
  EXPECT_EQ(PointerOffset::make({150, 150}, noRole, window)->relativeTo, PointerOffset::Anchor::window);

  TargetIdentity web;
  web.role = "AXWebArea";
  web.frame = Rect{0, 0, 400, 300};
  auto inWeb = PointerOffset::make({10, 10}, web, [] { return std::optional<Rect>(Rect{-10, -20, 1000, 800}); });
  ASSERT_TRUE(inWeb);
  EXPECT_EQ(*inWeb, (PointerOffset{10, 10, 400, 300, PointerOffset::Anchor::target,
                                   PointerOffset::WindowPoint{20, 30, 1000, 800}}));
  // Outside the target: the window offset, without a window point.
  auto outside = PointerOffset::make({900, 700}, web, [] { return std::optional<Rect>(Rect{-10, -20, 1000, 800}); });
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->relativeTo, PointerOffset::Anchor::window);
  EXPECT_FALSE(outside->window);

  EXPECT_FALSE(PointerOffset::make({NAN, 1}, std::nullopt, window));
  EXPECT_FALSE(PointerOffset::make({1, INFINITY}, std::nullopt, window));
}

TEST(PointerOffset, EdgesRoundingAndHugeValues) {
  using A = PointerOffset::Anchor;
  const Rect r{10, 10, 100.4, 50};
  EXPECT_EQ(PointerOffset::relative({9, 20}, r, A::target)->x, 0);              // left edge - 1
  EXPECT_FALSE(PointerOffset::relative({10 + 100.4 + 1, 20}, r, A::target));   // right edge + 1
  EXPECT_EQ(PointerOffset::relative({10 + 100.4 + 0.6, 20}, r, A::target)->x, 100);
  EXPECT_FALSE(PointerOffset::relative({5, 5}, Rect{0, 0, 0.6, 10}, A::target));
  EXPECT_FALSE(PointerOffset::relative({5, 5}, Rect{0, 0, NAN, 10}, A::target));
  EXPECT_EQ(PointerOffset::relative({2.5, 0}, Rect{0, 0, 10, 10}, A::target)->x, 3);
  EXPECT_EQ(PointerOffset::relative({-0.5, 0}, Rect{0, 0, 10, 10}, A::target)->x, 0);
  // A negative size is put in standard form first.
  EXPECT_EQ(*PointerOffset::relative({5, 5}, Rect{10, 10, -10, -10}, A::window),
            (PointerOffset{5, 5, 10, 10, A::window, std::nullopt}));
  // Beyond the int64 range: no offset, and no undefined conversion.
  EXPECT_FALSE(PointerOffset::relative({0, 0}, Rect{0, 0, 1e19, 10}, A::target));
  EXPECT_FALSE(PointerOffset::relative({1e300, 0}, Rect{0, 0, 1e300, 10}, A::target));
  EXPECT_FALSE(PointerOffset::relative({0, 0}, Rect{0, 0, INFINITY, 10}, A::target));
}

TEST(PointerOffset, JsonForm) {
  auto o = decode<PointerOffset>(R"({"x":1,"y":2,"width":3,"height":4,"relativeTo":"window","window":null})");
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(*o, (PointerOffset{1, 2, 3, 4, PointerOffset::Anchor::window, std::nullopt}));
  EXPECT_FALSE(decode<PointerOffset>(R"({"x":1,"y":2,"width":3,"height":4,"relativeTo":"element"})").ok());
  EXPECT_FALSE(decode<PointerOffset>(R"({"x":1.5,"y":2,"width":3,"height":4,"relativeTo":"target"})").ok());
  EXPECT_FALSE(decode<PointerOffset>(R"({"x":1,"y":2,"width":3,"height":4,"relativeTo":"target","window":{"x":1}})").ok());
  PointerOffset w{1, 2, 3, 4, PointerOffset::Anchor::target, PointerOffset::WindowPoint{5, 6, 7, 8}};
  EXPECT_EQ(encode(toJson(w)),
            R"({"x":1,"y":2,"width":3,"height":4,"relativeTo":"target","window":{"x":5,"y":6,"width":7,"height":8}})");
}

TEST(RecordedEvent, MinimalPlainFormHasFiveKeys) {
  const std::string minimal = std::string(R"({"id":")") + kId + R"(","timestampMs":1,"kind":"mouseUp","source":"eventTap","noise":false})";
  auto e = decodePlainEvent(minimal);
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_FALSE(e->target || e->app || e->window || e->value || e->x || e->surface || e->browser || e->capturedTarget);
  EXPECT_EQ(*encodePlainEvent(*e), minimal);

  std::string lower = minimal;
  lower.replace(7, 36, "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  EXPECT_EQ(*encodePlainEvent(*decodePlainEvent(lower)), minimal);
}

TEST(RecordedEvent, PlainDecodingFailures) {
  const std::string head = std::string(R"({"id":")") + kId + R"(","timestampMs":1,)";
  struct Case { std::string text; bool ok; };
  const Case cases[] = {
      {head + R"("kind":"mouseUp","source":"eventTap"})", false},                       // no noise
      {head + R"("kind":"mouseUp","noise":false})", false},                             // no source
      {head + R"("kind":"mouse.up","source":"eventTap","noise":false})", false},        // dotted mouseUp
      {head + R"("kind":"mouseUp","source":"eventTap","noise":false,"x":null})", true},
      {head + R"("kind":"mouseUp","source":"eventTap","noise":false,"x":"1"})", false},
      {head + R"("kind":"mouseUp","source":"eventTap","noise":false,"clickCount":1.5})", false},
      {head + R"("kind":"mouseUp","source":"eventTap","noise":false,"target":{"pid":"1"}})", false},
      {head + R"("kind":"mouseUp","source":"eventTap","noise":false,"future":{"a":1}})", true},
      {R"({"id":"nope","timestampMs":1,"kind":"mouseUp","source":"eventTap","noise":false})", false},
      {std::string(R"({"id":")") + kId + R"(","timestampMs":1e19,"kind":"mouseUp","source":"eventTap","noise":false})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodePlainEvent(c.text).ok(), c.ok) << c.text;
}

TEST(RecordedEvent, FullEqualityAndEmptyLists) {
  RecordedEvent a;
  a.id = *base::Uuid::parse(kId);
  a.kind = EventKind::mouseClick;
  a.source = EventSource::eventTap;
  a.mouseModifiers = std::vector<std::string>{};
  RecordedEvent b = a;
  EXPECT_EQ(a, b);
  b.noise = true;
  EXPECT_NE(a, b);
  b = a;
  b.capturedTarget = TargetIdentity{};
  EXPECT_NE(a, b);
  b = a;
  b.mouseModifiers.reset();
  EXPECT_NE(a, b);
  b = a;
  b.value = "e\xCC\x81";
  a.value = "\xC3\xA9";
  EXPECT_EQ(a, b);

  RecordedEvent nan = a;
  nan.x = std::nan("");
  nan.y = 1;
  EXPECT_NE(nan, nan);

  auto text = encodePlainEvent(a);
  EXPECT_NE(text->find(R"("mouseModifiers":[])"), std::string::npos);
  EXPECT_EQ(decodePlainEvent(*text)->mouseModifiers, std::vector<std::string>{});

  DragEndpoint d;
  d.window = EventWindow{"T", std::nullopt};
  EXPECT_EQ(encode(toJson(d)), R"({"window":{"title":"T"}})");
}
