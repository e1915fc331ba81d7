#include "RecordReplayCore/recording_service.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;
using D = NormalizerDecision;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<RecordedEvent> readEvents(const std::string& path) {
  auto r = JSONLStore(path).readAll();
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : std::vector<RecordedEvent>{};
}

RecordedEvent ev(EventKind kind, int64_t t, const char* bundle = "com.example.Editor") {
  auto e = newEvent(kind, EventSource::eventTap, t);
  e.app = EventApp{std::string(bundle), std::nullopt};
  return e;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<SessionStore>(dir_ / "recordings");
    service_ = std::make_unique<RecordingService>(*store_, [this] { return now_; });
  }

  base::testing::TempDir dir_{"rr-service-"};
  int64_t now_ = 1700000000000;
  std::unique_ptr<SessionStore> store_;
  std::unique_ptr<RecordingService> service_;
};

}  // namespace

TEST_F(ServiceTest, StartWritesTheSessionAndRefusesASecond) {
  auto started = service_->start(RecordFilter::standard(), false);
  ASSERT_TRUE(started.ok()) << started.error();
  const SessionMeta meta = *started;
  EXPECT_TRUE(isSessionID(meta.id));
  EXPECT_EQ(meta.id, base::Uuid::parse(meta.id)->text());
  EXPECT_EQ(meta.startedAtMs, now_);
  EXPECT_EQ(meta.eventsPath, (store_->root() / meta.id / "events.jsonl").string());
  const fs::path lock = *store_->lockURL(meta.id);
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_EQ(SessionLock::acquire(lock), nullptr);
  auto stored = store_->readMeta(meta.id);
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ(**stored, meta);
  auto events = readEvents(meta.eventsPath);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::sessionStarted);
  EXPECT_EQ(events[0].timestampMs, meta.startedAtMs);
  EXPECT_TRUE(service_->isRecording());
  EXPECT_TRUE(service_->isRecording(meta.id));
  EXPECT_EQ(service_->eventCount(meta.id, false), 1);

  auto second = service_->start(RecordFilter::standard(), false);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "a recording is already active (session " + meta.id +
                                ") \xE2\x80\x94 stop it before starting another");
  EXPECT_EQ(service_->meta(), meta);

  now_ += 5000;
  auto stopped = service_->stop(RecordingEndReason::toolStopped);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_FALSE(fs::exists(lock));
  events = readEvents(meta.eventsPath);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().kind, EventKind::sessionEnded);
  EXPECT_EQ(events.back().timestampMs, stopped->endedAtMs);
  EXPECT_EQ(stopped->eventCount, 2);
  EXPECT_EQ(stopped->suppressedEventCount, 0);
  EXPECT_EQ(stopped->activeDurationMs, std::nullopt);
  const std::string json = slurp(*store_->metaURL(meta.id));
  EXPECT_NE(json.find("\"endReason\":\"tool_stopped\""), std::string::npos);
  EXPECT_EQ(json.find("suppressedEventCounts"), std::string::npos);
  EXPECT_EQ(json.find("activeDurationMs"), std::string::npos);

  // A second stop returns the same and writes nothing.
  const auto before = fs::last_write_time(*store_->metaURL(meta.id));
  now_ += 1000;
  EXPECT_EQ(*service_->stop(RecordingEndReason::maxDuration), *stopped);
  EXPECT_EQ(fs::last_write_time(*store_->metaURL(meta.id)), before);

  auto next = service_->start(RecordFilter::standard(), false);
  ASSERT_TRUE(next.ok());
  EXPECT_NE(next->id, meta.id);
  EXPECT_EQ(service_->eventCount(meta.id, false), 2);
  EXPECT_EQ(service_->latest()->id, next->id);
}

TEST_F(ServiceTest, IngestTakesOnlyWhatItShould) {
  auto filter = RecordFilter::make({"com.example.Secret"}, {"bank.example"}, {}, true, std::nullopt);
  const auto meta = *service_->start(filter, false);
  EXPECT_EQ(service_->ingest(ev(EventKind::navigate, now_ + 1), meta.id), D::appended());
  EXPECT_EQ(service_->ingest(ev(EventKind::navigate, now_ + 2), std::string("11111111-2222-4333-8444-555555555555")),
            std::nullopt);
  EXPECT_EQ(service_->ingest(ev(EventKind::navigate, now_ + 3, "com.example.Secret")),
            D::dropped("suppressed: application_excluded"));
  auto page = ev(EventKind::navigate, now_ + 4);
  page.window = EventWindow{std::nullopt, std::string("https://my.bank.example/login")};
  EXPECT_EQ(service_->ingest(page), D::dropped("suppressed: url_excluded"));
  EXPECT_EQ(service_->ingest(ev(EventKind::navigate, now_ + 5, "com.example.Secret")),
            D::dropped("suppressed: application_excluded"));
  EXPECT_EQ(service_->suppressedEventCount(meta), 3);
  EXPECT_EQ(service_->disposition(std::nullopt, EventApp{std::string("com.example.Secret"), {}}, std::nullopt),
            RecordDisposition::suppressed(SuppressionReason::applicationExcluded));
  service_->setInputEnabled(false);
  EXPECT_EQ(service_->ingest(ev(EventKind::navigate, now_ + 6)), std::nullopt);
  service_->setInputEnabled(true);
  auto stopped = *service_->stop(RecordingEndReason::controlsStopped);
  EXPECT_EQ(stopped.eventCount, 3);
  EXPECT_EQ(stopped.suppressedEventCount, 3);
  EXPECT_EQ(stopped.suppressedEventCounts,
            (std::map<std::string, int64_t>{{"application_excluded", 2}, {"url_excluded", 1}}));
  EXPECT_EQ(service_->suppressedEventCount(stopped), 3);
  EXPECT_EQ(service_->ingest(ev(EventKind::navigate, now_ + 7)), std::nullopt);
  EXPECT_EQ(readEvents(meta.eventsPath).size(), 3u);
}

TEST_F(ServiceTest, PausedTimeComesOffTheActiveTime) {
  struct Case {
    std::vector<std::pair<int64_t, bool>> toggles;  // (ms after start, input enabled)
    int64_t stopAt;
    std::optional<int64_t> active;
  };
  const Case cases[] = {
      {{}, 20000, std::nullopt},
      {{{10000, false}, {15000, true}}, 20000, 15000},
      {{{10000, false}}, 20000, 10000},
      {{{2000, false}, {3000, true}, {4000, false}, {4000, false}, {9000, true}}, 10000, 4000},
  };
  for (const auto& c : cases) {
    const int64_t t0 = now_;
    const auto meta = *service_->start(RecordFilter::standard(), false);
    EXPECT_EQ(service_->timing(meta.id), std::nullopt);
    for (auto [at, enabled] : c.toggles) {
      now_ = t0 + at;
      service_->setInputEnabled(enabled);
    }
    if (!c.toggles.empty()) {
      auto timing = service_->timing(meta.id);
      ASSERT_TRUE(timing.has_value());
      EXPECT_EQ(timing->paused, !c.toggles.back().second);
    }
    now_ = t0 + c.stopAt;
    auto stopped = *service_->stop(RecordingEndReason::toolStopped);
    EXPECT_EQ(stopped.activeDurationMs, c.active);
    if (c.active) {
      now_ += 99999;
      EXPECT_EQ(service_->timing(meta.id), (RecordingService::Timing{false, *c.active}));
    }
    EXPECT_EQ(service_->timing("11111111-2222-4333-8444-555555555555"), std::nullopt);
  }
  // While recording, the active time follows the clock.
  const int64_t t0 = now_;
  const auto meta = *service_->start(RecordFilter::standard(), false);
  now_ = t0 + 1000;
  service_->setInputEnabled(false);
  now_ = t0 + 4000;
  EXPECT_EQ(service_->timing(meta.id), (RecordingService::Timing{true, 1000}));
  service_->setInputEnabled(true);
  now_ = t0 + 6000;
  EXPECT_EQ(service_->timing(meta.id), (RecordingService::Timing{false, 3000}));
}

TEST_F(ServiceTest, CancelAndDiscardEmptyTheLog) {
  auto filter = RecordFilter::make({"com.example.Secret"}, {}, {}, true, std::nullopt);
  auto meta = *service_->start(filter, false);
  (void)service_->ingest(ev(EventKind::navigate, now_));
  auto cancelled = *service_->stop(RecordingEndReason::controlsCancelled);
  EXPECT_EQ(slurp(meta.eventsPath), "");
  EXPECT_EQ(cancelled.eventCount, 0);
  EXPECT_EQ(cancelled.endReason, RecordingEndReason::controlsCancelled);

  meta = *service_->start(filter, false);
  EXPECT_EQ(service_->discardCompleted(meta.id).error(), "no active recording");
  (void)service_->ingest(ev(EventKind::navigate, now_, "com.example.Secret"));
  now_ += 3000;
  auto stopped = *service_->stop(RecordingEndReason::controlsStopped);
  EXPECT_EQ(service_->discardCompleted("11111111-2222-4333-8444-555555555555").error(), "no active recording");
  auto discarded = service_->discardCompleted(meta.id);
  ASSERT_TRUE(discarded.ok()) << discarded.error();
  EXPECT_EQ(slurp(meta.eventsPath), "");
  EXPECT_EQ(discarded->endReason, RecordingEndReason::controlsCancelled);
  EXPECT_EQ(discarded->eventCount, 0);
  EXPECT_EQ(discarded->endedAtMs, stopped.endedAtMs);
  EXPECT_EQ(discarded->suppressedEventCount, 1);
  EXPECT_EQ(**store_->readMeta(meta.id), *discarded);
  EXPECT_EQ(service_->eventCount(meta.id, false), 0);
}

TEST_F(ServiceTest, TaskOnlySessionsLiveApart) {
  auto meta = *service_->start(RecordFilter::standard(), true);
  EXPECT_EQ(meta.taskOnly, true);
  EXPECT_TRUE(fs::exists(store_->root() / ".task-recordings" / meta.id / "session.json"));
  EXPECT_NE(slurp(store_->root() / ".task-recordings" / meta.id / "session.json").find("\"taskOnly\":true"),
            std::string::npos);
  auto stopped = *service_->stop(RecordingEndReason::toolStopped);
  EXPECT_EQ(readEvents(stopped.eventsPath).size(), 2u);
  RecordingService fresh(*store_, [this] { return now_; });
  EXPECT_EQ(fresh.latest(), std::nullopt);
  EXPECT_EQ(fresh.eventCount(meta.id, true), 2);
  EXPECT_EQ(fresh.eventCount(meta.id, false), std::nullopt);
  // Ids that are not session ids never reach the file system.
  EXPECT_EQ(fresh.eventCount("../.task-recordings/" + meta.id, false), std::nullopt);
}

TEST_F(ServiceTest, RecoveryFinishesDeadSessionsOnly) {
  // A session whose recorder died before writing any event.
  const std::string dead = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
  ASSERT_TRUE(store_->writeMeta(SessionMeta::make(dead, 1000, {}, {}, "/x")).ok());
  std::ofstream(*store_->lockURL(dead)).close();
  // A folder whose session.json names another session is not finished in that one's name.
  const std::string other = "11111111-2222-4333-8444-555555555555";
  const std::string misnamed = "22222222-2222-4333-8444-555555555555";
  ASSERT_TRUE(store_->writeMeta(SessionMeta::make(misnamed, 5, {}, {}, "/y")).ok());
  {
    std::string text = slurp(*store_->metaURL(misnamed));
    text.replace(text.find(misnamed), misnamed.size(), other);
    std::ofstream(*store_->metaURL(misnamed), std::ios::binary | std::ios::trunc) << text;
  }
  auto own = *service_->start(RecordFilter::standard(), false);
  auto recovered = service_->recoverInterruptedSessions(false);
  EXPECT_FALSE(fs::exists(*store_->directory(other)));
  EXPECT_EQ(store_->allMetas().size(), 2u);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].id, dead);
  EXPECT_EQ(recovered[0].endedAtMs, 1000);
  EXPECT_EQ(recovered[0].endReason, RecordingEndReason::serviceTerminated);
  EXPECT_EQ(recovered[0].eventCount, std::nullopt);
  EXPECT_FALSE(fs::exists(*store_->lockURL(dead)));
  EXPECT_EQ(**store_->readMeta(dead), recovered[0]);
  EXPECT_TRUE(fs::exists(*store_->lockURL(own.id)));
  EXPECT_TRUE(service_->isRecording());
  EXPECT_TRUE(service_->recoverInterruptedSessions(false).empty());
  EXPECT_TRUE(service_->recoverInterruptedSessions(true).empty());
}

TEST_F(ServiceTest, RecoveryAcrossRealProcesses) {
  // Each child starts a recording, records an event, reports its session id and waits.
  auto spawn = [&](int& pipeIn, pid_t& pid) -> std::string {
    int ids[2], hold[2];
    EXPECT_EQ(::pipe(ids), 0);
    EXPECT_EQ(::pipe(hold), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(ids[0]);
      ::close(hold[1]);
      RecordingService child(*store_);
      auto meta = child.start(RecordFilter::standard(), false);
      if (!meta) ::_exit(3);
      (void)child.ingest(ev(EventKind::navigate, meta->startedAtMs + 1));
      (void)!::write(ids[1], meta->id.data(), meta->id.size());
      char c;
      (void)!::read(hold[0], &c, 1);  // until the parent lets go
      ::_exit(0);
    }
    ::close(ids[1]);
    ::close(hold[0]);
    std::string id(36, '\0');
    EXPECT_EQ(::read(ids[0], id.data(), id.size()), 36);
    ::close(ids[0]);
    pipeIn = hold[1];
    return id;
  };
  int killedHold, liveHold;
  pid_t killed, live;
  const std::string killedID = spawn(killedHold, killed);
  const std::string liveID = spawn(liveHold, live);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  EXPECT_TRUE(fs::exists(*store_->lockURL(killedID)));
  struct stat st {};
  ASSERT_EQ(::stat(store_->eventsURL(killedID)->c_str(), &st), 0);
  const int64_t eventsModified = int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1000000;

  auto recovered = service_->recoverInterruptedSessions(false);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].id, killedID);
  EXPECT_EQ(recovered[0].endReason, RecordingEndReason::serviceTerminated);
  // It ends when its events last changed (never before it started).
  EXPECT_EQ(recovered[0].endedAtMs, std::max(recovered[0].startedAtMs, eventsModified));
  EXPECT_NE(slurp(*store_->metaURL(killedID)).find("\"endReason\":\"service_terminated\""), std::string::npos);
  EXPECT_FALSE(fs::exists(*store_->lockURL(killedID)));

  // The live recorder's session is left alone, lock file and all.
  auto liveMeta = store_->readMeta(liveID);
  ASSERT_TRUE(liveMeta.ok() && liveMeta->has_value());
  EXPECT_EQ((*liveMeta)->endReason, std::nullopt);
  EXPECT_TRUE(fs::exists(*store_->lockURL(liveID)));
  ::close(liveHold);
  int status = 0;
  ::waitpid(live, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(killedHold);
  // Once that recorder has gone too, its session is recovered.
  auto later = service_->recoverInterruptedSessions(false);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].id, liveID);
}

TEST_F(ServiceTest, CoordinatorIngestsWhileTheMainThreadPausesAndStops) {
  RecordingService service(*store_);  // the system clock: both threads read it
  const auto meta = *service.start(RecordFilter::standard(), false);
  auto coordinator = platform::Queue::serial(platform::queueLabel("coordinator"));
  std::atomic<int> taken{0};
  std::atomic<bool> stopped{false};
  for (int i = 0; i < 400; ++i) {
    coordinator.async([&, i] {
      auto e = ev(i % 3 ? EventKind::navigate : EventKind::keyboardSubmit, SessionMeta::now());
      if (service.ingest(e, meta.id)) ++taken;
      if (stopped) {
        EXPECT_FALSE(service.isRecording(meta.id));
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    service.setInputEnabled(i % 2 == 1);
    (void)service.timing(meta.id);
    (void)service.eventCount(meta.id, false);
    (void)service.latest();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  service.setInputEnabled(true);
  auto final = service.stop(RecordingEndReason::toolStopped);
  stopped = true;
  ASSERT_TRUE(final.ok()) << final.error();
  coordinator.sync([] {});
  auto events = readEvents(meta.eventsPath);
  ASSERT_EQ(static_cast<int64_t>(events.size()), *final->eventCount);
  EXPECT_EQ(events.front().kind, EventKind::sessionStarted);
  EXPECT_EQ(events.back().kind, EventKind::sessionEnded);
  EXPECT_EQ(static_cast<int64_t>(events.size()), taken.load() + 2);
  EXPECT_TRUE(final->activeDurationMs.has_value());
}

TEST_F(ServiceTest, FailedStopKeepsTheSessionOpenAndTheRetryReusesItsEnd) {
  const auto meta = *service_->start(RecordFilter::standard(), false);
  // A folder in place of the log makes every write of it fail.
  fs::remove(meta.eventsPath);
  fs::create_directories(fs::path(meta.eventsPath) / "blocker");
  now_ += 1000;
  testing::internal::CaptureStderr();
  auto failed = service_->stop(RecordingEndReason::toolStopped);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("recording storage error: "), std::string::npos);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(service_->isRecording());
  EXPECT_TRUE(fs::exists(*store_->lockURL(meta.id)));
  const int64_t firstEnd = now_;
  fs::remove_all(meta.eventsPath);
  now_ += 5000;
  auto stopped = service_->stop(RecordingEndReason::toolStopped);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(stopped->endedAtMs, firstEnd);
  auto events = readEvents(meta.eventsPath);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().kind, EventKind::sessionEnded);
  EXPECT_EQ(events.back().timestampMs, firstEnd);
  EXPECT_FALSE(fs::exists(*store_->lockURL(meta.id)));
}

TEST_F(ServiceTest, FailedStartLeavesNoSessionOpen) {
  std::ofstream(dir_ / "not-a-folder") << "x";
  RecordingService broken(SessionStore(dir_ / "not-a-folder"), [this] { return now_; });
  auto started = broken.start(RecordFilter::standard(), false);
  ASSERT_FALSE(started.ok());
  EXPECT_FALSE(broken.isRecording());
  EXPECT_EQ(broken.latest(), std::nullopt);
  EXPECT_EQ(broken.ingest(ev(EventKind::navigate, now_)), std::nullopt);
  EXPECT_EQ(broken.stop(RecordingEndReason::toolStopped).error(), "no active recording");
}

TEST_F(ServiceTest, ASessionFolderSwappedForALinkWhileRecordingIsNotWhereItsFilesGo) {
  const auto meta = *service_->start(RecordFilter::standard(), false);
  (void)service_->ingest(ev(EventKind::navigate, now_));
  // Another user's files, and the session folder moved aside with a link in its place.
  const fs::path folder = *store_->directory(meta.id), decoy = dir_ / "decoy", moved = dir_ / "moved";
  fs::create_directories(decoy);
  std::ofstream(decoy / "session.json") << "theirs";
  std::ofstream(decoy / "events.jsonl") << "theirs\n";
  fs::rename(folder, moved);
  fs::create_directory_symlink(decoy, folder);
  (void)service_->ingest(ev(EventKind::navigate, now_ + 10));
  now_ += 2000;
  auto stopped = service_->stop(RecordingEndReason::toolStopped);
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(slurp(decoy / "session.json"), "theirs");
  EXPECT_EQ(slurp(decoy / "events.jsonl"), "theirs\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(decoy), fs::directory_iterator()), 2);
  // Everything the session got is in its own folder, wherever that went.
  auto events = readEvents((moved / "events.jsonl").string());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back().kind, EventKind::sessionEnded);
  EXPECT_NE(slurp(moved / "session.json").find("\"endReason\":\"tool_stopped\""), std::string::npos);
  EXPECT_FALSE(fs::exists(moved / ".recording.lock"));
}

// A folder above the root that others can write lets them put a link in the root's place
// between two recordings, and the next session would land wherever it points: such a
// folder is refused, the root not made, nothing written where the link leads.
TEST_F(ServiceTest, AFolderAboveTheRootThatOthersCouldSwapItInIsRefused) {
  const fs::path above = dir_ / "shared";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(above);
  fs::create_directories(elsewhere);
  RecordingService service(SessionStore(above / "recordings"), [this] { return now_; });
  struct Case {
    mode_t mode;
    bool refused;
  };
  for (const Case& c : {Case{0777, true}, Case{0775, true}, Case{0757, true}, Case{01777, false}, Case{0755, false}}) {
    ASSERT_EQ(::chmod(above.c_str(), c.mode), 0);
    fs::remove_all(above / "recordings");
    fs::create_directory_symlink(elsewhere, above / "recordings");
    auto started = service.start(RecordFilter::standard(), false);
    if (!c.refused) {
      EXPECT_TRUE(started.ok()) << std::oct << c.mode << " " << started.error();
      if (started.ok()) {
        ASSERT_TRUE(service.stop(RecordingEndReason::toolStopped).ok());
      }
      continue;
    }
    ASSERT_FALSE(started.ok()) << std::oct << c.mode;
    EXPECT_EQ(started.error(), "the folder " + above.string() + " above the recordings folder " +
                                   (above / "recordings").string() +
                                   " can be written by other users, who could then read or replace recordings; make "
                                   "it private to you (chmod 700) and try again");
    EXPECT_TRUE(fs::is_empty(elsewhere)) << std::oct << c.mode;
  }
  ASSERT_EQ(::chmod(above.c_str(), 0700), 0);
  // A link on the way is followed: the folders it leads through count.
  fs::remove_all(above / "recordings");
  fs::create_directories(elsewhere / "open" / "recordings");
  ASSERT_EQ(::chmod((elsewhere / "open").c_str(), 0777), 0);
  fs::create_directory_symlink(elsewhere / "open", dir_ / "via");
  RecordingService linked(SessionStore(dir_ / "via" / "recordings"), [this] { return now_; });
  auto started = linked.start(RecordFilter::standard(), false);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find("the folder " + (elsewhere / "open").string() + " above"), std::string::npos)
      << started.error();
  // A sticky folder keeps others from renaming only what they do not own: a folder of
  // another user's in it is theirs to swap. Only the superuser can give one away.
  if (::geteuid() != 0) return;
  fs::create_directories(dir_ / "sticky" / "theirs");
  ASSERT_EQ(::chmod((dir_ / "sticky").c_str(), 01777), 0);
  ASSERT_EQ(::chown((dir_ / "sticky" / "theirs").c_str(), 12345, 12345), 0);
  RecordingService sticky(SessionStore(dir_ / "sticky" / "theirs" / "recordings"), [this] { return now_; });
  started = sticky.start(RecordFilter::standard(), false);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find((dir_ / "sticky" / "theirs").string() + " above the recordings folder " +
                                 (dir_ / "sticky" / "theirs" / "recordings").string() + " belongs to another user"),
            std::string::npos)
      << started.error();
}

TEST_F(ServiceTest, ARecordingsFolderOthersCanWriteIsRefused) {
  const fs::path root = store_->root();
  fs::create_directories(root);
  struct Case {
    fs::path folder;
    mode_t mode;
    bool taskOnly;
  };
  for (const Case& c : {Case{root, 0777, false}, Case{root, 01777, true}, Case{root, 0770, false},
                        Case{root / ".task-recordings", 0777, false}, Case{root / ".task-recordings", 0722, true}}) {
    fs::create_directories(c.folder);
    ASSERT_EQ(::chmod(c.folder.c_str(), c.mode), 0);
    auto started = service_->start(RecordFilter::standard(), c.taskOnly);
    ASSERT_FALSE(started.ok()) << c.folder;
    EXPECT_NE(started.error().find("can be written by other users"), std::string::npos) << started.error();
    EXPECT_FALSE(service_->isRecording());
    ::chmod(c.folder.c_str(), 0700);
  }
  EXPECT_TRUE(store_->allMetas().empty());
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  EXPECT_TRUE(service_->start(RecordFilter::standard(), true).ok());
}
