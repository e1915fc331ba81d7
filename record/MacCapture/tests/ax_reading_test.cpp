#include "MacCapture/ax_reading.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "RRCaptureRuntime/capture_values.hpp"
#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;

TEST(MacCaptureAXAttributes, TypedAccessors) {
  AXAttributes a({"AXTitle", "AXBlank", "AXFlag", "AXCount", "AXRatio", "AXMixed", "AXURL", "AXRole"},
                 {AXValue("  Save \n"), AXValue(" \n\t"), AXValue(true), AXValue::integer(42), AXValue::number(1.5),
                  AXValue(pd::AXArray{AXValue(pd::AXElementRef()), AXValue("x")}), AXValue(pd::AXURL{"file:///a"}),
                  AXValue("AXButton")});
  EXPECT_EQ(a.text("AXTitle"), "Save");
  EXPECT_EQ(a.text("AXTitle", false), "  Save \n");
  EXPECT_EQ(a.text("AXBlank"), std::nullopt);
  EXPECT_EQ(a.text("AXBlank", false), " \n\t");
  EXPECT_EQ(a.label("AXFlag"), "true");
  EXPECT_EQ(a.label("AXCount"), "42");
  EXPECT_EQ(a.label("AXRatio"), "1.5");
  EXPECT_EQ(a.elements("AXMixed"), std::nullopt);
  EXPECT_EQ(a.url("AXURL"), "file:///a");
  EXPECT_EQ(a.boolean("AXTitle"), std::nullopt);
  // Pairing stops at the shorter list; a repeated name keeps the later value.
  AXAttributes b({"AXRole", "AXRole", "AXTitle"}, {AXValue("A"), AXValue("B")});
  EXPECT_EQ(b.text("AXRole"), "B");
  EXPECT_FALSE(b.values.count("AXTitle"));
  EXPECT_EQ(a.merging(b).text("AXRole"), "B");
}

TEST(MacCaptureAXAttributes, FrameFallsBackAndRejectsEmptyRects) {
  AXAttributes posOnly({"AXPosition", "AXFrame"}, {AXValue(pd::Point{1, 2}), AXValue(pd::Rect{5, 6, 7, 8})});
  EXPECT_EQ(posOnly.frame(), (Rect{5, 6, 7, 8}));
  AXAttributes both({"AXPosition", "AXSize"}, {AXValue(pd::Point{1, 2}), AXValue(pd::Size{3, 4})});
  EXPECT_EQ(both.frame(), (Rect{1, 2, 3, 4}));
  AXAttributes zero({"AXFrame"}, {AXValue(pd::Rect{5, 6, 0, 8})});
  EXPECT_EQ(zero.frame(), std::nullopt);
  AXAttributes negative({"AXFrame"}, {AXValue(pd::Rect{5, 6, -3, 8})});
  EXPECT_TRUE(negative.frame());
}

TEST(MacCaptureAXAttributes, IdentityIsOneSided) {
  auto attrs = [](std::vector<std::string> n, std::vector<AXValue> v) { return AXAttributes(n, v); };
  auto untitled = attrs({"AXRole"}, {"AXButton"});
  auto titled = attrs({"AXRole", "AXTitle"}, {"AXButton", "OK"});
  EXPECT_TRUE(untitled.hasSameIdentity(titled));
  EXPECT_FALSE(titled.hasSameIdentity(untitled));
  EXPECT_FALSE(attrs({"AXRole"}, {"AXButton"}).hasSameIdentity(attrs({"AXRole"}, {"AXLink"})));
  EXPECT_FALSE(attrs({}, {}).hasSameIdentity(attrs({}, {})));
  auto textA = attrs({"AXRole"}, {"AXStaticText"});
  auto textB = attrs({"AXRole", "AXValue"}, {"AXStaticText", "x"});
  EXPECT_TRUE(textA.hasSameIdentity(textB));
  EXPECT_FALSE(textB.hasSameIdentity(attrs({"AXRole", "AXValue"}, {"AXStaticText", "y"})));
  // Values of other roles (typed text) do not take part.
  EXPECT_TRUE(attrs({"AXRole", "AXValue"}, {"AXTextField", "a"}).hasSameIdentity(attrs({"AXRole", "AXValue"}, {"AXTextField", "b"})));
  EXPECT_TRUE(attrs({"AXRole", "AXTitle"}, {"AXButton", "  "}).hasSameIdentity(untitled));
}

namespace {
const char* kDesk = R"({
  "frontmost": 101,
  "apps": [
    {"pid": 101, "name": "Browser", "focusedWindow": "w", "focusedElement": "field",
     "windows": [{"id": "w", "AXRole": "AXWindow", "windowNumber": 11, "frame": [0, 0, 500, 400],
       "children": [
         {"id": "field", "AXRole": "AXTextField", "frame": [10, 10, 100, 20], "errors": {"AXHelp": -25205},
          "actions": ["AXPress", "AXConfirm"]},
         {"id": "grp", "AXRole": "AXGroup", "frame": [0, 100, 500, 300], "children": [
           {"id": "web", "AXRole": "AXWebArea", "AXURL": {"url": "https://example.com/a"}, "frame": [0, 100, 500, 300]}]}]}]},
    {"pid": 202, "name": "Other",
     "windows": [{"id": "w2", "AXRole": "AXWindow", "windowNumber": 22, "frame": [600, 0, 200, 200], "layer": 3}]},
    {"pid": 303, "hitTestReturnsApp": true,
     "windows": [{"id": "w3", "AXRole": "AXWindow", "windowNumber": 33, "frame": [0, 500, 100, 100]}]}
  ],
  "serverWindows": [
    {"number": 90, "pid": 500, "layer": 0, "bounds": [0, 0, 50, 50]},
    {"number": 91, "pid": 600, "layer": 0, "alpha": 0, "bounds": [400, 300, 50, 50]},
    {"number": 92, "pid": 600, "layer": 0, "bounds": [700, 0, 0.5, 10]}
  ],
  "windowOrder": [90, 91, 22, 11, 92, 33]
})";
}  // namespace

TEST(MacCaptureAXReading, ReadsKeepOneNameErrorsAndSetTheTimeout) {
  auto m = loadModel(kDesk);
  auto r = readerFor(m);
  auto one = r->read(el(m, "field"), {"AXHelp"});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->error("AXHelp"), pd::axerr::attributeUnsupported);
  EXPECT_EQ(one->text("AXHelp"), std::nullopt);
  auto many = r->read(el(m, "field"), {"AXRole", "AXHelp"});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->text("AXRole"), "AXTextField");
  EXPECT_EQ(m->timeoutSets("field"), 2);
  EXPECT_EQ(r->actions(el(m, "field")), (std::vector<std::string>{"AXPress", "AXConfirm"}));
  EXPECT_EQ(r->windowID(el(m, "field")), 11u);
  m->destroy("field");
  EXPECT_EQ(r->read(el(m, "field"), {"AXRole", "AXTitle"}), std::nullopt);
  EXPECT_EQ(r->pid(el(m, "field")), std::nullopt);
}

TEST(MacCaptureAXReading, WindowOwnersSkipGlowTransparentAndUpperLayers) {
  auto m = loadModel(kDesk);
  auto r = readerFor(m);
  EXPECT_EQ(r->windowOwner(Point{10, 10}), (AXWindowOwner{500, 90}));
  ScreenGlowWindowIDs::shared().insert(90);
  EXPECT_EQ(r->windowOwner(Point{10, 10}), (AXWindowOwner{101, 11}));
  ScreenGlowWindowIDs::shared().remove(90);
  EXPECT_EQ(r->windowOwner(Point{410, 310}), (AXWindowOwner{101, 11}));  // alpha 0 skipped
  EXPECT_EQ(r->windowOwner(Point{650, 50}), std::nullopt);              // layer 3 only
  EXPECT_EQ(r->windowOwner(Point{650, 50}, 202), (AXWindowOwner{202, 22}));
  EXPECT_EQ(r->windowOwner(Point{NAN, 1}), std::nullopt);
  EXPECT_EQ(r->windowOwner(Point{500, 10}), std::nullopt);  // maximum edge is outside
  EXPECT_EQ(r->windowBounds(0), std::nullopt);
  EXPECT_EQ(r->windowBounds(92), std::nullopt);
  EXPECT_EQ(r->windowBounds(11), (Rect{0, 0, 500, 400}));
  m->setWindowListUnavailable(true);
  EXPECT_EQ(r->windowOwner(Point{10, 10}), std::nullopt);
}

TEST(MacCaptureAXReading, FocusAndElementAtPoint) {
  auto m = loadModel(kDesk);
  auto r = readerFor(m);
  EXPECT_EQ(r->focused("AXFocusedUIElement", 101), el(m, "field"));
  EXPECT_EQ(r->focused("AXFocusedUIElement", 0), std::nullopt);
  m->setFocus(202, std::nullopt, "field");  // names an element of another process
  EXPECT_EQ(r->focused("AXFocusedUIElement", 202), std::nullopt);
  EXPECT_EQ(r->element(Point{20, 20}, 101), el(m, "field"));
  EXPECT_EQ(r->element(Point{20, 20}, std::nullopt), el(m, "field"));
  EXPECT_EQ(r->element(Point{20, 20}, 0), std::nullopt);
  EXPECT_EQ(r->element(Point{50, 550}, 303), std::nullopt);  // only the application answers
  EXPECT_EQ(r->element(Point{20, 20}, 303), std::nullopt);   // hit belongs to another process
}

TEST(MacCaptureAXReading, WebAreaSearchIsBounded) {
  auto m = loadModel(kDesk);
  auto r = readerFor(m);
  EXPECT_EQ(r->webAreaURL(el(m, "w"), 10, 60), "https://example.com/a");
  EXPECT_EQ(r->webAreaURL(el(m, "w"), 1, 60), std::nullopt);  // the web area lies two levels down
  EXPECT_EQ(r->webAreaURL(el(m, "w"), 10, 3), std::nullopt);  // window, field, group: budget spent
  EXPECT_EQ(r->webAreaURL(el(m, "w"), 10, 4), "https://example.com/a");
  int before = m->totalReads();
  EXPECT_EQ(r->webAreaURL(el(m, "w"), 0, 0), std::nullopt);
  EXPECT_EQ(m->totalReads(), before);
  EXPECT_EQ(r->webAreaURL(el(m, "field"), 0, 5), std::nullopt);
  EXPECT_EQ(m->totalReads(), before + 1);
  m->setDelay("field", std::chrono::milliseconds(150));
  m->setDelay("grp", std::chrono::milliseconds(190));
  auto start = uptimeSeconds();
  EXPECT_EQ(r->webAreaURL(el(m, "w"), 10, 60), std::nullopt);  // 0.3 s spent before the web area
  EXPECT_LT(uptimeSeconds() - start, 1.0);
}

TEST(MacCaptureAXReading, MissingWindowNumberLookupHoldsForTheBackend) {
  auto m = loadModel(kDesk);
  m->setWindowNumberLookup(false);
  auto r = readerFor(m);
  EXPECT_EQ(r->windowID(el(m, "w")), std::nullopt);
  m->setWindowNumberLookup(true);
  EXPECT_EQ(readerFor(m)->windowID(el(m, "w")), std::nullopt);
}
