#include <gtest/gtest.h>

#include "RecordReplayCore/persisted_event.hpp"
#include "base/json_read.hpp"

using namespace rr;

namespace {

const std::string kHead = R"("id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":"2024-01-02T03:04:05.678Z")";

base::Result<PersistedEvent> decodeLine(const std::string& body) {
  auto doc = base::json::parse("{" + body + "}");
  if (!doc) return doc.failure();
  return fromJson<PersistedEvent>(*doc);
}

std::string line(const std::string& version, const std::string& rest) {
  return R"("schemaVersion":)" + version + "," + kHead + rest;
}

}  // namespace

TEST(PersistedEvent, MinimalLineHasFourSortedKeys) {
  auto e = decodeLine(line("2", R"(,"kind":"navigate")"));
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_FALSE(e->app || e->window || e->ax || e->mouse || e->keyboard || e->selection || e->diagnostic ||
               e->noise || e->surface || e->browser);
  base::json::WriteOptions sorted;
  sorted.sortKeys = true;
  EXPECT_EQ(base::json::write(toJson(*e), sorted).value(),
            R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","kind":"navigate","schemaVersion":2,)"
            R"("timestamp":"2024-01-02T03:04:05.678Z"})");
}

TEST(PersistedEvent, SchemaVersionRulesAndTheirExactTexts) {
  for (const char* v : {"0", "3", "-1"}) {
    auto e = decodeLine(line(v, R"(,"kind":"navigate")"));
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), std::string("unsupported event schema version ") + v);
  }
  // Checked before any other key: a bad kind does not mask it.
  EXPECT_EQ(decodeLine(line("3", R"(,"kind":"bogus")")).error(), "unsupported event schema version 3");
  EXPECT_FALSE(decodeLine(kHead + R"(,"kind":"navigate")").ok());
  EXPECT_FALSE(decodeLine(line("\"2\"", R"(,"kind":"navigate")")).ok());

  EXPECT_EQ(decodeLine(line("1", R"(,"kind":"browser.event")")).error(), "browser evidence requires event schema 2");
  const std::string browser =
      R"(,"browser":{"captureId":"c","producerEpoch":"p","id":"i","sequence":1,"timestampMs":1,"kind":"click",)"
      R"("browserInstanceId":"b","browserProduct":"x","windowId":1,"tabId":1,"frameId":0,"documentId":"d",)"
      R"("activeTab":true,"focusedWindow":true,"visibility":"visible","isTrusted":true,"incognito":false,)"
      R"("association":"matched-system"})";
  EXPECT_EQ(decodeLine(line("1", R"(,"kind":"mouse.click")" + browser)).error(),
            "browser evidence requires event schema 2");
  EXPECT_TRUE(decodeLine(line("2", R"(,"kind":"mouse.click")" + browser)).ok());
  EXPECT_TRUE(decodeLine(line("1", R"(,"kind":"mouse.click")")).ok());
}

TEST(PersistedEvent, OptionalPartsNullUnknownAndWrongTypes) {
  struct Case { const char* rest; bool ok; };
  const Case cases[] = {
      {R"(,"kind":"navigate","surface":null)", true},
      {R"(,"kind":"navigate","surface":"desktop")", false},
      {R"(,"kind":"debug.error","diagnostic":{"message":"m"})", false},
      {R"(,"kind":"debug.error","diagnostic":{"code":"c"})", true},
      {R"(,"kind":"navigate","future":{"x":1})", true},
      {R"(,"kind":"navigate","noise":"yes")", false},
      {R"(,"kind":"mouse.click","mouse":{"clickCount":2.5})", false},
      {R"(,"kind":"mouse.click","mouse":{"target":{"role":"AXButton","extra":1}})", true},
      {R"(,"kind":"keyboard.shortcut","keyboard":{"modifiers":["cmd",null]})", false},
      {R"(,"kind":"selection.changed","selection":{"selectedRange":{"location":1}})", false},
      {R"(,"kind":"mouseUp","timestamp":5)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeLine(line("2", c.rest)).ok(), c.ok) << c.rest;
}

TEST(PersistedEvent, ExtraKeysAreNotWrittenBack) {
  auto e = decodeLine(line("2", R"(,"kind":"navigate","future":1)"));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(base::json::write(toJson(*e)).value().find("future"), std::string::npos);
}

TEST(PersistedEvent, EmptyIdentifierIsKeptInTheTarget) {
  EventTarget t;
  t.identifier = "";
  EXPECT_EQ(base::json::write(toJson(t)).value(), R"({"identifier":""})");
}
