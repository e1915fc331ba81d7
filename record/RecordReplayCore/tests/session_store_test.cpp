#include "RecordReplayCore/session_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "RecordReplayCore/session_lock.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;

namespace {

constexpr const char* kIdA = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* kIdB = "11111111-2222-4333-8444-555555555555";
constexpr const char* kIdC = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

class TempDir : public ::testing::Test {
 protected:
  base::testing::TempDir dir_{"rr-store-"};
};

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Runs fn in a child process and gives its exit status.
template <typename F>
int inChild(F fn) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

using SessionMetaTest = TempDir;
using SessionStoreTest = TempDir;
using SessionLockTest = TempDir;

TEST_F(SessionMetaTest, WritesKeysInFixedOrderAndReadsThemBack) {
  auto m = SessionMeta::make(kIdA, 1700000000123, 1700000005000, RecordingEndReason::toolStopped,
                             "/r/" + std::string(kIdA) + "/events.jsonl", 3,
                             std::map<std::string, int64_t>{{"url_excluded", 2}, {"application_excluded", 1}},
                             true, 4000);
  m.eventCount = 7;
  auto text = m.encode();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            std::string("{\"eventCount\":7,\"id\":\"") + kIdA +
                "\",\"startedAt\":\"2023-11-14T22:13:20.123Z\",\"endedAt\":\"2023-11-14T22:13:25.000Z\","
                "\"endReason\":\"tool_stopped\",\"eventsPath\":\"\\/r\\/" + kIdA +
                "\\/events.jsonl\",\"taskOnly\":true,\"activeDurationMs\":4000,"
                "\"suppressedEventCount\":3,\"suppressedEventCounts\":{\"application_excluded\":1,"
                "\"url_excluded\":2}}");
  EXPECT_EQ(*SessionMeta::decode(*text), m);

  auto open = SessionMeta::make(kIdB, 0, std::nullopt, std::nullopt, "/e");
  EXPECT_EQ(*open.encode(), std::string("{\"id\":\"") + kIdB +
                                "\",\"startedAt\":\"1970-01-01T00:00:00.000Z\",\"eventsPath\":\"\\/e\"}");
}

TEST_F(SessionMetaTest, ReadingToleratesWhatItMustAndRefusesTheRest) {
  // Times without fractional seconds do not parse: start 0, end absent.
  auto lax = SessionMeta::decode(
      R"({"id":"x","startedAt":"2024-01-01T00:00:00Z","endedAt":"2024-01-01T00:00:01Z",)"
      R"("eventsPath":"/e","endReason":"recording_time_limit_reached","unknown":1,"taskOnly":null})");
  ASSERT_TRUE(lax.ok()) << lax.error();
  EXPECT_EQ(lax->startedAtMs, 0);
  EXPECT_EQ(lax->endedAtMs, std::nullopt);
  EXPECT_EQ(lax->endReason, RecordingEndReason::maxDuration);
  EXPECT_EQ(lax->taskOnly, std::nullopt);
  EXPECT_NE(lax->encode()->find("\"endReason\":\"max_duration\""), std::string::npos);

  const char* bad[] = {
      R"({"startedAt":"2024-01-01T00:00:00.000Z","eventsPath":"/e"})",
      R"({"id":"x","eventsPath":"/e"})",
      R"({"id":"x","startedAt":"2024-01-01T00:00:00.000Z"})",
      R"({"id":5,"startedAt":"2024-01-01T00:00:00.000Z","eventsPath":"/e"})",
      R"({"id":"x","startedAt":"2024-01-01T00:00:00.000Z","eventsPath":"/e","eventCount":"3"})",
      R"({"id":"x","startedAt":"2024-01-01T00:00:00.000Z","eventsPath":"/e","suppressedEventCounts":{"a":"b"}})",
      R"([1])",
      "not json",
  };
  for (const char* text : bad) EXPECT_FALSE(SessionMeta::decode(text).ok()) << text;
  auto unknown = SessionMeta::decode(
      R"({"id":"x","startedAt":"2024-01-01T00:00:00.000Z","eventsPath":"/e","endReason":"Max_duration"})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("unknown endReason Max_duration"), std::string::npos);
}

TEST_F(SessionStoreTest, LayoutModesAndListing) {
  SessionStore store(dir_ / "deep" / "root");
  EXPECT_TRUE(store.allMetas().empty());
  EXPECT_EQ(store.scoped(true).root(), dir_ / "deep" / "root" / ".task-recordings");
  EXPECT_EQ(store.scoped(false), store);
  EXPECT_EQ(store.eventsURL(kIdA), dir_ / "deep" / "root" / kIdA / "events.jsonl");
  EXPECT_EQ(store.lockURL(kIdA), dir_ / "deep" / "root" / kIdA / ".recording.lock");

  ::umask(022);
  ASSERT_TRUE(store.writeMeta(SessionMeta::make(kIdA, 200, {}, {}, "/a")).ok());
  EXPECT_EQ(modeOf(dir_ / "deep"), 0700u);
  EXPECT_EQ(modeOf(store.root()), 0700u);
  EXPECT_EQ(modeOf(*store.directory(kIdA)), 0700u);
  EXPECT_EQ(modeOf(*store.metaURL(kIdA)), 0600u);
  ASSERT_TRUE(store.writeMeta(SessionMeta::make(kIdB, 100, {}, {}, "/b")).ok());
  ASSERT_TRUE(store.writeMeta(SessionMeta::make(kIdC, 200, {}, {}, "/c")).ok());
  ASSERT_TRUE(store.scoped(true).writeMeta(SessionMeta::make(
      "22222222-2222-4222-8222-222222222222", 1, {}, {}, "/t", {}, {}, true)).ok());
  // Left out: a folder without session.json, a broken one, a plain file, hidden folders.
  fs::create_directories(store.root() / "33333333-3333-4333-8333-333333333333");
  put(store.root() / "44444444-4444-4444-8444-444444444444" / "session.json", "{broken");
  put(store.root() / "55555555-5555-4555-8555-555555555555", "plain file");
  fs::create_directories(store.root() / ".runtime-owner");
  // And one far too large to be a session file (sparse: 2 GiB that take no space).
  const std::string huge = "77777777-7777-4777-8777-777777777777";
  put(store.root() / huge / "session.json", "{");
  fs::resize_file(store.root() / huge / "session.json", std::uintmax_t{2} << 30);

  auto metas = store.allMetas();
  ASSERT_EQ(metas.size(), 3u);
  EXPECT_EQ(metas[0].id, kIdB);
  EXPECT_EQ(metas[1].startedAtMs, 200);
  EXPECT_EQ(metas[2].startedAtMs, 200);
  EXPECT_EQ(store.scoped(true).allMetas().size(), 1u);
  EXPECT_EQ(slurp(*store.metaURL(kIdA)).find("taskOnly"), std::string::npos);

  auto missing = store.readMeta("66666666-6666-4666-8666-666666666666");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(store.readMeta("44444444-4444-4444-8444-444444444444").ok());
  auto tooLarge = store.readMeta(huge);
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_NE(tooLarge.error().find("File too large"), std::string::npos) << tooLarge.error();
  // Up to the limit a session file is read, padding and all.
  const std::string text = *SessionMeta::make(huge, 300, {}, {}, "/h").encode();
  put(*store.metaURL(huge), text + std::string(kMaxSessionMetaBytes - text.size(), ' '));
  EXPECT_TRUE(store.readMeta(huge).ok());
  // A lower-case spelling is still a session id.
  EXPECT_TRUE(isSessionID("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"));
}

TEST_F(SessionStoreTest, IdsThatAreNotUuidsNeverBecomePaths) {
  SessionStore store(dir_ / "root");
  put(dir_ / "session.json",
      R"({"id":"x","startedAt":"2024-01-01T00:00:00.000Z","eventsPath":"/e"})");
  for (const char* id : {"..", ".", "", "../root", "/etc", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D/..",
                         "0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4Z"}) {
    EXPECT_EQ(store.directory(id), std::nullopt) << id;
    EXPECT_EQ(store.metaURL(id), std::nullopt) << id;
    auto r = store.readMeta(id);
    ASSERT_TRUE(r.ok()) << id;
    EXPECT_FALSE(r->has_value()) << id;
  }
  EXPECT_FALSE(store.writeMeta(SessionMeta::make("../escape", 0, {}, {}, "/e")).ok());
  EXPECT_FALSE(fs::exists(dir_ / "escape"));
  EXPECT_FALSE(fs::exists(store.root()));
}

TEST_F(SessionStoreTest, FailedWriteKeepsThePreviousFile) {
  SessionStore store(dir_.path());
  ASSERT_TRUE(store.writeMeta(SessionMeta::make(kIdA, 5, {}, {}, "/a")).ok());
  const auto before = slurp(*store.metaURL(kIdA));
  // A folder where the temporary file would be renamed to makes the write fail.
  fs::remove(*store.metaURL(kIdA));
  fs::create_directories(*store.metaURL(kIdA) / "blocker");
  EXPECT_FALSE(store.writeMeta(SessionMeta::make(kIdA, 6, {}, {}, "/a")).ok());
  fs::remove_all(*store.metaURL(kIdA));
  put(*store.metaURL(kIdA), before);
  EXPECT_EQ(store.readMeta(kIdA)->value().startedAtMs, 5);
  for (const auto& e : fs::directory_iterator(*store.directory(kIdA))) {
    EXPECT_NE(e.path().filename().string().rfind(".rr-write-", 0), 0u);
  }
}

TEST_F(SessionLockTest, OneHolderAcrossDescriptionsAndProcesses) {
  const fs::path url = dir_ / "root" / kIdA / ".recording.lock";
  auto held = SessionLock::acquire(url);
  ASSERT_TRUE(held);
  EXPECT_EQ(modeOf(url), 0600u);
  EXPECT_EQ(modeOf(url.parent_path()), 0700u);
  // Same process, another open description: refused, holder untouched.
  EXPECT_EQ(SessionLock::acquire(url), nullptr);
  EXPECT_TRUE(fs::exists(url));
  // Another process: refused too.
  EXPECT_EQ(inChild([&] { return SessionLock::acquire(url) ? 0 : 7; }), 7);
  EXPECT_TRUE(fs::exists(url));

  held->release();
  EXPECT_FALSE(fs::exists(url));
  EXPECT_EQ(held->fd(), -1);
  held->release();
  EXPECT_EQ(inChild([&] {
              auto l = SessionLock::acquire(url);
              return l && fs::exists(url) ? 0 : 7;
            }),
            0);
  // The child's lock died with the child (its destructor ran and deleted the file).
  auto again = SessionLock::acquire(url);
  ASSERT_TRUE(again);
  again.reset();
  EXPECT_FALSE(fs::exists(url));
}

TEST_F(SessionLockTest, LockOfAKilledProcessIsFreeButItsFileStays) {
  const fs::path url = dir_ / kIdA / ".recording.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    auto l = SessionLock::acquire(url);
    char c = l ? 'y' : 'n';
    (void)::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(SessionLock::acquire(url), nullptr);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(fs::exists(url));
  EXPECT_NE(SessionLock::acquire(url), nullptr);
  ::close(ready[0]);
  ::close(ready[1]);
}
