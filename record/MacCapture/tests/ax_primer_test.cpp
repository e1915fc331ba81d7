#include "MacCapture/ax_primer.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;

namespace {

struct FakeObservation : AXPrimingObservation {
  std::atomic<int>* stops;
  explicit FakeObservation(std::atomic<int>* s) : stops(s) {}
  void stop() override { (*stops)++; }
};

struct Scripted {
  AXAccessibilityPrimer::Target target{42, 1000, EventApp{"com.example.electron", "E"}, true, true, true};
  std::optional<int64_t> launch = 1000;
  std::vector<std::string> writes;
  std::set<std::string> refused;
  std::atomic<int> stops{0};
  int observations = 0;
  int waits = 0;
  std::function<void()> duringWait;
  std::vector<RecordedEvent> diagnostics;
  bool allowed = true;

  std::unique_ptr<AXAccessibilityPrimer> primer() {
    AXAccessibilityPrimer::Operations ops;
    ops.targetInfo = [this](int32_t) { return std::optional(target); };
    ops.currentLaunchDate = [this](int32_t) { return launch; };
    ops.writeAttribute = [this](int32_t, const std::string& name) {
      writes.push_back(name);
      return !refused.count(name);
    };
    ops.makeObservation = [this](int32_t) -> std::shared_ptr<AXPrimingObservation> {
      ++observations;
      return std::make_shared<FakeObservation>(&stops);
    };
    ops.wait = [this](double s) {
      EXPECT_EQ(s, 0.5);
      ++waits;
      if (duringWait) duringWait();
    };
    return std::make_unique<AXAccessibilityPrimer>(
        ops, [this](const AXAccessibilityPrimer::Target&) { return allowed; },
        [this](const RecordedEvent& e) { diagnostics.push_back(e); });
  }
};

const auto always = [] { return true; };

}  // namespace

TEST(MacCapturePrimer, EnvironmentSwitch) {
  EXPECT_TRUE(AXAccessibilityPrimer::isEnabled({}));
  EXPECT_FALSE(AXAccessibilityPrimer::isEnabled({{"VEXA_RR_AX_PRIMING", "0"}, {"VEXA_RR_ELECTRON_ACCESSIBILITY", "1"}}));
  EXPECT_FALSE(AXAccessibilityPrimer::isEnabled({{"VEXA_RR_ELECTRON_ACCESSIBILITY", "0"}}));
  EXPECT_TRUE(AXAccessibilityPrimer::isEnabled({{"VEXA_RR_AX_PRIMING", "false"}}));
}

TEST(MacCapturePrimer, ChromiumBrowsers) {
  struct Case {
    std::optional<std::string> id;
    bool expected;
  } cases[] = {{"com.google.Chrome", true},          {"com.google.Chrome.canary", true}, {"com.google.chrome", false},
               {"com.google.Chromex", false},        {"com.google.chrome.for.testing", true},
               {"company.thebrowser.Browser", true}, {std::nullopt, false},             {"org.mozilla.firefox", false},
               // Linux desktop-entry ids
               {"chromium", true}, {"google-chrome-beta", true}, {"brave_brave", true}, {"Chromium", false},
               {"chromium.beta", false}, {"firefox", false}};
  for (auto& c : cases) EXPECT_EQ(AXAccessibilityPrimer::isChromiumBrowser(c.id), c.expected) << c.id.value_or("-");
}

TEST(MacCapturePrimer, PrimesEachLaunchOnce) {
  Scripted s;
  auto p = s.primer();
  EXPECT_TRUE(p->prepare(42, AXPrimingReason::initialObservation, always));
  EXPECT_EQ(s.writes, (std::vector<std::string>{"AXManualAccessibility", "AXEnhancedUserInterface"}));
  EXPECT_EQ(s.waits, 1);
  EXPECT_TRUE(s.diagnostics.empty());
  EXPECT_FALSE(p->prepare(42, AXPrimingReason::missingWindow, always));
  EXPECT_EQ(s.writes.size(), 2u);
  s.launch = 2000;
  s.target.launchDate = 2000;
  EXPECT_TRUE(p->prepare(42, AXPrimingReason::initialObservation, always));
  EXPECT_EQ(s.stops.load(), 1);  // the earlier launch's observation is dropped
}

TEST(MacCapturePrimer, EligibilityPerReason) {
  struct Case {
    const char* name;
    bool electron, regular, hasWindow;
    const char* bundle;
    AXPrimingReason reason;
    bool expected;
  } cases[] = {
      {"electron initial", true, true, false, "com.x", AXPrimingReason::initialObservation, true},
      {"electron web area", true, true, false, "com.google.Chrome", AXPrimingReason::missingWebArea, false},
      {"chrome web area", false, true, false, "com.google.Chrome", AXPrimingReason::missingWebArea, true},
      {"native initial", false, true, true, "com.x", AXPrimingReason::initialObservation, false},
      {"window missing", false, true, true, "com.x", AXPrimingReason::missingWindow, true},
      {"no window listed", false, true, false, "com.x", AXPrimingReason::missingWindow, false},
      {"accessory", true, false, true, "com.x", AXPrimingReason::initialObservation, false},
  };
  for (auto& c : cases) {
    Scripted s;
    s.target.isElectron = c.electron;
    s.target.regular = c.regular;
    s.target.hasWindow = c.hasWindow;
    s.target.app.bundleIdentifier = c.bundle;
    EXPECT_EQ(s.primer()->prepare(42, c.reason, always), c.expected) << c.name;
  }
  Scripted refused;
  refused.allowed = false;
  EXPECT_FALSE(refused.primer()->prepare(42, AXPrimingReason::initialObservation, always));
}

TEST(MacCapturePrimer, PartialAcceptanceIsReportedOnce) {
  Scripted s;
  s.refused = {"AXManualAccessibility"};
  EXPECT_TRUE(s.primer()->prepare(42, AXPrimingReason::initialObservation, always));
  ASSERT_EQ(s.diagnostics.size(), 1u);
  EXPECT_EQ(s.diagnostics[0].key, "ax_accessibility_preparation_incomplete");
  EXPECT_EQ(s.diagnostics[0].kind, EventKind::debugError);
  EXPECT_EQ(s.diagnostics[0].target->pid, 42);
  EXPECT_EQ(s.writes.size(), 2u);  // both writes are made
}

TEST(MacCapturePrimer, AttemptsThatStopBeingCurrentGiveUp) {
  Scripted s;
  auto p = s.primer();
  std::atomic<bool> current{true};
  s.duringWait = [&] { current = false; };
  EXPECT_FALSE(p->prepare(42, AXPrimingReason::initialObservation, [&] { return current.load(); }));
  EXPECT_EQ(s.stops.load(), 1);
  // The launch stays attempted.
  current = true;
  s.duringWait = nullptr;
  EXPECT_FALSE(p->prepare(42, AXPrimingReason::initialObservation, always));

  Scripted t;
  auto q = t.primer();
  t.duringWait = [&] { q->stop(); };
  EXPECT_FALSE(q->prepare(42, AXPrimingReason::initialObservation, always));
  EXPECT_EQ(t.stops.load(), 1);  // stopped by stop(), not kept
  t.duringWait = nullptr;
  EXPECT_TRUE(q->prepare(42, AXPrimingReason::initialObservation, always));  // new generation
}

TEST(MacCapturePrimer, SystemOperationsOnTheDesktop) {
  auto m = loadModel(R"({"apps":[{"pid":42,"bundleIdentifier":"com.x","launchDate":5,"regular":false,
      "windows":[{"id":"w","AXRole":"AXWindow","windowNumber":3,"frame":[0,0,100,100]}]},
      {"pid":43,"launchDate":6,"windows":[{"id":"v","AXRole":"AXWindow","windowNumber":4,"frame":[0,0,1,100]}]}]})");
  auto ops = AXAccessibilityPrimer::systemOperations(m, m, m, m);
  EXPECT_EQ(ops.currentLaunchDate(42), 5);
  EXPECT_EQ(ops.currentLaunchDate(99), std::nullopt);
  auto t = ops.targetInfo(42);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->hasWindow);
  EXPECT_FALSE(t->regular);
  EXPECT_FALSE(t->isElectron);
  EXPECT_FALSE(ops.targetInfo(43)->hasWindow);
  EXPECT_FALSE(ops.writeAttribute(42, "AXTitle"));
  EXPECT_TRUE(m->writes().empty());
  EXPECT_TRUE(ops.writeAttribute(42, "AXManualAccessibility"));
  EXPECT_EQ(m->writes(), (std::vector<std::string>{"app:42:AXManualAccessibility"}));
  m->setWriteError("app:42", "AXEnhancedUserInterface", pd::axerr::attributeUnsupported);
  EXPECT_FALSE(ops.writeAttribute(42, "AXEnhancedUserInterface"));
  auto observation = ops.makeObservation(42);
  ASSERT_TRUE(observation);
  EXPECT_EQ(m->registeredNotifications("app:42").size(), 10u);
  observation->stop();
  EXPECT_TRUE(m->registeredNotifications("app:42").empty());
  m->setObserverError(43, pd::axerr::failure);
  EXPECT_FALSE(ops.makeObservation(43));
}
