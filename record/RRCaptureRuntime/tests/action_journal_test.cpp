#include "RRCaptureRuntime/action_journal.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <thread>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/testing/temp_dir.hpp"

namespace rr {
namespace {

using Json = nlohmann::json;

struct JournalFixture {
  base::testing::TempDir folder{"rrjournal-"};
  std::filesystem::path root = folder.path();
  SessionMeta meta;
  SessionStore store{""};
  RecordedActionClient client{"client-1", "mcp", std::string("agent"), std::string("1.0"), std::nullopt};

  JournalFixture() {
    store = SessionStore(root);
    meta = SessionMeta::make(base::Uuid::random().text(), 1, std::nullopt, std::nullopt, "/e");
    std::filesystem::create_directories(*store.directory(meta.id));
  }
  std::string path() const { return (*store.directory(meta.id) / "actions.jsonl").string(); }
  std::vector<Json> lines() const {
    std::ifstream in(path());
    std::vector<Json> out;
    for (std::string l; std::getline(in, l);) out.push_back(Json::parse(l));
    return out;
  }
};

TEST(RRJournal, WritesAcceptedStartedFinishedAndCutoffInSequence) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 8);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  EXPECT_EQ(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt).error(),
            std::string(RecordingActionJournal::kAlreadyRecording));
  auto t = j.begin("act-1", f.client, "click", std::nullopt);
  ASSERT_TRUE(t);
  RecordedActionTarget target;
  target.app = "com.example.editor";
  target.role = "AXButton";
  target.resolution = "exact";
  target.url = "https://user:pw@example.com/p?token=abc&q=1";
  j.started(*t, target, {{"text", RecordedActionValue("hello")}}, {});
  j.started(*t, target, {}, {});  // a repeat is ignored
  RecordedActionOutcome outcome;
  outcome.ok = true;
  outcome.effect = "pressed";
  j.finish(*t, outcome);
  j.finish(*t, outcome);  // a repeat is ignored
  for (const char* id : {"c", "a", "b"}) ASSERT_TRUE(j.begin(id, f.client, "type", std::nullopt));
  EXPECT_TRUE(j.endSession(f.meta.id, false));
  auto lines = f.lines();
  ASSERT_EQ(lines.size(), 7u);
  std::vector<std::string> phases;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["sequence"], i + 1);
    EXPECT_EQ(lines[i]["schemaVersion"], 1);
    EXPECT_EQ(lines[i]["recordingID"], f.meta.id);
    phases.push_back(lines[i]["phase"]);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"accepted", "started", "finished", "accepted", "accepted", "accepted",
                                              "cutoff"}));
  EXPECT_FALSE(lines[0]["client"].contains("taskID"));
  EXPECT_EQ(lines[1]["parameters"]["text"], "hello");
  EXPECT_EQ(lines[1]["target"]["url"].get<std::string>().find("pw"), std::string::npos);
  EXPECT_EQ(lines[2]["outcome"]["effect"], "pressed");
  EXPECT_EQ(lines[6]["unfinishedActionIDs"], Json::array({"a", "b", "c"}));
  EXPECT_EQ(lines[6]["unfinishedActionCount"], 3);
  EXPECT_EQ(j.sessionInfo(f.meta.id)->actionCount, 4);
  EXPECT_FALSE(j.lastWarning(f.meta.id));
  EXPECT_TRUE(j.endSession("unknown", true));
  // Closed: a second end writes no second cutoff.
  EXPECT_TRUE(j.endSession(f.meta.id, false));
  EXPECT_EQ(f.lines().size(), 7u);
  EXPECT_FALSE(j.begin("late", f.client, "click", std::nullopt));
}

TEST(RRJournal, ASessionFolderSwappedForALinkKeepsItsLinesInTheFolder) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 8);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  const auto folder = *f.store.directory(f.meta.id), moved = f.root / "moved", decoy = f.root / "decoy";
  std::filesystem::create_directories(decoy);
  std::ofstream(decoy / "actions.jsonl") << "theirs\n";
  std::filesystem::rename(folder, moved);
  std::filesystem::create_directory_symlink(decoy, folder);
  ASSERT_TRUE(j.begin("act-1", f.client, "click", std::nullopt));
  EXPECT_TRUE(j.endSession(f.meta.id, false));
  std::ifstream theirs(decoy / "actions.jsonl");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs\n");
  std::ifstream ours(moved / "actions.jsonl");
  int lines = 0;
  for (std::string l; std::getline(ours, l);) ++lines;
  EXPECT_EQ(lines, 2);  // accepted, cutoff
}

TEST(RRJournal, TheCutoffNamesAtMost128UnfinishedActions) {
  JournalFixture f;
  RecordingActionJournal j(512, 1 << 22, 300);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(j.begin("id-" + std::to_string(1000 + i), f.client, "t", std::nullopt));
  j.endSession(f.meta.id, false);
  auto cutoff = f.lines().back();
  EXPECT_EQ(cutoff["phase"], "cutoff");
  EXPECT_EQ(cutoff["unfinishedActionCount"], 200);
  ASSERT_EQ(cutoff["unfinishedActionIDs"].size(), 128u);
  EXPECT_EQ(cutoff["unfinishedActionIDs"][0], "id-1000");
  EXPECT_EQ(cutoff["unfinishedActionIDs"][127], "id-1127");
}

TEST(RRJournal, RefusedActionsBecomeOneGapLineAndAWarning) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 2);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  EXPECT_FALSE(j.begin("   ", f.client, "click", std::nullopt));
  EXPECT_FALSE(j.begin(std::string(129, 'x'), f.client, "click", std::nullopt));
  RecordedActionClient badTransport = f.client;
  badTransport.transport = std::string(65, 't');
  EXPECT_FALSE(j.begin("ok", badTransport, "click", std::nullopt));
  j.drain();
  auto t1 = j.begin("one", f.client, "click", std::nullopt);
  auto t2 = j.begin("two", f.client, "click", std::nullopt);
  EXPECT_FALSE(j.begin("three", f.client, "click", std::nullopt));  // two pending at most
  j.finish(*t1, {});
  EXPECT_TRUE(j.begin("three", f.client, "click", std::nullopt));
  EXPECT_TRUE(j.endSession(f.meta.id, false));
  int gaps = 0;
  std::int64_t dropped = 0;
  for (const auto& l : f.lines()) {
    if (l["phase"] == "gap") {
      ++gaps;
      dropped += l["droppedCount"].get<std::int64_t>();
      EXPECT_EQ(l["omitted"], Json::array({"journal_overflow"}));
    }
  }
  EXPECT_EQ(dropped, 4);
  EXPECT_GE(gaps, 1);
  EXPECT_EQ(j.lastWarning(f.meta.id), std::string(RecordingActionJournal::kOverflowWarning));
  (void)t2;
}

TEST(RRJournal, QueueLimitsTurnASlowDiskIntoGaps) {
  JournalFixture f;
  std::atomic<bool> release{false};
  RecordingActionJournal j(2, 1 << 20, 100, [&](const std::string& p, const std::string& line) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return RecordingActionJournal::appendLine(p, line);
  });
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  int accepted = 0;
  for (int i = 0; i < 10; ++i) accepted += j.begin("a" + std::to_string(i), f.client, "t", std::nullopt) != nullptr;
  EXPECT_LE(accepted, 3);  // two queued, plus one the writer may already hold
  release = true;
  j.endSession(f.meta.id, false);
  std::int64_t dropped = 0;
  for (const auto& l : f.lines()) {
    if (l["phase"] == "gap") dropped += l["droppedCount"].get<std::int64_t>();
  }
  EXPECT_EQ(dropped + accepted, 10);
}

TEST(RRJournal, ExcludedAndSecureTargetsHideTheirContent) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 8);
  auto filter = RecordFilter::make({"com.example.secret"}, {}, {}, true, std::nullopt);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, filter, std::nullopt));
  auto excluded = j.begin("x", f.client, "type", std::nullopt);
  RecordedActionTarget secretApp;
  secretApp.app = "com.example.secret";
  secretApp.resolution = "exact";
  j.started(*excluded, secretApp, {{"text", RecordedActionValue("pw")}}, {"given"});
  RecordedActionOutcome o;
  o.error = "typed pw";
  o.ok = false;
  j.finish(*excluded, o);
  auto secure = j.begin("s", f.client, "type", std::nullopt);
  RecordedActionTarget field;
  field.app = "com.example.editor";
  field.role = "AXSecureTextField";
  field.name = "Password";
  field.resolution = "exact";
  field.windowID = 7;
  j.started(*secure, field, {{"text", RecordedActionValue("pw")}}, {});
  j.endSession(f.meta.id, false);
  auto lines = f.lines();
  EXPECT_FALSE(lines[1].contains("target"));
  EXPECT_FALSE(lines[1].contains("parameters"));
  EXPECT_EQ(lines[1]["omitted"], Json::array({"given", "target_excluded"}));
  EXPECT_FALSE(lines[2]["outcome"].contains("error"));
  EXPECT_EQ(lines[2]["outcome"]["ok"], false);
  EXPECT_EQ(lines[4]["omitted"], Json::array({"secure_input"}));
  EXPECT_FALSE(lines[4].contains("parameters"));
  EXPECT_EQ(lines[4]["target"], Json::parse(R"({"app":"com.example.editor","role":"AXSecureTextField",
      "resolution":"exact","windowID":7,"secureInput":true})"));
  EXPECT_EQ(j.sessionInfo(f.meta.id)->actionCount, 1);  // the excluded one does not count
}

TEST(RRJournal, ParametersAreCutToTheirBudget) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 8);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  RecordedAction::Parameters wide;
  for (int i = 0; i < 70; ++i) wide["k" + std::to_string(100 + i)] = RecordedActionValue(i);
  RecordedActionValue deep("leaf");
  for (int i = 0; i < 5; ++i) deep = RecordedActionValue(RecordedActionValue::Array{deep});
  RecordedAction::Parameters nested{{"deep", deep},
                                    {"big", RecordedActionValue(std::string(5000, 'x'))},
                                    {std::string(129, 'k'), RecordedActionValue(1)},
                                    {"ok", RecordedActionValue(true)}};
  for (const auto& params : {wide, nested}) {
    auto t = j.begin("a", f.client, "t", std::nullopt);
    j.started(*t, std::nullopt, params, {});
    j.finish(*t, {});
  }
  j.endSession(f.meta.id, false);
  auto lines = f.lines();
  const Json& w = lines[1];
  EXPECT_EQ(w["parameters"].size(), 64u);
  EXPECT_EQ(w["omitted"], Json::array({"parameter_limits"}));
  const Json& n = lines[4]["parameters"];
  // "deep" sits at depth 1 and its five arrays reach depth 6.
  EXPECT_EQ(n["deep"][0][0][0][0][0], "[OMITTED_BUDGET]");
  EXPECT_EQ(n["big"], "[OMITTED_OVERSIZE]");
  EXPECT_FALSE(n.contains(std::string(129, 'k')));
  EXPECT_EQ(n["ok"], true);
}

TEST(RRJournal, DiscardEmptiesTheFileAndZeroesTheCount) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 8);
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), std::nullopt));
  ASSERT_TRUE(j.begin("a", f.client, "t", std::nullopt));
  EXPECT_TRUE(j.endSession(f.meta.id, true));
  struct stat st {};
  ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(j.sessionInfo(f.meta.id)->actionCount, 0);
}

TEST(RRJournal, TaskScopedSessionsIgnoreOtherTasks) {
  JournalFixture f;
  RecordingActionJournal j(64, 1 << 20, 8);
  auto task = base::Uuid::random();
  ASSERT_TRUE(j.beginSession(f.meta, f.store, RecordFilter::standard(), task));
  EXPECT_FALSE(j.begin("a", f.client, "t", std::nullopt));
  EXPECT_FALSE(j.begin("a", f.client, "t", base::Uuid::random()));
  EXPECT_TRUE(j.begin("a", f.client, "t", task));
  j.endSession(f.meta.id, false);
  EXPECT_FALSE(j.lastWarning(f.meta.id));  // not counted as drops
}

TEST(RRJournal, ALineIsWrittenWholeOrCutBack) {
  JournalFixture f;
  std::ofstream(f.path()) << "{\"first\":1}\n";
  {
    // A full disk, as a file size limit: the write comes up short and is cut back.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = std::filesystem::file_size(f.path()) + 5;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    auto shortWrite = RecordingActionJournal::appendLine(f.path(), "{\"lost\":true}\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(shortWrite);
  }
  EXPECT_EQ(std::filesystem::file_size(f.path()), 12u);
  EXPECT_TRUE(RecordingActionJournal::appendLine(f.path(), "{\"second\":2}\n"));
  auto bad = RecordingActionJournal::appendLine((f.root / "missing").string(), "{}\n");
  EXPECT_FALSE(bad);
  std::filesystem::create_symlink(f.path(), f.root / "link");
  EXPECT_FALSE(RecordingActionJournal::appendLine((f.root / "link").string(), "{}\n"));
  EXPECT_EQ(f.lines().size(), 2u);
  // A failing writer sets the I/O warning, which replaces the overflow one.
  RecordingActionJournal j(64, 1 << 20, 8, [](const std::string&, const std::string&) -> base::Result<void> {
    return base::fail("disk full");
  });
  JournalFixture g;
  ASSERT_TRUE(j.beginSession(g.meta, g.store, RecordFilter::standard(), std::nullopt));
  EXPECT_FALSE(j.begin(" ", g.client, "t", std::nullopt));
  j.begin("a", g.client, "t", std::nullopt);
  j.endSession(g.meta.id, false);
  EXPECT_EQ(j.lastWarning(g.meta.id), std::string(RecordingActionJournal::kIOWarning));
}

}  // namespace
}  // namespace rr
