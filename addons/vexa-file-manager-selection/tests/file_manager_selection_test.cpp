#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/desktop/file_manager_model.hpp"
#include "vexa-file-manager-selection/macos.hpp"

namespace {

using json = nlohmann::json;
using platform::desktop::FileManagerModel;
using platform::desktop::PasteboardItem;
namespace fms = addons::file_manager_selection::macos;

constexpr int32_t kPid = 77;

json item(const std::string& type, const std::string& data) { return json::array({json::array({type, data})}); }

// Finder with five menus; the fourth (Edit) holds Cut, Copy and Paste. `copyItem` is
// merged into Copy's attributes; the Copy lands `delayMs` after the press.
json finder(json copyItem = json::object(), json copied = json::array({item("public.file-url", "file:///tmp/a.txt")}),
            int delayMs = 20) {
  json elements = {
      {"app", {{"AXFocusedWindow", {{"elements", {"win"}}}}, {"AXMenuBar", {{"elements", {"bar"}}}}}},
      {"win", {{"AXDocument", "file:///Users/me/Docs/"}}},
      {"bar", {{"AXChildren", {{"elements", {"m0", "m1", "m2", "m3", "m4"}}}}}},
      {"m0", json::object()}, {"m1", json::object()}, {"m2", json::object()}, {"m4", json::object()},
      {"m3", {{"AXChildren", {{"elements", {"menu"}}}}}},
      {"menu", {{"AXChildren", {{"elements", {"cut", "copy", "paste"}}}}}},
      {"cut", {{"AXMenuItemCmdChar", "X"}, {"AXMenuItemCmdModifiers", 0}, {"AXEnabled", true}}},
      {"copy",
       {{"AXMenuItemCmdChar", "C"}, {"AXMenuItemCmdModifiers", 0}, {"AXEnabled", true},
        {"press", {{"items", copied}, {"delayMs", delayMs}}}}},
      {"paste", {{"AXMenuItemCmdChar", "V"}, {"AXMenuItemCmdModifiers", 0}, {"AXEnabled", true}}},
  };
  for (auto it = copyItem.begin(); it != copyItem.end(); ++it) elements["copy"][it.key()] = it.value();
  return {{"frontmost", {{"pid", kPid}, {"bundleIdentifier", "com.apple.finder"}}},
          {"apps", {{std::to_string(kPid), "app"}}},
          {"elements", elements},
          {"pasteboard", {{"changeCount", 5}, {"items", {item("public.utf8-plain-text", "mine")}}}},
          {"existingPaths", {"/Users/me/Docs"}}};
}

std::unique_ptr<FileManagerModel> load(const json& fixture) {
  auto m = FileManagerModel::load(fixture.dump());
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.failure().message);
  return std::move(m.value());
}

struct Outcome {
  fms::CapturedSelection result;
  int pressDone = 0;
  int64_t countAtPressDone = -1;
};

Outcome capture(FileManagerModel& m, uint32_t maxItems = 10, fms::Timing timing = {}) {
  Outcome run;
  run.result = fms::captureSelection(m, kPid, maxItems, [&] {
    ++run.pressDone;
    run.countAtPressDone = m.changeCount();
  }, timing);
  return run;
}

std::vector<PasteboardItem> mine() {
  return {PasteboardItem{{{"public.utf8-plain-text", "mine"}, {"org.nspasteboard.TransientType", ""}}}};
}

bool same(const std::vector<PasteboardItem>& a, const std::vector<PasteboardItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].pairs != b[i].pairs) return false;
  return true;
}

TEST(AddonsFileManagerSelection, ForegroundOnlyForTheFileManager) {
  auto m = load(finder());
  auto fg = fms::foregroundFileManager(*m);
  ASSERT_TRUE(fg);
  EXPECT_EQ(fg->pid, kPid);
  EXPECT_EQ(fg->readDeadlineMs, 3000u);
  EXPECT_TRUE(fg->needsKeylessPresent);
  for (json front : {json{{"pid", 3}, {"bundleIdentifier", "com.apple.Finder"}}, json{{"pid", 3}}, json(nullptr)}) {
    json f = finder();
    f["frontmost"] = front;
    EXPECT_FALSE(fms::foregroundFileManager(*load(f))) << front.dump();
  }
}

TEST(AddonsFileManagerSelection, CopiesReadsAndRestoresTheClipboard) {
  json copied = {item("public.file-url", "file:///tmp/a%20b.txt"), item("public.utf8-plain-text", "x"),
                 item("public.file-url", "https://example.org/"), item("public.file-url", "file:///tmp/dir/")};
  auto m = load(finder({}, copied));
  Outcome run = capture(*m);
  EXPECT_EQ(run.result.paths, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/dir"}));
  EXPECT_EQ(run.result.folder, std::optional<std::string>("/Users/me/Docs"));
  EXPECT_EQ(run.result.diag, "pressed win=1 doctype=string folder=/Users/me/Docs");
  EXPECT_EQ(run.pressDone, 1);
  EXPECT_EQ(run.countAtPressDone, 5);  // called before the Copy landed
  EXPECT_TRUE(same(m->contents(), mine()));  // restored, marked transient after its own pairs
}

TEST(AddonsFileManagerSelection, MaxItemsCapsReadingButStillRestores) {
  json copied = {item("public.file-url", "file:///a"), item("public.file-url", "file:///b")};
  EXPECT_EQ(capture(*load(finder({}, copied)), 1).result.paths, std::vector<std::string>{"/a"});
  auto m = load(finder({}, copied));
  auto zero = capture(*m, 0);
  EXPECT_TRUE(zero.result.paths.empty());
  EXPECT_EQ(zero.result.diag.rfind("pressed", 0), 0u);
  EXPECT_TRUE(same(m->contents(), mine()));
}

TEST(AddonsFileManagerSelection, CopyItemNotFoundOrDisabledSkips) {
  struct Case {
    const char* name;
    json copy;
  } cases[] = {
      {"disabled", {{"AXEnabled", false}}},
      {"enabled unreadable", {{"AXEnabled", {{"error", true}}}}},
      {"lower-case c", {{"AXMenuItemCmdChar", "c"}}},
      {"option-command", {{"AXMenuItemCmdModifiers", 1}}},
      {"press fails", {{"press", "fail"}}},
  };
  for (const auto& c : cases) {
    auto m = load(finder(c.copy));
    Outcome run = capture(*m);
    EXPECT_EQ(run.result.diag, "skip win=1 doctype=string folder=/Users/me/Docs") << c.name;
    EXPECT_TRUE(run.result.paths.empty()) << c.name;
    EXPECT_EQ(run.pressDone, 1) << c.name;
    EXPECT_EQ(m->changeCount(), 5) << c.name;  // untouched
  }
}

// A clipboard whose contents could not be read whole is not pressed over: the Copy would
// put what the snapshot lacks out of reach for good.
TEST(AddonsFileManagerSelection, ClipboardNotReadWholeIsNotPressedOver) {
  for (const char* reason : {"timeout", "refused"}) {
    json f = finder();
    f["pasteboard"]["unreadable"] = reason;
    auto m = load(f);
    Outcome run = capture(*m);
    EXPECT_EQ(run.result.diag, std::string("skip win=1 doctype=string folder=/Users/me/Docs pasteboard=") + reason);
    EXPECT_TRUE(run.result.paths.empty());
    EXPECT_EQ(run.result.folder, std::optional<std::string>("/Users/me/Docs"));
    EXPECT_EQ(run.pressDone, 1);
    EXPECT_EQ(m->pressCount("copy"), 0) << reason;
    EXPECT_EQ(m->changeCount(), 5) << reason;
    EXPECT_TRUE(same(m->contents(), {PasteboardItem{{{"public.utf8-plain-text", "mine"}}}})) << reason;
  }
}

TEST(AddonsFileManagerSelection, SearchesOtherMenusWhenTheFourthHasNoCopy) {
  json f = finder();
  f["elements"]["m1"] = f["elements"]["m3"];
  f["elements"]["m3"] = json::object();
  auto m = load(f);
  EXPECT_EQ(capture(*m).result.diag.rfind("pressed", 0), 0u);
  EXPECT_EQ(m->pressCount("copy"), 1);
}

TEST(AddonsFileManagerSelection, DiagnosticPartsFollowWindowAndDocument) {
  struct Case {
    json window;    // AXFocusedWindow of the application
    json document;  // AXDocument of the window (absent when null is not meant)
    const char* diag;
    std::optional<std::string> folder;
  } cases[] = {
      {json{{"error", true}}, nullptr, "pressed win=0", std::nullopt},
      {json(nullptr), nullptr, "pressed win=0", std::nullopt},
      {json{{"elements", {"win"}}}, json(nullptr), "pressed win=1 doctype=null", std::nullopt},
      {json{{"elements", {"win"}}}, "https://x/", "pressed win=1 doctype=string folder=-", std::nullopt},
      {json{{"elements", {"win"}}}, "file:///gone", "pressed win=1 doctype=string folder=-", std::nullopt},
      {json{{"elements", {"win"}}}, json{{"url", "file:///Users/me/Docs/"}},
       "pressed win=1 doctype=url folder=/Users/me/Docs", "/Users/me/Docs"},
      {json{{"elements", {"win"}}}, json{{"url", nullptr}}, "pressed win=1 doctype=url", std::nullopt},
      {json{{"elements", {"win"}}}, json{{"other", true}}, "pressed win=1 doctype=url", std::nullopt},
  };
  for (const auto& c : cases) {
    json f = finder();
    f["elements"]["app"]["AXFocusedWindow"] = c.window;
    f["elements"]["win"]["AXDocument"] = c.document;
    auto m = load(f);
    Outcome run = capture(*m);
    EXPECT_EQ(run.result.diag, c.diag) << c.document.dump();
    EXPECT_EQ(run.result.folder, c.folder) << c.document.dump();
  }
  json f = finder();
  f["apps"] = json::object();
  auto m = load(f);
  Outcome run = capture(*m);
  EXPECT_EQ(run.result.diag, "skip");
  EXPECT_EQ(run.pressDone, 1);
}

TEST(AddonsFileManagerSelection, EmptyClipboardStaysEmpty) {
  json f = finder();
  f["pasteboard"]["items"] = json::array();
  auto m = load(f);
  EXPECT_EQ(capture(*m).result.paths.size(), 1u);
  EXPECT_TRUE(m->contents().empty());
}

TEST(AddonsFileManagerSelection, LateCopyIsNotRestoredOver) {
  auto m = load(finder({}, json::array({item("public.file-url", "file:///late")}), 150));
  Outcome run = capture(*m, 10, fms::Timing{std::chrono::milliseconds(40), std::chrono::milliseconds(5),
                                       std::chrono::milliseconds(1000)});
  EXPECT_EQ(run.result.diag.rfind("pressed", 0), 0u);
  EXPECT_TRUE(run.result.paths.empty());
  m->settle();
  ASSERT_EQ(m->contents().size(), 1u);
  EXPECT_EQ(m->contents()[0].pairs[0].second, "file:///late");
}

TEST(AddonsFileManagerSelection, AnotherWritersContentStays) {
  auto m = load(finder());
  auto* model = m.get();
  // The second items read is the capture's own read of the Copy; then another app writes.
  model->onItemsRead([model](int n) {
    if (n == 2) model->writeObjects({PasteboardItem{{{"public.utf8-plain-text", "theirs"}}}});
  });
  EXPECT_EQ(capture(*m).result.paths.size(), 1u);
  auto now = m->contents();
  ASSERT_FALSE(now.empty());
  EXPECT_EQ(now.back().pairs[0].second, "theirs");
  for (const auto& i : now) EXPECT_NE(i.pairs[0].second, "mine");
}

TEST(AddonsFileManagerSelection, ConcurrentCapturesKeepTheUsersClipboard) {
  auto m = load(finder());
  std::vector<std::thread> threads;
  std::atomic<int> resolved{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (capture(*m).result.paths == std::vector<std::string>{"/tmp/a.txt"}) ++resolved;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(resolved, 4);
  // Unserialised, a later capture would snapshot an earlier one's Copy and put it back.
  auto now = m->contents();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].pairs[0], (std::pair<std::string, std::string>{"public.utf8-plain-text", "mine"}));
}

}  // namespace
