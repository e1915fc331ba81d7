#include <gtest/gtest.h>

#include "RecordReplayCore/browser_evidence.hpp"
#include "base/json_read.hpp"

using namespace rr;

namespace {

// A complete click event; tests edit it as JSON.
base::json::Json clickJson() {
  return base::json::Json::parse(R"({
    "protocolVersion":1,"captureId":"cap-1","producerEpoch":"ep-1","id":"ev-1","sequence":7,
    "timestampMs":1704164645678,"receivedAtMs":1704164645700,"kind":"click",
    "browserInstanceId":"inst","browserProduct":"chromium","windowId":3,"tabId":4,"frameId":0,
    "documentId":"doc","url":"https://a.example/p","title":"Page","activeTab":true,"focusedWindow":true,
    "visibility":"visible","isTrusted":true,"incognito":false,
    "windowBounds":{"left":0,"top":25,"width":1280,"height":775},
    "target":{"role":"button","name":"Save"},
    "mouse":{"button":"left","clickCount":1,"modifiers":["shift"],"clientX":10.5,"clientY":20,
             "screenX":110.5,"screenY":145,"coordinateSpace":"screen-css-px","viewportWidth":1280,
             "viewportHeight":700,"devicePixelRatio":2},
    "future":{"anything":[1,2]}
  })");
}

base::Result<BrowserCaptureEvent> decodeJson(const base::json::Json& j) { return fromJson<BrowserCaptureEvent>(j); }

}  // namespace

TEST(BrowserCaptureEvent, DecodesEveryFieldAndEncodesBack) {
  auto e = decodeJson(clickJson());
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->receivedAt(), 1704164645700);
  EXPECT_EQ(e->mouse->modifiers, std::vector<std::string>{"shift"});
  EXPECT_EQ(e->windowBounds->top, 25);
  auto text = base::json::write(toJson(*e));
  ASSERT_TRUE(text.ok());
  auto again = decodeBrowserCaptureEvent(*text);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *e);
  EXPECT_EQ(text->find("future"), std::string::npos);

  for (auto kind : {"click", "input", "key", "navigation", "scroll", "context", "gap"}) {
    auto j = clickJson();
    j["kind"] = kind;
    auto k = decodeJson(j);
    ASSERT_TRUE(k.ok()) << kind;
    EXPECT_EQ(rawValue(k->kind), kind);
  }
}

TEST(BrowserCaptureEvent, StrictRequiredKeysAndTypes) {
  struct Edit { const char* what; std::function<void(base::json::Json&)> edit; bool ok; };
  const Edit edits[] = {
      {"no receivedAtMs", [](auto& j) { j.erase("receivedAtMs"); }, false},
      {"no visibility", [](auto& j) { j.erase("visibility"); }, false},
      {"null url", [](auto& j) { j["url"] = nullptr; }, false},
      {"null title", [](auto& j) { j["title"] = nullptr; }, true},
      {"Click", [](auto& j) { j["kind"] = "Click"; }, false},
      {"unknown kind", [](auto& j) { j["kind"] = "hover"; }, false},
      {"fractional sequence", [](auto& j) { j["sequence"] = 1.5; }, false},
      {"negative sequence", [](auto& j) { j["sequence"] = -3; }, true},
      {"numeric activeTab", [](auto& j) { j["activeTab"] = 1; }, false},
      {"empty target", [](auto& j) { j["target"] = base::json::Json::object(); }, true},
      {"scroll without y", [](auto& j) { j["scroll"] = {{"x", 1}}; }, false},
      {"modifier number", [](auto& j) { j["mouse"]["modifiers"] = {1}; }, false},
      {"input without secureInput", [](auto& j) { j["input"] = {{"valueMode", "plain"}}; }, false},
      {"tabId beyond int64", [](auto& j) { j["tabId"] = 9223372036854775808ull; }, false},
      {"protocol 9", [](auto& j) { j["protocolVersion"] = 9; }, true},
  };
  for (const auto& e : edits) {
    auto j = clickJson();
    e.edit(j);
    EXPECT_EQ(decodeJson(j).ok(), e.ok) << e.what;
  }
  auto bare = clickJson();
  for (auto k : {"title", "windowBounds", "target", "mouse", "future"}) bare.erase(k);
  auto minimal = decodeJson(bare);
  ASSERT_TRUE(minimal.ok());
  EXPECT_FALSE(minimal->title || minimal->target || minimal->mouse || minimal->input || minimal->reason);
}

// A scroll offset too large to be finite would make every later write of the
// session fail; such a page event must not decode.
TEST(BrowserCaptureEvent, NonFiniteNumbersAreRefusedOnDecode) {
  std::string text = base::json::write(toJson(*decodeJson(clickJson()))).value();
  text.insert(text.size() - 1, R"(,"scroll":{"x":0,"y":1e400})");
  auto e = decodeBrowserCaptureEvent(text);
  EXPECT_FALSE(e.ok());
  std::string negative = text;
  negative.replace(negative.find("1e400"), 5, "-1e999");
  EXPECT_FALSE(decodeBrowserCaptureEvent(negative).ok());
  std::string finite = text;
  finite.replace(finite.find("1e400"), 5, "1e300");
  EXPECT_TRUE(decodeBrowserCaptureEvent(finite).ok());
}

TEST(BrowserCaptureEvent, ConstructionDefaultsAndEquality) {
  BrowserCaptureEvent e;
  e.timestampMs = 42;
  EXPECT_EQ(e.receivedAt(), 42);
  auto text = base::json::write(toJson(e)).value();
  EXPECT_NE(text.find(R"("timestampMs":42,"receivedAtMs":42)"), std::string::npos);

  BrowserInput input{"plain", std::nullopt, false, "text"};
  EXPECT_EQ(base::json::write(toJson(input)).value(), R"({"valueMode":"plain","secureInput":false,"inputType":"text"})");

  auto a = *decodeJson(clickJson());
  auto b = a;
  b.mouse->modifiers = std::vector<std::string>{"shift", "cmd"};
  a.mouse->modifiers = std::vector<std::string>{"cmd", "shift"};
  EXPECT_NE(a, b);
}

TEST(BrowserEvidence, KeepsThePageSideSubset) {
  auto click = *decodeJson(clickJson());
  click.reason = "should_go";
  BrowserEvidence ev(click, BrowserAssociation::matchedSystem);
  EXPECT_EQ(ev.url, "https://a.example/p");
  EXPECT_FALSE(ev.reason);
  ASSERT_TRUE(ev.mouse);
  EXPECT_EQ(*ev.mouse, (BrowserMouseEvidence{"left", 1, std::vector<std::string>{"shift"}}));

  click.url = "";
  click.mouse = BrowserMouse{};
  click.mouse->screenX = 5;
  BrowserEvidence coordsOnly(click, BrowserAssociation::unmatched);
  auto text = base::json::write(toJson(coordsOnly)).value();
  EXPECT_NE(text.find(R"("url":"")"), std::string::npos);
  EXPECT_NE(text.find(R"("mouse":{})"), std::string::npos);
  EXPECT_NE(text.find(R"("association":"unmatched")"), std::string::npos);
  click.mouse.reset();
  EXPECT_EQ(base::json::write(toJson(BrowserEvidence(click, BrowserAssociation::unmatched))).value().find("\"mouse\""),
            std::string::npos);
}

TEST(BrowserEvidence, GapKeepsOnlyASanitisedReason) {
  auto gap = *decodeJson(clickJson());
  gap.kind = BrowserCaptureKind::gap;
  gap.reason = "queue_overflow_2";
  BrowserEvidence ev(gap, BrowserAssociation::unmatched);
  EXPECT_EQ(ev.reason, "queue_overflow_2");
  EXPECT_FALSE(ev.url || ev.title || ev.target || ev.mouse || ev.input || ev.key || ev.scroll || ev.dom);

  const std::string u = "unspecified_gap";
  EXPECT_EQ(BrowserEvidence::diagnosticCode(std::nullopt), u);
  for (std::string bad : {std::string(), std::string("Queue"), std::string("a b"), std::string("a-b"),
                          std::string("caf\xC3\xA9"), std::string(81, 'a')})
    EXPECT_EQ(BrowserEvidence::diagnosticCode(bad), u) << bad;
  EXPECT_EQ(BrowserEvidence::diagnosticCode(std::string(80, 'a')), std::string(80, 'a'));
}

TEST(BrowserEvidence, JsonRoundTripAndStrictAssociation) {
  auto click = *decodeJson(clickJson());
  click.input = BrowserInput{"plain", "v", false, std::nullopt};
  click.scroll = BrowserScroll{0, 12.5};
  click.dom = BrowserDOMContext{"text", "Hello", true};
  click.key = "Enter";
  BrowserEvidence ev(click, BrowserAssociation::matchedSystem);
  auto text = base::json::write(toJson(ev)).value();
  auto doc = base::json::parse(text);
  auto back = fromJson<BrowserEvidence>(*doc);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, ev);

  (*doc)["association"] = "matchedSystem";
  EXPECT_FALSE(fromJson<BrowserEvidence>(*doc).ok());
  (*doc)["association"] = "matched-system";
  (*doc)["title"] = nullptr;
  EXPECT_TRUE(fromJson<BrowserEvidence>(*doc).ok());
  (*doc).erase("isTrusted");
  EXPECT_FALSE(fromJson<BrowserEvidence>(*doc).ok());
}
