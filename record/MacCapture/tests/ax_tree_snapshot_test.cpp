#include "MacCapture/ax_tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop_fixture.hpp"

using namespace rr;
using namespace rrtest;
namespace pd = platform::desktop;

namespace {

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const AXTreeSnapshot::AllowWebArea allowAll = [](const std::optional<std::string>&) { return true; };

AXTreeSnapshot::Outcome capture(const std::shared_ptr<pd::DesktopModel>& m, int maxDepth = 40, int maxNodes = 5000,
                                const AXTreeSnapshot::AllowWebArea& allow = allowAll) {
  auto r = readerFor(m);
  return AXTreeSnapshot(m).captureWindow(101, maxDepth, maxNodes, AXRenderOptions{}, *r, allow);
}

}  // namespace

TEST(MacCaptureTreeRender, QuotingAndLineParts) {
  EXPECT_EQ(AXTreeRender::quote("a\tb\nc\rd\"e\\f\u2028g\u2029h"), R"("a\tb\nc\rd\"e\\f\ng\nh")");
  auto line = [](std::vector<std::string> n, std::vector<AXValue> v, bool focused = false) {
    AXAttributes a(n, v);
    return AXTreeRender::line(a, *a.text("AXRole"), focused, AXRenderOptions{});
  };
  EXPECT_EQ(line({"AXRole", "AXValue"}, {"AXStaticText", "Hello"}), R"(AXStaticText "Hello")");
  EXPECT_EQ(line({"AXRole", "AXTitle", "AXValue"}, {"AXButton", "OK", "OK"}), R"(AXButton "OK")");
  EXPECT_EQ(line({"AXRole", "AXTitle", "AXDescription"}, {"AXButton", "OK", "OK"}), R"(AXButton "OK")");
  EXPECT_EQ(line({"AXRole", "AXDescription", "AXPlaceholderValue"}, {"AXTextField", "Find", "Find"}),
            R"(AXTextField "Find")");
  EXPECT_EQ(line({"AXRole", "AXSubrole", "AXValue", "AXTitle"}, {"AXTextField", "AXSecureTextField", "pw", "Pass"}),
            R"(AXTextField (AXSecureTextField) "Pass")");
  EXPECT_EQ(line({"AXRole", "AXEnabled", "AXSelected", "AXExpanded"}, {"AXRow", false, true, false}, true),
            "AXRow [focused, selected, disabled]");
  EXPECT_EQ(AXTreeRender::prefixCharacters("e\u0301e\u0301x", 2), "e\u0301e\u0301");
}

TEST(MacCaptureTreeRender, CutsValuesAtComposedCharacterBoundaries) {
  // 999 ASCII units then a surrogate pair: the cut at 1000 widens to keep the pair whole.
  std::string value(999, 'a');
  value += "\U0001F600tail";
  value += std::string(100, 'b');
  AXAttributes a({"AXRole", "AXValue"}, {"AXTextArea", AXValue(value)});
  std::string l = AXTreeRender::line(a, "AXTextArea", false, AXRenderOptions{});
  EXPECT_EQ(l, "AXTextArea value=\"" + std::string(999, 'a') + "\U0001F600\" [value truncated]");
}

TEST(MacCaptureTreeSnapshot, RendersTheGoldenWindow) {
  auto m = loadFixture("render_window.json");
  auto outcome = capture(m);
  ASSERT_EQ(outcome.kind, AXTreeSnapshot::Outcome::Kind::captured);
  auto& s = *outcome.snapshot;
  std::string golden = readFile(std::string(VEXA_TEST_DIR) + "/fixtures/render_window.golden");
  if (getenv("VEXA_UPDATE_GOLDEN")) std::ofstream(std::string(VEXA_TEST_DIR) + "/fixtures/render_window.golden") << join(s.lines);
  EXPECT_EQ(join(s.lines), golden);
  EXPECT_EQ(s.app, (EventApp{"com.example.mail", "Mail"}));
  EXPECT_EQ(s.window, (EventWindow{"Inbox — Mail", "file:///Users/u/inbox.eml"}));
  EXPECT_TRUE(s.containsWebArea);
  ASSERT_EQ(s.observationRoots.size(), 2u);
  EXPECT_EQ(s.observationRoots[1], el(m, "web"));
  EXPECT_EQ(s.windowElement, el(m, "w"));
}

TEST(MacCaptureTreeSnapshot, WebAreaAddressAndExclusion) {
  auto m = loadFixture("render_window.json");
  m->removeAttribute("w", "AXDocument");
  auto outcome = capture(m);
  ASSERT_TRUE(outcome.snapshot);
  EXPECT_EQ(outcome.snapshot->window->url, "https://example.com/inbox");
  // Below a non-container role the address is not the window's.
  m->setAttribute("scroll", "AXRole", AXValue("AXCell"));
  EXPECT_EQ(capture(m).snapshot->window->url, std::nullopt);
  auto refused = capture(m, 40, 5000, [](const std::optional<std::string>& u) { return u != "https://example.com/inbox"; });
  ASSERT_TRUE(refused.snapshot);
  EXPECT_EQ(refused.snapshot->lines.back(), "    [excluded web area]");
  EXPECT_EQ(refused.snapshot->observationRoots.size(), 1u);
}

TEST(MacCaptureTreeSnapshot, LimitsAndMarkers) {
  auto m = loadModel(R"({"apps":[{"pid":101,"focusedWindow":"w","windows":[{"id":"w","AXRole":"AXWindow","children":[
      {"AXRole":"AXGroup","children":[{"AXRole":"AXGroup","children":[{"AXRole":"AXButton","AXTitle":"deep"}]}]},
      {"AXRole":"AXButton","AXTitle":"b"},{"AXRole":"AXButton","AXTitle":"c"}]}]}]})");
  auto depth1 = capture(m, 1);
  ASSERT_TRUE(depth1.snapshot);
  EXPECT_EQ(join(depth1.snapshot->lines),
            "AXWindow\n  AXGroup\n    [AX depth limit]\n  AXButton \"b\"\n  AXButton \"c\"\n");
  auto nodes3 = capture(m, 40, 3);
  ASSERT_TRUE(nodes3.snapshot);
  EXPECT_EQ(join(nodes3.snapshot->lines), "AXWindow\n  AXGroup\n    AXGroup\n      [AX node limit]\n  [AX node limit]\n");
  EXPECT_EQ(capture(m, -1).kind, AXTreeSnapshot::Outcome::Kind::noWindow);
  EXPECT_EQ(capture(m, 40, 0).kind, AXTreeSnapshot::Outcome::Kind::noWindow);
}

TEST(MacCaptureTreeSnapshot, OutcomesOfFailedOrRacingReads) {
  using Kind = AXTreeSnapshot::Outcome::Kind;
  auto m = loadFixture("render_window.json");
  // The focused window moves while the tree is walked.
  m->onRead("many", 1, [](pd::DesktopModel& d) { d.setFocus(101, std::nullopt, std::nullopt); });
  EXPECT_EQ(capture(m).kind, Kind::changedDuringRead);
  m = loadFixture("render_window.json");
  m->onRead("many", 1, [](pd::DesktopModel& d) { d.setAttribute("w", "AXDocument", AXValue("file:///other")); });
  EXPECT_EQ(capture(m).kind, Kind::changedDuringRead);
  m = loadFixture("render_window.json");
  m->onRead("many", 1, [](pd::DesktopModel& d) { d.setAttribute("w", "AXTitle", AXValue("Drafts")); });
  EXPECT_EQ(capture(m).kind, Kind::changedDuringRead);
  m = loadFixture("render_window.json");
  m->setError("w", "AXChildren", -25204);
  EXPECT_EQ(capture(m).kind, Kind::unreadable);
  m = loadFixture("render_window.json");
  m->setFocus(101, std::nullopt, std::nullopt);
  EXPECT_EQ(capture(m).kind, Kind::noWindow);
  // A walk slower than one second is unreadable, not partial.
  m = loadFixture("render_window.json");
  m->setDelay("toolbar", std::chrono::milliseconds(180));
  m->setDelay("field", std::chrono::milliseconds(180));
  m->setDelay("pw", std::chrono::milliseconds(180));
  m->setDelay("editor", std::chrono::milliseconds(180));
  m->setDelay("editor2", std::chrono::milliseconds(180));
  m->setDelay("list", std::chrono::milliseconds(180));
  auto start = uptimeSeconds();
  EXPECT_EQ(capture(m).kind, Kind::unreadable);
  EXPECT_LT(uptimeSeconds() - start, 2.5);
}

TEST(MacCaptureTreeSnapshot, TextBudgetMakesTheWindowUnreadable) {
  std::string big(1'100'000, 'x');
  auto m = loadModel(R"({"apps":[{"pid":101,"focusedWindow":"w","windows":[{"id":"w","AXRole":"AXWindow","children":[
      {"id":"a","AXRole":"AXStaticText"},{"id":"b","AXRole":"AXStaticText"}]}]}]})");
  m->setAttribute("a", "AXTitle", AXValue(big));
  m->setAttribute("b", "AXTitle", AXValue(big));
  AXRenderOptions wide;
  wide.maxNameLength = 2'000'000;
  auto r = readerFor(m);
  EXPECT_EQ(AXTreeSnapshot(m).captureWindow(101, 40, 5000, wide, *r, allowAll).kind,
            AXTreeSnapshot::Outcome::Kind::unreadable);
  m->setAttribute("b", "AXTitle", AXValue("short"));
  EXPECT_EQ(AXTreeSnapshot(m).captureWindow(101, 40, 5000, wide, *r, allowAll).kind,
            AXTreeSnapshot::Outcome::Kind::captured);
}

TEST(MacCaptureTreeSnapshot, FrontmostWindow) {
  auto m = loadFixture("render_window.json");
  auto r = readerFor(m);
  EXPECT_TRUE(AXTreeSnapshot(m).renderFrontmostWindow(40, *r));
  m->setFrontmost(std::nullopt);
  EXPECT_FALSE(AXTreeSnapshot(m).renderFrontmostWindow(40, *r));
}

TEST(MacCaptureTreeSnapshot, AnAbandonedWalkEndsBetweenNodesAsAChange) {
  auto m = loadModel(R"({"apps":[{"pid":101,"focusedWindow":"w","windows":[{"id":"w","AXRole":"AXWindow","children":[
      {"id":"a","AXRole":"AXStaticText"},{"id":"b","AXRole":"AXStaticText"},{"id":"c","AXRole":"AXStaticText"}]}]}]})");
  auto r = readerFor(m);
  using Kind = AXTreeSnapshot::Outcome::Kind;
  for (int after : {0, 2, 100}) {
    int asked = 0;
    auto outcome = AXTreeSnapshot(m).captureWindow(101, 40, 5000, AXRenderOptions{}, *r, allowAll,
                                                   [&] { return ++asked > after; });
    EXPECT_EQ(outcome.kind, after < 4 ? Kind::changedDuringRead : Kind::captured) << after;
    EXPECT_EQ(asked, std::min(after + 1, 4)) << "asked once per node until it answers true";
  }
}

namespace {

// A window whose focused field has text below it, between elements before and after it.
std::shared_ptr<pd::DesktopModel> fieldWindow() {
  return loadModel(R"({"apps":[{"pid":101,"focusedWindow":"w","focusedElement":"field","windows":[{"id":"w",
      "AXRole":"AXWindow","AXTitle":"Notes","children":[
      {"id":"before","AXRole":"AXButton","AXTitle":"Send","AXEnabled":false},
      {"id":"box","AXRole":"AXGroup","children":[
        {"id":"field","AXRole":"AXTextArea","AXValue":"ab","children":[{"id":"para","AXRole":"AXStaticText","AXValue":"ab"}]},
        {"id":"after","AXRole":"AXStaticText","AXValue":"2 characters"}]},
      {"id":"last","AXRole":"AXButton","AXTitle":"Close"}]}]}]})");
}

std::shared_ptr<const AXTreeSnapshot::FocusedBlock> keptBy(const std::shared_ptr<pd::DesktopModel>& m, int maxNodes = 5000) {
  auto r = readerFor(m);
  std::shared_ptr<const AXTreeSnapshot::FocusedBlock> kept;
  auto outcome = AXTreeSnapshot(m).captureWindow(101, 40, maxNodes, AXRenderOptions{}, *r, allowAll, nullptr, &kept);
  EXPECT_EQ(outcome.kind, AXTreeSnapshot::Outcome::Kind::captured);
  return kept;
}

std::optional<AXTreeSnapshot::Outcome> focusedChange(const std::shared_ptr<pd::DesktopModel>& m,
                                                     const AXTreeSnapshot::FocusedBlock& previous,
                                                     std::shared_ptr<const AXTreeSnapshot::FocusedBlock>* keep = nullptr,
                                                     int maxNodes = 5000) {
  auto r = readerFor(m);
  return AXTreeSnapshot(m).captureFocusedChange(101, 40, maxNodes, AXRenderOptions{}, *r, allowAll, previous, nullptr, keep);
}

}  // namespace

TEST(MacCaptureTreeSnapshot, TheFocusedFieldsBlockReadAloneReadsAsTheWholeWindow) {
  auto m = fieldWindow();
  auto kept = keptBy(m);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->lines[kept->lineBegin], "    AXTextArea value=\"ab\" [focused]");
  EXPECT_EQ(kept->lineEnd - kept->lineBegin, 2u);
  // Typing changes the field's text and what lies below it, twice, each read on the last.
  for (std::string text : {"abc", "abc\ndef"}) {
    m->setAttribute("field", "AXValue", AXValue(text));
    m->setAttribute("para", "AXValue", AXValue(text.substr(0, 3)));
    if (text.size() > 3) m->addChild("field", R"({"AXRole":"AXStaticText","AXValue":"def"})");
    int beforeReads = m->readCount("before"), lastReads = m->readCount("last");
    std::shared_ptr<const AXTreeSnapshot::FocusedBlock> next;
    auto partial = focusedChange(m, *kept, &next);
    ASSERT_TRUE(partial && partial->snapshot) << text;
    EXPECT_EQ(m->readCount("before"), beforeReads) << "elements outside the block are not read again";
    EXPECT_EQ(m->readCount("last"), lastReads);
    auto full = capture(m);
    ASSERT_TRUE(full.snapshot);
    EXPECT_EQ(join(partial->snapshot->lines), join(full.snapshot->lines)) << text;
    EXPECT_EQ(partial->snapshot->app, full.snapshot->app);
    EXPECT_EQ(partial->snapshot->window, full.snapshot->window);
    EXPECT_EQ(partial->snapshot->windowElement, full.snapshot->windowElement);
    EXPECT_EQ(partial->snapshot->observationRoots, full.snapshot->observationRoots);
    ASSERT_TRUE(next);
    kept = next;
  }
  EXPECT_EQ(kept->lineEnd - kept->lineBegin, 3u);
}

TEST(MacCaptureTreeSnapshot, AFocusedBlockIsNotReadAloneWhenTheWindowMayReadOtherwise) {
  using Change = std::function<void(pd::DesktopModel&)>;
  const std::vector<std::pair<std::string, Change>> cases = {
      {"focus moved", [](pd::DesktopModel& d) { d.setFocus(101, std::string("w"), std::string("last")); }},
      {"no focused window", [](pd::DesktopModel& d) { d.setFocus(101, std::nullopt, std::nullopt); }},
      {"window retitled", [](pd::DesktopModel& d) { d.setAttribute("w", "AXTitle", AXValue("Drafts")); }},
      {"web area in the block", [](pd::DesktopModel& d) { d.addChild("field", R"({"AXRole":"AXWebArea"})"); }},
      {"window in the block", [](pd::DesktopModel& d) { d.addChild("field", R"({"AXRole":"AXSheet"})"); }},
  };
  for (auto& [name, change] : cases) {
    auto m = fieldWindow();
    auto kept = keptBy(m);
    ASSERT_TRUE(kept) << name;
    change(*m);
    EXPECT_FALSE(focusedChange(m, *kept)) << name;
  }
  // The node limit: a block that grows reaches it in a full read.
  auto m = fieldWindow();
  auto kept = keptBy(m, 8);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(focusedChange(m, *kept, nullptr, 8));
  m->addChild("field", R"({"AXRole":"AXStaticText","AXValue":"more"})");
  EXPECT_FALSE(focusedChange(m, *kept, nullptr, 8));
  // Nothing is kept from a read that met the limit, or without a focused element below
  // the window.
  m->addChild("field", R"({"AXRole":"AXStaticText","AXValue":"more"})");
  EXPECT_FALSE(keptBy(m, 8));
  m = fieldWindow();
  m->setFocus(101, std::string("w"), std::nullopt);
  EXPECT_FALSE(keptBy(m));
  m->setFocus(101, std::string("w"), std::string("w"));
  EXPECT_FALSE(keptBy(m));
}
