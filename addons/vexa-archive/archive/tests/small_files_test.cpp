#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/small_files.hpp"
#include "archive_test_support.hpp"

using namespace addons::archive;
using archive_test::read_text;
using archive_test::ScratchDir;

namespace {

// A tar archive holding one regular file, written field by field.
std::string one_file_tar(const std::string& path, std::size_t size, char fill = 'x') {
  HeaderBlock h{};
  std::memcpy(h.data() + header_field::kMagic, "ustar\0" "00", 8);
  EXPECT_TRUE(set_header_path(h, path));
  write_octal(h.data() + header_field::kMode, header_field::kModeLen, 0644);
  write_octal(h.data() + header_field::kUid, header_field::kUidLen, 0);
  write_octal(h.data() + header_field::kGid, header_field::kGidLen, 0);
  write_octal(h.data() + header_field::kSize, header_field::kSizeLen, size);
  write_octal(h.data() + header_field::kMtime, header_field::kMtimeLen, 1700000000);
  h[header_field::kType] = tar_type::kRegular;
  set_header_checksum(h);
  std::string out(h.data(), kBlockSize);
  out += std::string(size, fill);
  out.resize(out.size() + (512 - out.size() % 512) % 512 + 1024, '\0');
  return out;
}

// A scratch folder and a small-file batch writing into it with `workers` file workers.
struct ScratchBatch {
  explicit ScratchBatch(unsigned workers) : pool(started(workers)), ctx{dir.path(), std::nullopt}, batch(*pool, ctx) {}
  static std::unique_ptr<FileWorkerPool> started(unsigned workers) {
    auto pool = FileWorkerPool::start(workers);
    if (!pool.ok()) throw std::runtime_error("no file worker pool");
    return std::move(*pool);
  }
  ScratchDir dir;
  std::unique_ptr<FileWorkerPool> pool;
  UnpackContext ctx;
  SmallFileBatch batch;
};

}  // namespace

TEST(AddonsArchiveSmallFiles, PathKeys) {
  struct Case {
    const char* path;
    const char* key;  // nullptr: goes the sequential way
  } cases[] = {
      {"Dir/Sub/File.TXT", "dir/sub/file.txt"},
      {"./a//b/./c.txt", "a/b/c.txt"},
      {"a-b_c@d+e(f)[g]{h}.i", "a-b_c@d+e(f)[g]{h}.i"},
      {"com0.txt", "com0.txt"},
      {"lpt10", "lpt10"},
      {"with space.txt", nullptr},
      {"hash#.txt", nullptr},
      {"per%cent", nullptr},
      {"tilde~", nullptr},
      {"comma,", nullptr},
      {"caf\xc3\xa9", nullptr},
      {"ends-with.", nullptr},
      {"dir./x", nullptr},
      {"con", nullptr},
      {"NUL.txt", nullptr},
      {"Com1", nullptr},
      {"a/lpt9.log", nullptr},
      {"aux.tar.gz", nullptr},
      {"/abs", nullptr},
      {"a/../b", nullptr},
      {".", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto key = sanitize_entry_path(c.path);
    if (c.key) {
      ASSERT_TRUE(key.has_value()) << c.path;
      EXPECT_EQ(*key, c.key);
    } else {
      EXPECT_FALSE(key.has_value()) << c.path << " -> " << *key;
    }
  }
}

TEST(AddonsArchiveSmallFiles, ParentsMustBeRealFolders) {
  ScratchDir dir;
  ScratchDir outside;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "a/b").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "link").c_str()), 0);
  archive_test::write_text(dir / "file", "x");

  SafeDirectorySet safe;
  EXPECT_EQ(*verify_parent_directories(dir.path(), "top.txt", safe), ParentCheck::safe);
  EXPECT_TRUE(safe.empty());
  EXPECT_EQ(*verify_parent_directories(dir.path(), "a/b/missing/x.txt", safe), ParentCheck::safe);
  EXPECT_EQ(safe.size(), 3u);  // a/b/missing, a/b, a
  EXPECT_EQ(*verify_parent_directories(dir.path(), "link/x.txt", safe), ParentCheck::unsafe);
  EXPECT_EQ(*verify_parent_directories(dir.path(), "file/x.txt", safe), ParentCheck::unsafe);
  EXPECT_EQ(*verify_parent_directories(dir.path(), "a/link/x.txt", safe), ParentCheck::safe);
  EXPECT_FALSE(safe.count("link"));
  // A folder found safe is not looked at again.
  ASSERT_EQ(::rename((dir / "a/b").c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "a/b").c_str()), 0);
  EXPECT_EQ(*verify_parent_directories(dir.path(), "a/b/y.txt", safe), ParentCheck::safe);
}

TEST(AddonsArchiveSmallFiles, SizeLimitAndBatchFlushes) {
  ScratchBatch scratch(2);
  ScratchDir& dir = scratch.dir;
  SmallFileBatch& batch = scratch.batch;
  SafeDirectorySet safe;

  auto attempt = [&](const std::string& path, std::size_t size) {
    std::string bytes = one_file_tar(path, size);
    MemoryReader mem(bytes);
    TarReader reader(mem);
    auto e = reader.next();
    EXPECT_TRUE(e.ok() && *e);
    auto r = attempt_small_file(reader, **e, false, safe, batch);
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error().message);
    return *r;
  };
  EXPECT_EQ(attempt("exact.bin", 1048576), Attempt::taken);
  EXPECT_EQ(attempt("over.bin", 1048577), Attempt::declined);
  EXPECT_EQ(attempt("bad name.txt", 1), Attempt::declined);
  EXPECT_EQ(batch.size(), 1u);

  // Case pairs and a folder with a file below it land in different batches.
  EXPECT_EQ(attempt("a.txt", 1), Attempt::taken);
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_EQ(attempt("A.TXT", 1), Attempt::taken);
  EXPECT_EQ(batch.size(), 1u);
  EXPECT_EQ(attempt("dir", 1), Attempt::taken);
  EXPECT_EQ(attempt("dir2/f", 1), Attempt::taken);
  EXPECT_EQ(batch.size(), 3u);
  EXPECT_EQ(attempt("dir/file", 1), Attempt::taken);
  EXPECT_EQ(batch.size(), 1u);
  // dir was written as a file by the flush, so dir/file cannot be.
  auto conflict = batch.flush();
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error().kind, IoKind::NotADirectory);

  // A full batch is handed to the workers before the next file.
  const int full = static_cast<int>(kBatchMaxItems);
  for (int i = 0; i < full; ++i) attempt("n" + std::to_string(i), 10);
  EXPECT_EQ(batch.size(), kBatchMaxItems);
  attempt("n" + std::to_string(full), 10);
  EXPECT_EQ(batch.size(), 1u);
  // 8 MiB of encoded bytes: eight 1 MiB files fit only seven at a time (headers add up).
  ASSERT_TRUE(batch.flush().ok());
  EXPECT_EQ(read_text(dir / ("n" + std::to_string(full - 1))), std::string(10, 'x'));
  EXPECT_EQ(read_text(dir / ("n" + std::to_string(full))), std::string(10, 'x'));
  for (int i = 0; i < 8; ++i) attempt("m" + std::to_string(i), 1048576);
  EXPECT_EQ(batch.size(), 1u);
  ASSERT_TRUE(batch.flush().ok());
  EXPECT_EQ(read_text(dir / "exact.bin").size(), 1048576u);
  EXPECT_EQ(read_text(dir / "m7").size(), 1048576u);
}

// A path the same as a pending one, above one or below one, at any depth, is written in a
// later batch; paths that only share folders stay in one.
TEST(AddonsArchiveSmallFiles, ConflictingPathsHandOverFirst) {
  struct Case {
    std::vector<std::string> queued;
    std::size_t pending_after;  // files in the pending batch after the last one
  };
  const Case cases[] = {
      {{"p/q/r", "p/x/y", "p/q/r/s/t"}, 1},
      {{"m/n/o/f", "m/n2/f", "m"}, 1},
      {{"m/n/o/f", "m/n2/f", "m/n"}, 1},
      {{"u/v/w/f1", "u/v/w2/f2", "u/v/f3", "u/f4"}, 4},
      {{"a/b/c/d/e", "a/b/c/d/e"}, 1},
  };
  for (const Case& c : cases) {
    ScratchBatch scratch(1);
    for (const std::string& path : c.queued) ASSERT_TRUE(scratch.batch.queue(path, one_file_tar(path, 10)).ok());
    EXPECT_EQ(scratch.batch.size(), c.pending_after) << c.queued.back();
    (void)scratch.batch.flush();
  }
}

// While the reading thread goes on, batches are written one after the other: a path
// written again ends with the last of its entries.
TEST(AddonsArchiveSmallFiles, BatchesAreWrittenInOrder) {
  ScratchBatch scratch(2);
  ScratchDir& dir = scratch.dir;
  SmallFileBatch& batch = scratch.batch;
  for (char fill = 'a'; fill <= 't'; ++fill) {
    ASSERT_TRUE(batch.queue("same", one_file_tar("same", 4096, fill)).ok());
    for (int i = 0; i < 20; ++i) {
      const std::string name = std::string(1, fill) + std::to_string(i);
      ASSERT_TRUE(batch.queue(name, one_file_tar(name, 100)).ok());
    }
  }
  ASSERT_TRUE(batch.flush().ok());
  EXPECT_EQ(read_text(dir / "same"), std::string(4096, 't'));
  EXPECT_EQ(read_text(dir / "t19"), std::string(100, 'x'));
}

TEST(AddonsArchiveSmallFiles, WorkerErrorFailsTheFlush) {
  ScratchBatch scratch(1);
  ScratchDir& dir = scratch.dir;
  SmallFileBatch& batch = scratch.batch;
  archive_test::write_text(dir / "blocker", "file, not a folder");
  ASSERT_TRUE(batch.queue("blocker/x", one_file_tar("blocker/x", 3)).ok());
  ASSERT_TRUE(batch.queue("fine", one_file_tar("fine", 3)).ok());
  auto r = batch.flush();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "failed to create `" + dir.path() + "/blocker`");
  EXPECT_EQ(r.error().kind, IoKind::NotADirectory);
  EXPECT_NE(::access((dir / "fine").c_str(), F_OK), 0);  // one worker: later items dropped
  EXPECT_EQ(batch.size(), 0u);
}

// Two workers and the reading thread take files of one batch as they come: a failure
// still fails the flush with the error of the earliest failing file, no file is left half
// written, and the batch writes again afterwards.
TEST(AddonsArchiveSmallFiles, SharedBatchFailsWhole) {
  ScratchBatch scratch(2);
  ScratchDir& dir = scratch.dir;
  SmallFileBatch& batch = scratch.batch;
  archive_test::write_text(dir / "blocker", "file, not a folder");
  archive_test::write_text(dir / "later", "file, not a folder");
  constexpr std::size_t kSize = 65536;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 16; ++i) {
      const std::string name = i == 5    ? "blocker/x"
                               : i == 6 ? "later/x"
                                        : "r" + std::to_string(round) + "f" + std::to_string(i);
      ASSERT_TRUE(batch.queue(name, one_file_tar(name, kSize, static_cast<char>('a' + i))).ok());
    }
    auto r = batch.flush();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "failed to create `" + dir.path() + "/blocker`");
    EXPECT_EQ(batch.size(), 0u);
    for (int i = 0; i < 16; ++i) {
      if (i == 5 || i == 6) continue;
      const std::string path = dir / ("r" + std::to_string(round) + "f" + std::to_string(i));
      if (::access(path.c_str(), F_OK) == 0) {
        EXPECT_EQ(read_text(path), std::string(kSize, static_cast<char>('a' + i)));
      }
    }
  }
  for (int i = 0; i < 40; ++i) {
    const std::string name = "after" + std::to_string(i);
    ASSERT_TRUE(batch.queue(name, one_file_tar(name, 1000 + i)).ok());
  }
  ASSERT_TRUE(batch.flush().ok());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(read_text(dir / ("after" + std::to_string(i))), std::string(1000 + i, 'x'));
}

// Writers take a batch's files folder by folder, out of queue order: the flush still
// fails with the earliest failing file, and every file queued before it is written whole,
// though a writer in a later folder may have failed first.
TEST(AddonsArchiveSmallFiles, EarliestFailureAcrossFolders) {
  for (unsigned workers : {1u, 2u}) {
    ScratchBatch scratch(workers);
    ScratchDir& dir = scratch.dir;
    SmallFileBatch& batch = scratch.batch;
    for (const char* d : {"d1", "d3"}) {
      ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0);
      archive_test::write_text(dir / (std::string(d) + "/blocker"), "file, not a folder");
    }
    std::vector<std::string> names;
    for (int d = 0; d < 5; ++d)
      for (int i = 0; i < 24; ++i)
        names.push_back(d == 1 && i == 20   ? "d1/blocker/x"
                        : d == 3 && i == 0 ? "d3/blocker/x"
                                           : "d" + std::to_string(d) + "/f" + std::to_string(i));
    IoResult<void> r;
    for (std::size_t i = 0; i < names.size() && r.ok(); ++i)
      r = batch.queue(names[i], one_file_tar(names[i], 2000 + i, static_cast<char>('a' + i % 26)));
    if (r.ok()) r = batch.flush();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "failed to create `" + dir.path() + "/d1/blocker`") << workers << " workers";
    for (std::size_t i = 0; names[i] != "d1/blocker/x"; ++i)
      EXPECT_EQ(read_text(dir / names[i]), std::string(2000 + i, static_cast<char>('a' + i % 26))) << names[i];
    if (workers == 1) {
      EXPECT_NE(::access((dir / "d1/f21").c_str(), F_OK), 0);  // in order: later files dropped
    }
  }
}

TEST(AddonsArchiveSmallFiles, TruncatedSmallFile) {
  std::string bytes = one_file_tar("cut.txt", 5000);
  bytes.resize(512 + 1000);
  MemoryReader mem(bytes);
  TarReader reader(mem);
  auto e = reader.next();
  ASSERT_TRUE(e.ok() && *e);
  auto encoded = encode_single_entry(reader, **e);
  ASSERT_FALSE(encoded.ok());
  EXPECT_EQ(encoded.error().message, "truncated tar entry");
  EXPECT_EQ(encoded.error().kind, IoKind::UnexpectedEof);
}
