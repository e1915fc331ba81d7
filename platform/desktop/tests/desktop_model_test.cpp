#include "platform/desktop/desktop_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "base/json_read.hpp"

using namespace platform::desktop;

namespace {

const char* kFixture = R"({
  "frontmost": 101,
  "apps": [{"pid": 101, "bundleIdentifier": "com.example.editor", "name": "Editor",
            "focusedWindow": "w", "focusedElement": "field",
            "windows": [{"id": "w", "AXRole": "AXWindow", "AXTitle": "Doc", "windowNumber": 7,
                         "frame": [0, 0, 400, 300],
                         "children": [
                           {"id": "btn", "AXRole": "AXButton", "AXTitle": "OK", "frame": [10, 10, 80, 20],
                            "actions": ["AXPress"],
                            "children": [{"id": "label", "AXRole": "AXStaticText", "AXValue": "OK",
                                          "frame": [20, 12, 40, 16]}]},
                           {"id": "field", "AXRole": "AXTextField", "AXValue": "typed",
                            "AXSelectedTextRange": {"range": [1, 2]}, "frame": [10, 50, 200, 20],
                            "errors": {"AXPlaceholderValue": -25212}, "windowNumber": null}]}]}],
  "serverWindows": [{"number": 99, "pid": 500, "layer": 25, "bounds": [0, 0, 50, 50]}]
})";

std::shared_ptr<DesktopModel> model() {
  auto m = DesktopModel::load(kFixture);
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error());
  return *m;
}

}  // namespace

TEST(PlatformDesktopModel, AttributesDerivedStructureAndErrors) {
  auto m = model();
  std::optional<AXArray> values;
  ASSERT_EQ(m->copyAttributes(m->element("btn"), {"AXRole", "AXParent", "AXWindow", "AXChildren", "AXSize", "AXHelp"},
                              values),
            axerr::success);
  EXPECT_EQ(*(*values)[0].get<std::string>(), "AXButton");
  EXPECT_EQ(*(*values)[1].get<AXElementRef>(), m->element("w"));
  EXPECT_EQ(*(*values)[2].get<AXElementRef>(), m->element("w"));
  EXPECT_EQ((*values)[3].get<AXArray>()->size(), 1u);
  EXPECT_EQ(*(*values)[4].get<Size>(), (Size{80, 20}));
  EXPECT_EQ((*values)[5].get<AXErrorValue>()->code, axerr::attributeUnsupported);

  std::optional<AXValue> one;
  EXPECT_EQ(m->copyAttribute(m->element("field"), "AXPlaceholderValue", one), axerr::noValue);
  EXPECT_EQ(m->copyAttribute(m->appElement(101), "AXFocusedUIElement", one), axerr::success);
  EXPECT_EQ(*one->get<AXElementRef>(), m->element("field"));

  uint32_t number = 0;
  EXPECT_EQ(m->windowNumber(m->element("label"), number), axerr::success);
  EXPECT_EQ(number, 7u);
  EXPECT_NE(m->windowNumber(m->element("field"), number), axerr::success);
  m->destroy("btn");
  EXPECT_EQ(m->copyAttribute(m->element("btn"), "AXRole", one), axerr::invalidUIElement);
}

TEST(PlatformDesktopModel, HitTestingFollowsWindowOrderAndDepth) {
  auto m = model();
  AXElementRef hit;
  ASSERT_EQ(m->elementAtPosition(m->systemWide(), 30, 15, hit), axerr::success);
  EXPECT_EQ(m->idOf(hit), "label");  // the overlay window 99 has no application model
  ASSERT_EQ(m->elementAtPosition(m->systemWide(), 300, 200, hit), axerr::success);
  EXPECT_EQ(m->idOf(hit), "w");
  EXPECT_EQ(m->elementAtPosition(m->systemWide(), 900, 900, hit), axerr::noValue);
  auto windows = m->onScreenWindows();
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 2u);
  EXPECT_EQ(windows->front().number, 99u);
  EXPECT_EQ(windows->back().layer, 0);
}

TEST(PlatformDesktopModel, DelaysAreCutByTheMessagingTimeoutAndReadsCanMutate) {
  auto m = model();
  m->setDelay("btn", std::chrono::milliseconds(300));
  m->setMessagingTimeout(m->element("btn"), 0.05f);
  std::optional<AXValue> v;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m->copyAttribute(m->element("btn"), "AXRole", v), axerr::cannotComplete);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(45));
  EXPECT_LT(took, std::chrono::milliseconds(500));

  m->onRead("label", 2, [](DesktopModel& d) { d.setAttribute("label", "AXValue", AXValue("Cancel")); });
  ASSERT_EQ(m->copyAttribute(m->element("label"), "AXValue", v), axerr::success);
  EXPECT_EQ(*v->get<std::string>(), "OK");
  ASSERT_EQ(m->copyAttribute(m->element("label"), "AXValue", v), axerr::success);
  EXPECT_EQ(*v->get<std::string>(), "Cancel");
  EXPECT_EQ(m->readCount("label"), 2);
}

namespace {
std::atomic<int> delivered{0};
void onNotice(const AXObserverRef&, const AXElementRef&, const std::string& name) {
  if (name == "AXValueChanged") delivered++;
}
}  // namespace

TEST(PlatformDesktopModel, ObserversDeliverOnTheirRunLoop) {
  auto m = model();
  RunLoop loop;
  std::thread t([&] { loop.run(); });
  AXObserverRef observer;
  ASSERT_EQ(m->createObserver(101, &onNotice, observer), axerr::success);
  EXPECT_EQ(m->addNotification(observer, m->element("field"), "AXValueChanged"), axerr::success);
  EXPECT_EQ(m->addNotification(observer, m->element("field"), "AXValueChanged"), axerr::notificationAlreadyRegistered);
  m->setNotificationError("w", "AXTitleChanged", axerr::cannotComplete);
  EXPECT_EQ(m->addNotification(observer, m->element("w"), "AXTitleChanged"), axerr::cannotComplete);
  m->post("field", "AXValueChanged");  // not scheduled yet: nothing
  m->schedule(observer, loop);
  m->post("field", "AXValueChanged");
  for (int i = 0; i < 200 && delivered.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(delivered.load(), 1);
  loop.stop();
  t.join();
}

TEST(PlatformDesktopModel, BadFixturesAreRefused) {
  EXPECT_FALSE(DesktopModel::load("{").ok());
  EXPECT_FALSE(DesktopModel::load(R"({"apps":[{"pid":1,"focusedWindow":"nope"}]})").ok());
  EXPECT_FALSE(DesktopModel::load(R"({"apps":[{"pid":1,"windows":[{"id":"a"},{"id":"a"}]}]})").ok());
}

// The fixture schema: tests/desktop_fixture_schema.json documents the keys of every kind of
// fixture object; fixtures here are checked against it, and fixtures/every_key.json uses
// every key it documents.
namespace {

using base::json::Json;

Json readJson(const std::string& name) {
  std::ifstream in(std::string(VEXA_TEST_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = base::json::parse(text.str());
  EXPECT_TRUE(parsed.ok()) << name << ": " << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? *parsed : Json::object();
}

// Walks a fixture kind by kind, noting the keys it uses ("kind.key") and those the schema
// does not document.
struct SchemaCheck {
  const Json& schema;
  std::set<std::string> used;
  std::vector<std::string> undocumented;

  void key(const std::string& kind, const std::string& name, const std::string& at) {
    const bool attribute = (kind == "element" || kind == "window") && name.rfind("AX", 0) == 0;
    const std::string documented = attribute ? "AX*" : name;
    if (schema.at(kind).contains(documented)) {
      used.insert(kind + "." + documented);
    } else if (kind == "window" && schema.at("element").contains(documented)) {
      used.insert("element." + documented);
    } else {
      undocumented.push_back(at + "." + name);
    }
  }
  void value(const Json& v, const std::string& at) {
    if (!v.is_object()) return;
    for (auto& [k, inner] : v.items()) {
      key("value", k, at);
      if (k == "array")
        for (auto& item : inner) value(item, at + ".array");
    }
  }
  void element(const Json& e, const std::string& kind, const std::string& at) {
    for (auto& [k, v] : e.items()) {
      key(kind, k, at);
      if (k.rfind("AX", 0) == 0) value(v, at + "." + k);
      if (k == "children")
        for (auto& c : v) element(c, "element", at + ".children");
    }
  }
  void fixture(const Json& root) {
    for (auto& [k, v] : root.items()) {
      key("fixture", k, "fixture");
      if (k == "serverWindows")
        for (auto& w : v)
          for (auto& [wk, wv] : w.items()) key("serverWindow", wk, "serverWindow");
      if (k == "bundles")
        for (auto& b : v)
          for (auto& [bk, bv] : b.items()) key("bundle", bk, "bundle");
      if (k != "apps") continue;
      for (auto& app : v)
        for (auto& [ak, av] : app.items()) {
          key("app", ak, "app");
          if (ak == "attrs")
            for (auto& [name, attr] : av.items()) value(attr, "app.attrs." + name);
          if (ak == "windows")
            for (auto& w : av) element(w, "window", "window");
        }
    }
  }
};

}  // namespace

TEST(PlatformDesktopModelFixtures, KeysAreTheDocumentedOnes) {
  const Json schema = readJson("desktop_fixture_schema.json");
  for (const Json& fixture : {*base::json::parse(kFixture), readJson("fixtures/every_key.json")}) {
    SchemaCheck check{schema, {}, {}};
    check.fixture(fixture);
    EXPECT_EQ(check.undocumented, std::vector<std::string>{});
  }
  // A misspelt key is named where it stands.
  SchemaCheck check{schema, {}, {}};
  check.fixture(*base::json::parse(
      R"({"apps": [{"pid": 1, "focusWindow": "w", "windows": [{"id": "w", "AXDocument": {"uri": "x"},
          "children": [{"delay": 5}]}]}]})"));
  EXPECT_EQ(check.undocumented,
            (std::vector<std::string>{"app.focusWindow", "window.AXDocument.uri", "window.children.delay"}));
}

TEST(PlatformDesktopModelFixtures, EveryDocumentedKeyLoads) {
  const Json schema = readJson("desktop_fixture_schema.json");
  SchemaCheck check{schema, {}, {}};
  check.fixture(readJson("fixtures/every_key.json"));
  for (auto& [kind, keys] : schema.items()) {
    if (!keys.is_object()) continue;
    for (auto& [key, meaning] : keys.items()) {
      if (key.front() == '<') continue;  // stands for another kind's keys or a plain value
      EXPECT_TRUE(check.used.count(kind + "." + key)) << kind << "." << key << " is not in every_key.json";
    }
  }

  auto loaded = DesktopModel::loadFile(std::string(VEXA_TEST_DIR) + "/fixtures/every_key.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  DesktopModel& m = **loaded;
  EXPECT_FALSE(m.isProcessTrusted(false));
  EXPECT_FALSE(m.hasWindowNumberLookup());
  EXPECT_FALSE(m.hasRemoteCheckingRegistration());
  EXPECT_TRUE(m.preflight());
  EXPECT_EQ(m.frontmostApplication()->pid, 101);
  EXPECT_FALSE(m.activateApplication(101));  // it refuses activation
  auto windows = m.allWindows();
  ASSERT_TRUE(windows && windows->size() == 2u);
  EXPECT_EQ((*windows)[0].number, 99u);  // windowOrder puts it first
  EXPECT_EQ((*windows)[1].number, 7u);
  int32_t pid = 0;
  EXPECT_EQ(m.pid(m.element("remote"), pid), axerr::success);
  EXPECT_EQ(pid, 102);
  StaticCode code;
  EXPECT_EQ(m.createStaticCode("/Applications/Editor.app/", 0, code), secerr::success);
  ASSERT_TRUE(m.currentDictionary());
  std::optional<AXValue> value;
  EXPECT_EQ(m.copyAttribute(m.element("btn"), "AXHelp", value), -25212);
  EXPECT_EQ(m.copyAttribute(m.element("btn"), "AXTitleUIElement", value), axerr::success);
  EXPECT_EQ(*value->get<AXElementRef>(), m.element("field"));
}
