#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/package_dir.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd {
namespace {

namespace fs = std::filesystem;

class PptdPackageDir : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "pkg/pages");
    fs::create_directories(root_ / "outside");
    write(root_ / "pkg/deck.pptd", "pages: []\n");
    write(root_ / "pkg/pages/page-1.page", "elements: []\n");
    write(root_ / "outside/secret.page", "secret\n");
    fs::create_symlink(root_ / "outside/secret.page", root_ / "pkg/pages/page-2.page");
    fs::create_directory_symlink(root_ / "outside", root_ / "pkg/linked");
  }
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  base::testing::TempDir root_{"pptd_pkgdir_"};
};

TEST_F(PptdPackageDir, WalkSkipsLinksAndFindsFilesAtEveryDepth) {
  auto dir = PackageDir::open((root_ / "pkg").string());
  ASSERT_TRUE(dir.ok());
  auto files = dir->regular_files();
  ASSERT_TRUE(files.ok());
  std::sort(files->begin(), files->end());
  EXPECT_EQ(*files, (std::vector<std::string>{"deck.pptd", "pages/page-1.page"}));
}

TEST_F(PptdPackageDir, NeverReadsOrWritesThroughALink) {
  auto dir = PackageDir::open((root_ / "pkg").string());
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(dir->read_file("pages/page-2.page").ok());
  EXPECT_FALSE(dir->read_file("linked/secret.page").ok());
  auto w = dir->replace_file("pages/page-2.page", "mended\n");
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(), "Too many levels of symbolic links");
  EXPECT_FALSE(dir->replace_file("linked/secret.page", "mended\n").ok());
  EXPECT_EQ(slurp(root_ / "outside/secret.page"), "secret\n");
}

TEST_F(PptdPackageDir, ReplaceRenamesANewFileIntoPlaceKeepingPermissions) {
  fs::path page = root_ / "pkg/pages/page-1.page";
  ::chmod(page.c_str(), 0640);
  struct stat before;
  ASSERT_EQ(::stat(page.c_str(), &before), 0);
  auto dir = PackageDir::open((root_ / "pkg").string());
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(dir->replace_file("pages/page-1.page", "elements: [1]\n").ok());
  struct stat after;
  ASSERT_EQ(::stat(page.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  EXPECT_EQ(slurp(page), "elements: [1]\n");
  for (const auto& e : fs::directory_iterator(root_ / "pkg/pages")) {
    EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left behind";
  }
}

TEST_F(PptdPackageDir, MissingFolderIsAnIoError) {
  std::string missing = (root_ / "nope").string();
  auto dir = PackageDir::open(missing);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "IO error for operation on " + missing + ": No such file or directory");
}

// A file is read into a buffer of its own size (a page can be hundreds of megabytes);
// one with no size (a pipe) still reads whole, and a limit still holds either way.
TEST_F(PptdPackageDir, FilesReadWholeIntoABufferOfTheirSize) {
  const std::string big(3 << 20, 'p');
  write(root_ / "pkg/pages/page-3.page", big);
  auto dir = PackageDir::open((root_ / "pkg").string());
  ASSERT_TRUE(dir.ok());
  auto read = dir->read_file("pages/page-3.page");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, big);
  EXPECT_LT(read->capacity(), big.size() + big.size() / 4);
  EXPECT_EQ(dir->read_file_up_to("pages/page-3.page", big.size()).value(), big);
  EXPECT_EQ(dir->read_file_up_to("pages/page-3.page", big.size() - 1).errorCode(), EFBIG);

  for (std::uint64_t limit : {std::uint64_t(UINT64_MAX), std::uint64_t(60'000), std::uint64_t(59'999)}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string sent(60'000, 'q');  // within a pipe's buffer
    ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), ssize_t(sent.size()));
    ::close(fds[1]);
    auto piped = read_open_file(fds[0], limit);
    ::close(fds[0]);
    if (limit < sent.size()) {
      EXPECT_EQ(piped.errorCode(), EFBIG);
    } else {
      ASSERT_TRUE(piped.ok()) << limit;
      EXPECT_EQ(*piped, sent);
    }
  }
}

}  // namespace
}  // namespace pptd
