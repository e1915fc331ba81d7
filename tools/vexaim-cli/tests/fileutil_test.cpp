// Content sniffing, path and URL helpers, and the replace-on-success file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "internal/fileutil/mime_sniff.hpp"
#include "internal/fileutil/paths.hpp"
#include "internal/fileutil/replacing_file.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

using namespace vexaim::fileutil;
namespace fs = std::filesystem;

TEST(VexaimMimeSniff, UnknownTypeRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"hello world\n", "text/plain; charset=utf-8"},
      {"  <!DOCTYPE html><p>", "text/html; charset=utf-8"},
      {"<p>x", "text/html; charset=utf-8"},
      {"<pre>", "text/plain; charset=utf-8"},  // "<p" must be followed by space or ">"
      {"<!-- c -->", "text/html; charset=utf-8"},
      {"\n<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xEF\xBB\xBFhi", "text/plain; charset=utf-8"},
      {"\xFE\xFF\x00h", "text/plain; charset=utf-16be"},
      {"\x89PNG\r\n\x1A\n....", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {"BM....", "image/bmp"},
      {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), "audio/wave"},
      {"ID3\x03", "audio/mpeg"},
      {std::string("OggS\x00", 5), "application/ogg"},
      {std::string("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp41isom", 24), "video/mp4"},
      {"PK\x03\x04", "application/zip"},
      {"\x1F\x8B\x08\x00", "application/x-gzip"},
      {"wOF2....", "font/woff2"},
      {std::string("\x00\x61\x73\x6D\x01", 5), "application/wasm"},
      {std::string("abc\x00", 4), "application/octet-stream"},
      {"text\x1B[0m", "text/plain; charset=utf-8"},  // ESC is not a binary byte
  };
  for (const auto& [data, type] : cases) EXPECT_EQ(sniffContentType(data), type) << data;
  // Only the first 512 bytes count.
  EXPECT_EQ(sniffContentType(std::string(512, 'a') + std::string(1, '\0')), "text/plain; charset=utf-8");
}

TEST(VexaimPaths, NamesAndEscapes) {
  EXPECT_EQ(baseName("a/b/../../evil.txt"), "evil.txt");
  EXPECT_EQ(baseName("dir/"), "dir");
  EXPECT_EQ(baseName(""), ".");
  EXPECT_EQ(baseName("//"), "/");
  EXPECT_EQ(baseName("a/.."), "..");
  EXPECT_EQ(joinPath("./out//", "x.txt"), "out/x.txt");
  EXPECT_EQ(cleanPath("/../a/./b/../c"), "/a/c");
  EXPECT_EQ(dirName("x"), ".");
  EXPECT_EQ(dirName("/tmp/x"), "/tmp");
  EXPECT_EQ(trimSpace("  \t a b \n"), "a b");
  EXPECT_EQ(escapePathSegment("a/b?c d%:@=$"), "a%2Fb%3Fc%20d%25:@=$");
  EXPECT_EQ(escapeQueryValue("r 1&x=/"), "r+1%26x%3D%2F");
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(isSafeLocalName(bad)) << bad;
  EXPECT_FALSE(isSafeLocalName(std::string("a\0b", 3)));
  EXPECT_TRUE(isSafeLocalName("..hidden"));
}

class VexaimReplacingFileTest : public ::testing::Test {
 protected:
  std::string read(const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  base::testing::TempDir tmp_{"vexaim-rf-"};
  std::string dir_ = tmp_.string();
};

TEST_F(VexaimReplacingFileTest, OnlyACommittedFileReplacesTheOldOne) {
  const std::string target = dir_ + "/out.bin";
  std::ofstream(target) << "old";
  {
    auto f = ReplacingFile::create(target);
    ASSERT_TRUE(f.ok()) << f.error();
    ASSERT_TRUE(f->write("partial", 7).ok());
  }  // abandoned: a failed transfer
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(entries(), 1u) << "the temporary file is removed";

  auto f = ReplacingFile::create(target);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f->write("new", 3).ok());
  ASSERT_TRUE(f->commit().ok());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(VexaimReplacingFileTest, APlantedLinkIsReplacedNotFollowed) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep";
  const std::string target = dir_ + "/name";
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  auto f = ReplacingFile::create(target);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f->write("data", 4).ok());
  ASSERT_TRUE(f->commit().ok());
  struct stat st {};
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read(victim), "keep");
  EXPECT_EQ(read(target), "data");
}

TEST_F(VexaimReplacingFileTest, MissingFolderIsAnOpenError) {
  auto f = ReplacingFile::create(dir_ + "/no/such/file");
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "open " + dir_ + "/no/such/file: no such file or directory");
}

}  // namespace
