#include "RecordReplayCore/event_normalizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rr;
using D = NormalizerDecision;

namespace {

RecordedEvent ev(EventKind kind, int64_t t, EventSource source = EventSource::eventTap) {
  return newEvent(kind, source, t);
}

TargetIdentity target(const char* identifier, const char* role = nullptr) {
  TargetIdentity t;
  t.pid = 42;
  t.windowID = 7;
  if (identifier) t.identifier = identifier;
  if (role) t.role = role;
  return t;
}

RecordedEvent click(int64_t t, std::optional<int64_t> count, EventSource source = EventSource::eventTap,
                    EventKind kind = EventKind::mouseClick) {
  auto e = ev(kind, t, source);
  e.target = target("button.ok");
  e.x = 10;
  e.y = 10;
  e.clickCount = count;
  e.mouseButton = "left";
  return e;
}

RecordedEvent emptyClick(int64_t t, double x, double y) {
  auto e = ev(EventKind::mouseClick, t);
  e.x = x;
  e.y = y;
  e.clickCount = 1;
  return e;
}

RecordedEvent key(EventKind kind, int64_t t, const char* k) {
  auto e = ev(kind, t);
  e.key = k;
  return e;
}

RecordedEvent textInput(int64_t t, const char* value, const char* field = "field.name") {
  auto e = ev(EventKind::keyboardTextInput, t);
  e.target = target(field);
  e.value = value;
  return e;
}

RecordedEvent selection(int64_t t, std::optional<std::string> value,
                        std::optional<std::vector<std::string>> items) {
  auto e = ev(EventKind::selectionChanged, t, EventSource::accessibility);
  e.target = target("list");
  e.value = std::move(value);
  e.selectedItems = std::move(items);
  return e;
}

RecordedEvent windowChange(int64_t t, std::optional<std::string> url, bool withAx = false) {
  auto e = ev(EventKind::windowChanged, t, EventSource::accessibility);
  if (url) e.window = EventWindow{std::string("Page"), *url};
  if (withAx) e.ax = AXPayload{"fullTree", "AXWindow"};
  return e;
}

struct Step {
  RecordedEvent event;
  D expected;
};

// Feeds the steps in order and checks each decision; returns the normaliser.
EventNormalizer run(const std::vector<Step>& steps) {
  EventNormalizer n;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(n.ingest(steps[i].event), steps[i].expected) << "step " << i;
    EXPECT_EQ(n.size(), n.occurrenceTimes().size());
  }
  return n;
}

std::vector<EventKind> kinds(const EventNormalizer& n) {
  std::vector<EventKind> out;
  for (const auto& e : n.shared()) out.push_back(e->kind);
  return out;
}

}  // namespace

TEST(EventNormalizer, MultiClickChainsReplaceTheirFirstPress) {
  auto first = click(0, 1);
  auto n = run({
      {first, D::appended()},
      {windowChange(100, std::nullopt), D::appended()},
      {selection(150, std::string("x"), std::nullopt), D::appended()},
      {click(200, std::nullopt, EventSource::eventTap, EventKind::mouseDoubleClick), D::replaced(0)},
      {click(300, 3), D::replaced(2)},
  });
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n.event(2).kind, EventKind::mouseClick);
  EXPECT_EQ(n.event(2).clickCount, 3);
  // Double clicks keep a count above two, and otherwise count two.
  EventNormalizer m;
  EXPECT_EQ(m.ingest(click(0, 5, EventSource::eventTap, EventKind::mouseDoubleClick)), D::appended());
  EXPECT_EQ(m.event(0).clickCount, 5);
  EXPECT_EQ(m.event(0).kind, EventKind::mouseClick);
  // A triple after a single press, a key press in between, another button, another source,
  // or more than 5000 ms: no chain.
  run({{click(0, 1), D::appended()}, {click(100, 3), D::appended()}});
  run({{click(0, 1), D::appended()}, {key(EventKind::keyDown, 50, "a"), D::appended()},
       {click(100, 2), D::appended()}});
  auto right = click(100, 2);
  right.mouseButton = "right";
  run({{click(0, 1), D::appended()}, {right, D::appended()}});
  run({{click(0, 1), D::appended()}, {click(5000, 2, EventSource::accessibility), D::appended()}});
  run({{click(0, 1), D::appended()}, {click(5000, 2), D::replaced(0)}});
  run({{click(0, 1), D::appended()}, {click(5001, 2), D::appended()}});
  // Without fingerprints the presses must lie within the radius.
  auto a = emptyClick(0, 100, 100), b = emptyClick(100, 124, 100);
  b.clickCount = 2;
  run({{a, D::appended()}, {b, D::replaced(0)}});
}

TEST(EventNormalizer, CrossSourceDuplicateClicks) {
  run({{click(0, 1), D::appended()},
       {click(400, 1, EventSource::accessibility), D::dropped(drop_reason::crossSourceDuplicateClick)}});
  run({{click(0, 1), D::appended()}, {click(401, 1, EventSource::accessibility), D::appended()}});
  run({{click(0, 1), D::appended()}, {click(100, 1), D::appended()}});
  // Browser clicks never count as the other channel.
  run({{click(0, 1), D::appended()}, {click(100, 1, EventSource::browser), D::appended()}});
  // Another process is another scope.
  auto other = click(100, 1, EventSource::accessibility);
  other.target->pid = 43;
  run({{click(0, 1), D::appended()}, {other, D::appended()}});
}

TEST(EventNormalizer, IneffectiveClicksRememberOnlyKeptOnes) {
  auto button = emptyClick(2600, 100, 100);
  button.target = TargetIdentity{};
  button.target->role = "AXButton";
  auto n = run({
      {emptyClick(0, 100, 100), D::appended()},
      {emptyClick(1500, 124, 100), D::dropped(drop_reason::ineffectiveRepeatedClick)},
      {emptyClick(2500, 100, 100), D::appended()},
      {button, D::appended()},
      {emptyClick(2700, 100, 100), D::appended()},
      // A non-finite point is never an ineffective click.
      {emptyClick(2800, std::numeric_limits<double>::infinity(), 100), D::appended()},
      {emptyClick(2900, 100, 100), D::appended()},
  });
  EXPECT_EQ(n.size(), 6u);
  // A blank identifier is no identifier; the window title is part of the place.
  auto blank = emptyClick(3000, 100, 100);
  blank.target = TargetIdentity{};
  blank.target->identifier = " \n";
  auto titled = emptyClick(3100, 100, 100);
  titled.window = EventWindow{std::string("Other"), std::nullopt};
  run({{emptyClick(0, 0, 0), D::appended()}, {emptyClick(10, 0, 0), D::dropped(drop_reason::ineffectiveRepeatedClick)}});
  EventNormalizer m;
  EXPECT_EQ(m.ingest(emptyClick(2990, 100, 100)), D::appended());
  EXPECT_EQ(m.ingest(blank), D::dropped(drop_reason::ineffectiveRepeatedClick));
  EXPECT_EQ(m.ingest(titled), D::appended());
}

TEST(EventNormalizer, KeyPressesAbsorbedByTypedText) {
  auto n = run({
      {key(EventKind::keyDown, 0, "a"), D::appended()},
      {textInput(50, "a"), D::appended()},
      {key(EventKind::keyDown, 100, "a"), D::dropped(drop_reason::keyDownConsumed)},
      {key(EventKind::keyUp, 120, "a"), D::dropped(drop_reason::keyUpConsumed)},
      {key(EventKind::keyUp, 130, "a"), D::appended()},
      {key(EventKind::keyDown, 140, "a"), D::appended()},
      {key(EventKind::keyDown, 440, "a"), D::dropped(drop_reason::repeatedKeyDown)},
      {key(EventKind::keyDown, 441, "a"), D::appended()},
  });
  EXPECT_EQ(kinds(n), (std::vector<EventKind>{EventKind::keyboardTextInput, EventKind::keyUp,
                                              EventKind::keyDown, EventKind::keyDown}));
}

TEST(EventNormalizer, ConsumedKeysMatchUnderCanonicalEquivalence) {
  const char* composed = "\xC3\xA9";     // é
  const char* decomposed = "e\xCC\x81";  // e + combining acute
  auto n = run({
      {key(EventKind::keyDown, 0, composed), D::appended()},
      {textInput(50, composed), D::appended()},
      {key(EventKind::keyDown, 100, decomposed), D::dropped(drop_reason::keyDownConsumed)},
      {key(EventKind::keyUp, 120, decomposed), D::dropped(drop_reason::keyUpConsumed)},
      {key(EventKind::keyUp, 130, composed), D::appended()},
  });
  EXPECT_EQ(n.size(), 2u);
}

TEST(EventNormalizer, BrowserScopeComparesTextsCanonically) {
  auto withEvidence = [](RecordedEvent e, const char* captureId, const char* document) {
    BrowserEvidence b;
    b.captureId = captureId;
    b.producerEpoch = "\xC3\xA9poque";
    b.browserInstanceId = "inst";
    b.documentId = document;
    e.browser = b;
    return e;
  };
  auto first = withEvidence(click(0, 1), "caf\xC3\xA9", "doc");
  auto second = withEvidence(click(300, 2), "cafe\xCC\x81", "doc");
  second.browser->producerEpoch = "e\xCC\x81poque";
  run({{first, D::appended()}, {second, D::replaced(0)}});
  // Other texts still tell scopes apart.
  run({{first, D::appended()}, {withEvidence(click(300, 2), "caf\xC3\xA9", "other"), D::appended()}});
}

TEST(EventNormalizer, DuplicateCommittedInput) {
  auto first = textInput(0, "one\r\ntwo");
  auto again = textInput(750, "one\ntwo");
  again.id = first.id;
  auto late = again;
  late.timestampMs = 751;
  run({{first, D::appended()}, {again, D::dropped(drop_reason::duplicateCommittedInput)}});
  run({{first, D::appended()}, {late, D::appended()}});
  run({{first, D::appended()}, {textInput(100, "one\ntwo"), D::appended()}});
}

TEST(EventNormalizer, OccurrenceTimesDifferFromClampedTimestamps) {
  auto n = run({
      {key(EventKind::keyDown, 1000, "x"), D::appended()},
      {key(EventKind::keyDown, 900, "y"), D::appended()},
      // 350 ms after "y" arrived, though only 250 ms after its clamped time.
      {key(EventKind::keyDown, 1250, "y"), D::appended()},
  });
  EXPECT_EQ(n.event(1).timestampMs, 1000);
  EXPECT_EQ(n.occurrenceTimes()[1], 900);
  EXPECT_EQ(n.event(2).timestampMs, 1250);
}

TEST(EventNormalizer, SelectionChangesWithoutTimeWindow) {
  run({
      {selection(0, std::string("hello"), std::nullopt), D::appended()},
      {selection(100000, std::string("hello"), std::nullopt), D::dropped(drop_reason::duplicateSelectionChange)},
      {selection(100001, std::string("other"), std::nullopt), D::appended()},
      {selection(100002, std::string("hello"), std::nullopt), D::appended()},
      {selection(100003, std::nullopt, std::vector<std::string>{"a", "b"}), D::appended()},
      {selection(100004, std::nullopt, std::vector<std::string>{"a", "b"}), D::dropped(drop_reason::duplicateSelectedItems)},
      // Dropped for its value, after its items were remembered.
      {selection(100005, std::string("hello"), std::vector<std::string>{"c"}), D::dropped(drop_reason::duplicateSelectionChange)},
      {selection(100006, std::nullopt, std::vector<std::string>{"c"}), D::dropped(drop_reason::duplicateSelectedItems)},
      {selection(100007, std::string(""), std::nullopt), D::appended()},
  });
}

TEST(EventNormalizer, WindowChangesAndEverythingElse) {
  run({
      {windowChange(0, std::string("https://a.example/")), D::appended()},
      {windowChange(1000, std::string("https://a.example/")), D::dropped(drop_reason::duplicateWindowChange)},
      {windowChange(1001, std::string("https://a.example/")), D::appended()},
      {windowChange(1002, std::string("https://a.example/"), true), D::appended()},
      {windowChange(1003, std::nullopt), D::appended()},
      {windowChange(1004, std::nullopt), D::appended()},
      {ev(EventKind::mouseUp, 1005), D::dropped(drop_reason::mouseUpEvidenceOnly)},
  });
  std::vector<Step> plain;
  for (EventKind k : {EventKind::mouseContextMenu, EventKind::mouseDrag, EventKind::keyboardSubmit,
                      EventKind::keyboardShortcut, EventKind::sessionStarted, EventKind::sessionEnded,
                      EventKind::debugError, EventKind::browserEvent, EventKind::navigate}) {
    plain.push_back({ev(k, 0), D::appended()});
    plain.push_back({ev(k, 0), D::appended()});
  }
  EXPECT_EQ(run(plain).size(), plain.size());
}
