#include "RecordReplayCore/recording_pipeline.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;
using D = NormalizerDecision;

namespace {

// Real file calls, counted, with writes and renames failing while armed.
struct FlakyOps : base::FileOps {
  bool failWrites = false;
  int writes = 0;
  int renames = 0;
  int truncates = 0;
  ssize_t write(int fd, const void* data, size_t len) override {
    if (failWrites) {
      errno = ENOSPC;
      return -1;
    }
    ++writes;
    return base::FileOps::write(fd, data, len);
  }
  int rename(const std::string& from, const std::string& to) override {
    ++renames;
    return base::FileOps::rename(from, to);
  }
  int ftruncate(int fd, off_t length) override {
    ++truncates;
    return base::FileOps::ftruncate(fd, length);
  }
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "events.jsonl").string();
    pipeline_ = std::make_unique<RecordingPipeline>(JSONLStore(path_, &ops_));
  }

  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ino_t inode() const {
    struct stat st {};
    ::stat(path_.c_str(), &st);
    return st.st_ino;
  }
  // The file the kept events must give, worked out by the whole-list redactor.
  std::string expected() const {
    std::string out;
    for (const auto& e : InputPrivacyRedactor::redact(pipeline_->normalizer().events())) {
      out += *JSONLStore::encodePersisted(e) + "\n";
    }
    return out;
  }
  std::size_t lineEnd(std::size_t k) const {
    std::string b = bytes();
    std::size_t pos = 0;
    for (std::size_t i = 0; i <= k; ++i) pos = b.find('\n', pos) + 1;
    return pos;
  }

  base::testing::TempDir dir_{"rr-pipeline-"};
  std::string path_;
  FlakyOps ops_;
  std::unique_ptr<RecordingPipeline> pipeline_;
};

int64_t gClock = 1700000000000;

RecordedEvent ev(EventKind kind, EventSource source = EventSource::eventTap) {
  return newEvent(kind, source, gClock += 10);
}

RecordedEvent typed(const char* value) {
  auto e = ev(EventKind::keyboardTextInput);
  TargetIdentity t;
  t.pid = 3;
  t.windowID = 4;
  t.identifier = "login.password";
  e.target = t;
  e.value = value;
  return e;
}

RecordedEvent click(int64_t count) {
  auto e = ev(EventKind::mouseClick);
  TargetIdentity t;
  t.identifier = "ok";
  e.target = t;
  e.clickCount = count;
  return e;
}

}  // namespace

TEST_F(PipelineTest, AppendsOneLineAndWritesNothingForDrops) {
  EXPECT_EQ(pipeline_->ingest(ev(EventKind::sessionStarted, EventSource::application)), D::appended());
  EXPECT_EQ(bytes(), expected());
  const auto first = bytes();
  const auto node = inode();
  EXPECT_EQ(pipeline_->ingest(ev(EventKind::mouseUp)), D::dropped(drop_reason::mouseUpEvidenceOnly));
  EXPECT_EQ(pipeline_->ingest(ev(EventKind::navigate)), D::appended());
  EXPECT_EQ(bytes().substr(0, first.size()), first);
  EXPECT_EQ(bytes(), expected());
  EXPECT_EQ(inode(), node);
  const int writes = ops_.writes, renames = ops_.renames;
  ASSERT_TRUE(pipeline_->flush().ok());
  EXPECT_EQ(ops_.writes, writes);
  EXPECT_EQ(ops_.renames, renames);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PipelineTest, ReplacementCutsBackToTheLastUnchangedLine) {
  (void)pipeline_->ingest(ev(EventKind::sessionStarted, EventSource::application));
  (void)pipeline_->ingest(ev(EventKind::navigate));
  (void)pipeline_->ingest(click(1));
  (void)pipeline_->ingest(ev(EventKind::windowChanged, EventSource::accessibility));
  const auto node = inode();
  const auto kept = bytes().substr(0, lineEnd(1));
  const int truncates = ops_.truncates;
  EXPECT_EQ(pipeline_->ingest(click(2)), D::replaced(2));
  EXPECT_EQ(ops_.truncates, truncates + 1);
  EXPECT_EQ(inode(), node);
  EXPECT_EQ(bytes().substr(0, kept.size()), kept);
  EXPECT_EQ(bytes(), expected());
  EXPECT_EQ(pipeline_->normalizer().size(), 4u);
}

TEST_F(PipelineTest, ReplacingTheFirstEventRewritesTheWholeFile) {
  (void)pipeline_->ingest(click(1));
  (void)pipeline_->ingest(ev(EventKind::selectionChanged, EventSource::accessibility));
  const auto node = inode();
  EXPECT_EQ(pipeline_->ingest(click(2)), D::replaced(0));
  EXPECT_NE(inode(), node);
  EXPECT_EQ(bytes(), expected());
}

TEST_F(PipelineTest, RedactionOfAnEarlierPieceRewritesFromIt) {
  (void)pipeline_->ingest(ev(EventKind::sessionStarted, EventSource::application));
  (void)pipeline_->ingest(typed("password"));
  (void)pipeline_->ingest(ev(EventKind::windowChanged, EventSource::accessibility));
  const auto node = inode();
  const auto kept = bytes().substr(0, lineEnd(0));
  EXPECT_EQ(bytes().find("REDACTED_PRIVATE_INPUT"), std::string::npos);
  (void)pipeline_->ingest(typed("=hunter2"));
  EXPECT_EQ(inode(), node);
  EXPECT_EQ(bytes().substr(0, kept.size()), kept);
  EXPECT_EQ(bytes(), expected());
  EXPECT_NE(bytes().find("REDACTED_PRIVATE_INPUT"), bytes().rfind("REDACTED_PRIVATE_INPUT"));
}

TEST_F(PipelineTest, FailedWriteIsReportedAndRepairedByTheNextIngest) {
  (void)pipeline_->ingest(ev(EventKind::sessionStarted, EventSource::application));
  ops_.failWrites = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(pipeline_->ingest(ev(EventKind::navigate)), D::appended());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("recording storage error: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  ops_.failWrites = false;
  const auto node = inode();
  // Even a dropped event brings the whole file back.
  EXPECT_EQ(pipeline_->ingest(ev(EventKind::mouseUp)).kind(), NormalizerDecision::Case::dropped);
  EXPECT_NE(inode(), node);
  EXPECT_EQ(bytes(), expected());
  EXPECT_EQ(pipeline_->normalizer().size(), 2u);
  (void)pipeline_->ingest(ev(EventKind::navigate));
  EXPECT_EQ(bytes(), expected());
}

TEST_F(PipelineTest, FlushWhileDirtyFailsUntilItCanRewrite) {
  (void)pipeline_->ingest(ev(EventKind::sessionStarted, EventSource::application));
  ops_.failWrites = true;
  testing::internal::CaptureStderr();
  (void)pipeline_->ingest(ev(EventKind::navigate));
  (void)testing::internal::GetCapturedStderr();
  auto failed = pipeline_->flush();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find(std::strerror(ENOSPC)), std::string::npos) << failed.error();
  ops_.failWrites = false;
  ASSERT_TRUE(pipeline_->flush().ok());
  EXPECT_EQ(bytes(), expected());
  const int renames = ops_.renames;
  ASSERT_TRUE(pipeline_->flush().ok());
  EXPECT_EQ(ops_.renames, renames);
}

TEST_F(PipelineTest, FileFollowsTheKeptEventsThroughRandomSessions) {
  std::mt19937 rng(7);
  auto pick = [&](unsigned n) { return rng() % n; };
  const char* pieces[] = {"password", "=hunter22", "hello", "138", "12345678", " "};
  testing::internal::CaptureStderr();
  for (int i = 0; i < 300; ++i) {
    RecordedEvent e;
    switch (pick(9)) {
      case 0: e = click(1); break;
      case 1: e = click(2); break;
      case 2: e = ev(EventKind::keyDown); e.key = "k"; break;
      case 3:
      case 4: e = typed(pieces[pick(6)]); break;
      case 5: e = ev(EventKind::mouseUp); break;
      case 6: e = ev(EventKind::windowChanged, EventSource::accessibility); break;
      case 7: e = ev(EventKind::keyboardSubmit); break;
      default: e = ev(EventKind::selectionChanged, EventSource::accessibility); break;
    }
    ops_.failWrites = pick(12) == 0;
    (void)pipeline_->ingest(e);
    if (!ops_.failWrites) {
      ASSERT_EQ(bytes(), expected()) << "event " << i;
    }
  }
  ops_.failWrites = false;
  ASSERT_TRUE(pipeline_->flush().ok());
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(bytes(), expected());
  EXPECT_GT(pipeline_->normalizer().size(), 80u);
}
