#include "MacCapture/ax_target_resolver.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;

namespace {

const char* kDesk = R"({
  "frontmost": 101,
  "apps": [
    {"pid": 101, "bundleIdentifier": "com.tarnwell.vexachat", "name": "Vexa", "focusedWindow": "w", "focusedElement": "field",
     "windows": [{"id": "w", "AXRole": "AXWindow", "AXTitle": "Chat", "windowNumber": 11, "frame": [0, 0, 800, 600],
       "children": [
         {"id": "btn", "AXRole": "AXButton", "AXTitle": "Send", "AXIdentifier": "send", "frame": [10, 10, 100, 30],
          "children": [{"id": "label", "AXRole": "AXStaticText", "AXValue": "Send", "frame": [20, 15, 40, 20]}]},
         {"id": "field", "AXRole": "AXTextField", "AXValue": "secret typed text", "AXDescription": "Message",
          "AXPlaceholderValue": "Say something", "frame": [10, 50, 300, 30]},
         {"id": "pgroup", "AXRole": "AXGroup", "actions": ["AXPress"], "frame": [10, 100, 100, 30]},
         {"id": "custom", "AXRole": "AXCustomThing", "actions": ["AXPress"], "frame": [150, 100, 100, 30]},
         {"id": "doc", "AXRole": "AXScrollArea", "frame": [0, 200, 800, 400], "children": [
           {"id": "web", "AXRole": "AXWebArea", "AXURL": {"url": "https://vexa.example/chat?id=1"}, "frame": [0, 200, 800, 400],
            "children": [
              {"id": "para", "AXRole": "AXStaticText", "AXValue": "Hello there", "frame": [10, 210, 200, 20]},
              {"id": "link", "AXRole": "AXLink", "AXTitle": "Docs", "frame": [10, 240, 100, 20]}]}]}]}]},
    {"pid": 202, "name": "Native", "hitTestReturnsApp": true,
     "windows": [{"id": "w2", "AXRole": "AXWindow", "windowNumber": 22, "frame": [900, 0, 200, 200]}]},
    {"pid": 303, "bundleIdentifier": "com.example.files",
     "windows": [{"id": "w3", "AXRole": "AXWindow", "windowNumber": 33, "frame": [900, 300, 300, 300], "children": [
       {"id": "localweb", "AXRole": "AXWebArea", "AXURL": {"url": "file:///tmp/a.html"}, "frame": [900, 300, 300, 300], "children": []},
       {"id": "hostless", "AXRole": "AXWebArea", "AXURL": {"url": "https:///nohost"}, "frame": [900, 500, 10, 10]}]}]}
  ],
  "serverWindows": [{"number": 90, "pid": 500, "layer": 20, "bounds": [700, 0, 100, 50]}],
  "windowOrder": [90, 11, 22, 33]
})";

struct Fixture {
  std::shared_ptr<pd::DesktopModel> m = loadModel(kDesk);
  AXTargetResolver resolver{readerFor(m), 500, inAppBrowserPredicate(m)};
};

}  // namespace

TEST(MacCaptureTargetResolver, ClimbsFromALabelToItsButton) {
  Fixture f;
  auto t = f.resolver.resolve(Point{25, 20}, std::nullopt, std::nullopt);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->role, "AXButton");
  EXPECT_EQ(t->identifier, "send");
  EXPECT_EQ(t->title, "Send");
  EXPECT_EQ(t->pid, 101);
  EXPECT_EQ(t->windowID, 11u);
  EXPECT_EQ(t->frame, (Rect{10, 10, 100, 30}));
  EXPECT_EQ(t->webAreaURL, std::nullopt);  // not inside the web area
  EXPECT_FALSE(t->axPath);
}

TEST(MacCaptureTargetResolver, FallbackCandidatesControlsAndPages) {
  Fixture f;
  auto para = f.resolver.resolve(Point{20, 215}, std::nullopt, std::nullopt);
  ASSERT_TRUE(para);
  EXPECT_EQ(para->role, "AXStaticText");
  EXPECT_EQ(para->title, "Hello there");
  EXPECT_EQ(para->webAreaURL, "https://vexa.example/chat?id=1");
  // A group that answers AXPress is no control; an unknown role that does is.
  auto group = f.resolver.resolve(Point{20, 110}, std::nullopt, std::nullopt);
  EXPECT_EQ(group->role, "AXGroup");
  auto custom = f.resolver.resolve(Point{160, 110}, std::nullopt, std::nullopt);
  EXPECT_EQ(custom->role, "AXCustomThing");
  // Typed text never becomes a field's title.
  auto field = f.resolver.resolve(Point{20, 60}, std::nullopt, std::nullopt);
  EXPECT_EQ(field->title, "Message");
  EXPECT_EQ(field->placeholder, "Say something");
  // Without the in-app browser predicate no page address is read at all.
  AXTargetResolver plain(readerFor(f.m), 500);
  int before = f.m->readCount("web");
  EXPECT_EQ(plain.resolve(Point{20, 245}, std::nullopt, std::nullopt)->webAreaURL, std::nullopt);
  EXPECT_EQ(f.m->readCount("web"), before + 0);
}

TEST(MacCaptureTargetResolver, BareIdentitiesWhereNothingIsConfirmed) {
  Fixture f;
  int reads = f.m->totalReads();
  EXPECT_EQ(f.resolver.resolve(Point{710, 10}, std::nullopt, std::nullopt), bareIdentity(500, 90u));
  EXPECT_EQ(f.m->totalReads(), reads);  // nothing of the overlay is read
  EXPECT_EQ(f.resolver.resolve(Point{950, 50}, std::nullopt, std::nullopt), bareIdentity(202, 22u));
  EXPECT_EQ(f.resolver.resolve(Point{5000, 5000}, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(f.resolver.resolve(Point{5000, 5000}, 7, std::nullopt), bareIdentity(7, std::nullopt));
  EXPECT_EQ(f.resolver.resolve(Point{NAN, 1}, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(f.resolver.resolve(Point{NAN, 1}, std::nullopt, 4u), bareIdentity(std::nullopt, 4u));
  EXPECT_EQ(f.resolver.resolve(Point{5000, 5000}, 500, 3u), bareIdentity(500, 3u));
  // A window hint of another process is dropped; one that disagrees invalidates.
  EXPECT_EQ(f.resolver.resolve(Point{25, 20}, 202, 99u)->windowID, 11u);
  EXPECT_EQ(f.resolver.resolve(Point{25, 20}, 101, 99u), bareIdentity(101, 99u));
}

TEST(MacCaptureTargetResolver, RecheckCatchesChangesDuringTheReads) {
  Fixture f;
  // The button is renamed between its two reads.
  f.m->onRead("btn", 2, [](pd::DesktopModel& d) { d.setAttribute("btn", "AXTitle", AXValue("Cancel")); });
  EXPECT_EQ(f.resolver.resolve(Point{25, 20}, std::nullopt, std::nullopt), bareIdentity(101, std::nullopt));
  // The point is covered by the overlay after the reads.
  Fixture g;
  g.m->onRead("btn", 2, [](pd::DesktopModel& d) {
    auto list = d.windowList();
    list.insert(list.begin(), pd::WindowEntry{500, 91, 20, 1.0, pd::Rect{0, 0, 200, 200}, true});
    d.setWindowList(list);
  });
  EXPECT_EQ(g.resolver.resolve(Point{25, 20}, std::nullopt, std::nullopt), bareIdentity(101, std::nullopt));
  // The label is reparented while the climb is checked.
  Fixture h;
  h.m->onRead("btn", 3, [](pd::DesktopModel& d) { d.setAttribute("label", "AXParent", AXValue(d.element("w"))); });
  EXPECT_EQ(h.resolver.resolve(Point{25, 20}, std::nullopt, std::nullopt), bareIdentity(101, std::nullopt));
}

TEST(MacCaptureTargetResolver, SlowClimbIsCutByItsBudget) {
  Fixture f;
  f.m->setDelay("label", std::chrono::milliseconds(60));
  f.m->setDelay("btn", std::chrono::milliseconds(60));
  double start = uptimeSeconds();
  auto t = f.resolver.resolve(Point{25, 20}, std::nullopt, std::nullopt);
  double took = uptimeSeconds() - start;
  ASSERT_TRUE(t);
  EXPECT_EQ(t->pid, 101);
  EXPECT_LT(took, 0.5 + 0.15 + 0.2 + 0.2 + 0.3);  // budgets plus calls already started
}

TEST(MacCaptureTargetResolver, FocusIsConfirmedTwice) {
  Fixture f;
  auto t = f.resolver.focused(101, std::nullopt);
  EXPECT_EQ(t.role, "AXTextField");
  EXPECT_EQ(f.resolver.focused(500, 5u), bareIdentity(500, 5u));
  f.m->onRead("field", 3, [](pd::DesktopModel& d) { d.setFocus(101, "w", "btn"); });
  EXPECT_EQ(f.resolver.focused(101, std::nullopt), bareIdentity(101, std::nullopt));
}

TEST(MacCaptureTargetResolver, PageAddressesOfOtherSchemes) {
  Fixture f;
  AXTargetResolver any(readerFor(f.m), 500, [](int32_t) { return true; });
  auto r = readerFor(f.m);
  EXPECT_EQ(any.webAreaURL(el(f.m, "localweb"), 303, el(f.m, "w3"), 33u), "file:///tmp/a.html");
  EXPECT_EQ(any.webAreaURL(el(f.m, "hostless"), 303, el(f.m, "w3"), 33u), std::nullopt);
  EXPECT_EQ(any.webAreaURL(el(f.m, "localweb"), 303, el(f.m, "w3"), 34u), std::nullopt);
  EXPECT_EQ(any.webAreaURL(el(f.m, "localweb"), 303, std::nullopt, 33u), std::nullopt);
  f.m->onRead("localweb", 2, [](pd::DesktopModel& d) { d.setAttribute("localweb", "AXURL", AXValue(pd::AXURL{"file:///tmp/b.html"})); });
  EXPECT_EQ(any.webAreaURL(el(f.m, "localweb"), 303, el(f.m, "w3"), 33u), std::nullopt);
  EXPECT_TRUE(any.ownsPointer(Point{950, 350}, bareIdentity(303, 33u)));
  EXPECT_FALSE(any.ownsPointer(Point{950, 350}, bareIdentity(303, 34u)));
  EXPECT_FALSE(any.ownsPointer(Point{710, 10}, bareIdentity(500, 90u)));
  EXPECT_EQ(any.windowFrame(33u), (Rect{900, 300, 300, 300}));
  EXPECT_EQ(any.windowFrame(std::nullopt), std::nullopt);
}

TEST(MacCaptureWebAreaProbe, FindsTheWebAreaUnderThePoint) {
  Fixture f;
  AXWebAreaProbe probe(readerFor(f.m));
  EXPECT_EQ(probe.webArea(Point{20, 215}, 101), (AXWebAreaProbe::Hit{false, Rect{0, 200, 800, 400}}));
  EXPECT_EQ(probe.webArea(Point{950, 350}, 303), (AXWebAreaProbe::Hit{true, Rect{900, 300, 300, 300}}));
  EXPECT_EQ(probe.webArea(Point{25, 20}, 101), std::nullopt);
  // The hit lies inside the web area's subtree but outside its frame.
  f.m->setFrame("web", pd::Rect{0, 300, 800, 300});
  EXPECT_EQ(probe.webArea(Point{20, 215}, 101), std::nullopt);
}
