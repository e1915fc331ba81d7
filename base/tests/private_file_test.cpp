#include "base/private_file.hpp"
#include "base/folder_file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "base/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

class TempDir : public base::testing::TempDir {
 public:
  TempDir() : base::testing::TempDir("base-private-") {}
  std::string operator/(const std::string& name) const { return string() + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path())) out.push_back(e.path().filename().string());
    return out;
  }
};

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Fails one chosen call with a chosen errno; records the temporary names.
class FailingOps : public base::FileOps {
 public:
  enum class Call { None, Open, Fchmod, Write, Close, Rename } failing = Call::None;
  int err = EIO;
  ssize_t shortWrite = 0;  // > 0: each write takes at most this many bytes
  std::vector<std::string> opened;

  int open(const std::string& p, int flags, mode_t mode) override {
    opened.push_back(p);
    if (failing == Call::Open) return errno = err, -1;
    return FileOps::open(p, flags, mode);
  }
  int fchmod(int fd, mode_t m) override {
    if (failing == Call::Fchmod) return errno = err, -1;
    return FileOps::fchmod(fd, m);
  }
  ssize_t write(int fd, const void* d, size_t n) override {
    if (failing == Call::Write) return errno = err, -1;
    if (shortWrite > 0 && n > static_cast<size_t>(shortWrite)) n = static_cast<size_t>(shortWrite);
    return FileOps::write(fd, d, n);
  }
  int close(int fd) override {
    int r = FileOps::close(fd);
    if (failing == Call::Close) return errno = err, -1;
    return r;
  }
  int rename(const std::string& a, const std::string& b) override {
    if (failing == Call::Rename) return errno = err, -1;
    return FileOps::rename(a, b);
  }
};

}  // namespace

TEST(PrivateFile, WritesOwnerOnlyWhateverTheUmaskAndLeavesNoTemporary) {
  TempDir dir;
  for (mode_t mask : {mode_t(077), mode_t(022), mode_t(0)}) {
    mode_t old = ::umask(mask);
    std::string target = dir / "events.jsonl";
    ASSERT_TRUE(base::writePrivateFile(target, "line\n").ok());
    ::umask(old);
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(slurp(target), "line\n");
  }
  std::string existing = dir / "session.json";
  { std::ofstream(existing) << "old"; }
  ::chmod(existing.c_str(), 0644);
  ASSERT_TRUE(base::writePrivateFile(existing, "").ok());
  EXPECT_EQ(modeOf(existing), 0600u);
  EXPECT_EQ(slurp(existing), "");
  for (const auto& n : dir.names()) EXPECT_NE(n.rfind(".rr-write-", 0), 0u) << n;
}

TEST(PrivateFile, TemporaryNameIsBesideTheTargetWithAFreshUuid) {
  TempDir dir;
  FailingOps ops;
  ASSERT_TRUE(base::writePrivateFile(dir / "a", "x", ops).ok());
  ASSERT_TRUE(base::writePrivateFile(dir / "a", "y", ops).ok());
  ASSERT_EQ(ops.opened.size(), 2u);
  for (const auto& p : ops.opened) {
    EXPECT_EQ(base::parentPath(p), dir.string());
    std::string name = p.substr(dir.string().size() + 1);
    ASSERT_EQ(name.size(), 10u + 36u);
    EXPECT_EQ(name.substr(0, 10), ".rr-write-");
  }
  EXPECT_NE(ops.opened[0], ops.opened[1]);
}

TEST(PrivateFile, ShortWritesAreContinued) {
  TempDir dir;
  FailingOps ops;
  ops.shortWrite = 3;
  ASSERT_TRUE(base::writePrivateFile(dir / "t", "0123456789", ops).ok());
  EXPECT_EQ(slurp(dir / "t"), "0123456789");
}

TEST(PrivateFile, EveryFailureKeepsTheTargetAndRemovesTheTemporary) {
  using Call = FailingOps::Call;
  for (Call c : {Call::Open, Call::Fchmod, Call::Write, Call::Close, Call::Rename}) {
    TempDir dir;
    std::string target = dir / "session.json";
    { std::ofstream(target) << "previous"; }
    FailingOps ops;
    ops.failing = c;
    ops.err = ENOSPC;
    auto r = base::writePrivateFile(target, "new", ops);
    ASSERT_FALSE(r.ok()) << int(c);
    EXPECT_EQ(r.errorCode(), ENOSPC);
    EXPECT_EQ(slurp(target), "previous");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"session.json"}) << int(c);
  }
}

TEST(PrivateFile, UnknownErrnoIsReportedAsEio) {
  TempDir dir;
  FailingOps ops;
  ops.failing = FailingOps::Call::Rename;
  ops.err = 9999;
  auto r = base::writePrivateFile(dir / "x", "data", ops);
  EXPECT_EQ(r.errorCode(), EIO);
}

TEST(PrivateFile, MissingFolderAndFolderTargetFailCleanly) {
  TempDir dir;
  auto missing = base::writePrivateFile(dir / "nope/events.jsonl", "x");
  EXPECT_EQ(missing.errorCode(), ENOENT);
  EXPECT_FALSE(fs::exists(dir / "nope"));

  fs::create_directory(dir / "folder");
  { std::ofstream(dir / "folder/keep") << "k"; }
  auto onFolder = base::writePrivateFile(dir / "folder", "x");
  EXPECT_FALSE(onFolder.ok());
  EXPECT_EQ(slurp(dir / "folder/keep"), "k");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
}

TEST(FolderFileOpsTest, WritesStayInTheOpenedFolderAndFollowNoLink) {
  TempDir dir;
  const std::string folder = dir / "session", elsewhere = dir / "elsewhere";
  fs::create_directories(folder);
  fs::create_directories(elsewhere);
  ::chmod(folder.c_str(), 0700);
  // Only a real folder of this user's that nobody else writes is opened.
  fs::create_directory_symlink(folder, dir / "link");
  EXPECT_FALSE(base::FolderFileOps::open(dir / "link").ok());
  ::chmod(elsewhere.c_str(), 0770);
  EXPECT_FALSE(base::FolderFileOps::open(elsewhere).ok());
  auto ops = base::FolderFileOps::open(folder + "/");
  ASSERT_TRUE(ops.ok()) << ops.error();

  // The folder moved away and replaced by a link: writes still land in the folder.
  fs::rename(folder, dir / "moved");
  fs::create_directory_symlink(elsewhere, folder);
  ASSERT_TRUE(base::writePrivateFile(folder + "/a.json", "one", **ops).ok());
  EXPECT_EQ(slurp(dir / "moved/a.json"), "one");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // An entry that is a link is not followed; a path outside the folder is refused.
  fs::create_symlink(elsewhere + "/b", dir / "moved/b");
  EXPECT_LT((*ops)->open(folder + "/b", O_WRONLY | O_CREAT, 0600), 0);
  EXPECT_EQ(errno, ELOOP);
  for (const std::string& outside : {elsewhere + "/c", folder + "/x/y", folder + "/..", dir / "c"}) {
    EXPECT_LT((*ops)->open(outside, O_WRONLY | O_CREAT, 0600), 0) << outside;
    EXPECT_EQ(errno, EXDEV) << outside;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(base::makeDirectories(**ops, folder).ok());
}

// Who could put something else in a folder's place: the folders above it are looked at,
// links on the way followed, what does not exist yet left to whoever makes it.
TEST(FolderFileOpsTest, SwappableAncestorsAreTheFoldersAboveThatOthersCanWrite) {
  base::testing::TempDir temp("swappable-");
  const std::filesystem::path dir = temp.path();
  for (const char* sub : {"private/a", "open/a", "group/a", "sticky/a", "target/open/a"})
    std::filesystem::create_directories(dir / sub);
  ::chmod((dir / "open").c_str(), 0777);
  ::chmod((dir / "group").c_str(), 0770);
  ::chmod((dir / "sticky").c_str(), 01777);
  ::chmod((dir / "target" / "open").c_str(), 0757);
  std::filesystem::create_directory_symlink(dir / "target", dir / "via");
  struct Case {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> swappable;
  };
  for (const Case& c : std::vector<Case>{{dir / "private" / "a", std::nullopt},
                                         {dir / "private" / "a" / "not" / "made", std::nullopt},
                                         {dir / "open", std::nullopt},  // the folder itself is not looked at
                                         {dir / "open" / "a", dir / "open"},
                                         {dir / "open" / "missing", dir / "open"},
                                         {dir / "group" / "a", dir / "group"},
                                         {dir / "sticky" / "a", std::nullopt},
                                         {dir / "via" / "open" / "a", dir / "target" / "open"}}) {
    const auto found = base::swappableAncestor(c.folder.string());
    EXPECT_EQ(found ? std::optional<std::filesystem::path>(found->folder) : std::nullopt, c.swappable) << c.folder;
    if (found) {
      EXPECT_EQ(found->reason, "can be written by other users") << c.folder;
    }
  }
  for (const char* sub : {"open", "group", "sticky", "target/open"}) ::chmod((dir / sub).c_str(), 0700);
}

TEST(FileReplacing, TakesTheModeUnderTheUmaskAndReplacesWhatStandsInThePlace) {
  TempDir dir;
  mode_t old = ::umask(022);
  ASSERT_TRUE(base::writeFileReplacing(dir / "page.png", "a").ok());
  ::umask(old);
  EXPECT_EQ(modeOf(dir / "page.png"), 0644u);

  // A hard link, a symbolic link and a FIFO under the target's name: each is replaced
  // by a file of its own, what they lead to is left alone, and nothing blocks.
  { std::ofstream(dir / "other") << "other"; }
  ASSERT_EQ(::link((dir / "other").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "soft").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "absent").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
  for (const char* name : {"hard", "soft", "dangling", "fifo"}) {
    ASSERT_TRUE(base::writeFileReplacing(dir / name, "new").ok()) << name;
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_nlink, 1u) << name;
    EXPECT_EQ(slurp(dir / name), "new") << name;
  }
  EXPECT_EQ(slurp(dir / "other"), "other");
  EXPECT_FALSE(fs::exists(dir / "absent"));
}
