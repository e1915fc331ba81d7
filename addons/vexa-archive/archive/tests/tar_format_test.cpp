#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/gzip_reader.hpp"
#include "archive/small_files.hpp"
#include "archive/tar_header.hpp"
#include "archive/tar_reader.hpp"
#include "archive_test_support.hpp"

using namespace addons::archive;
using archive_test::python_tar;
using archive_test::read_text;
using archive_test::ScratchDir;
using archive_test::sh;
using archive_test::write_text;

namespace {

struct Listed {
  std::string path;
  char type;
  std::uint64_t size;
  std::string link;
};

std::vector<Listed> list(const std::string& bytes) {
  MemoryReader mem(bytes);
  TarReader reader(mem);
  std::vector<Listed> out;
  for (;;) {
    auto e = reader.next();
    EXPECT_TRUE(e.ok()) << (e ? "" : e.error().message);
    if (!e || !*e) break;
    out.push_back({(*e)->path, (*e)->type, (*e)->size, (*e)->link_name.value_or("")});
  }
  return out;
}

const std::string kLongDir = std::string(60, 'd') + "/" + std::string(60, 'e');
const std::string kLongName = kLongDir + "/" + std::string(29, 'f') + ".txt";  // 150 bytes

std::string fixture_entries() {
  return "entries = [info('short.txt', b'hi'),\n"
         "           info('" + kLongName + "', b'long'),\n"
         "           info('" + kLongDir + "/link', type=tarfile.SYMTYPE, link='" + std::string(120, 'l') + "'),\n"
         "           info('big.bin', b'\\x01' * (1024 * 1024 + 1)),\n"
         "           info('d\\u00e9j\\u00e0 vu.txt', b'pax')]\n";
}

}  // namespace

TEST(AddonsArchiveTarFormat, ReaderFoldsLongNamesInEveryFormat) {
  ScratchDir dir;
  for (const char* format : {"GNU_FORMAT", "PAX_FORMAT"}) {
    std::string out = dir / (std::string(format) + ".tar");
    ASSERT_EQ(python_tar(dir.path(), out,
                         fixture_entries() + "with tarfile.open(out, 'w', format=tarfile." + format +
                             ", encoding='utf-8') as t:\n"
                             "    for e, d in entries: t.addfile(e, d)\n"),
              0);
    auto entries = list(read_text(out));
    ASSERT_EQ(entries.size(), 5u) << format;
    EXPECT_EQ(entries[0].path, "short.txt");
    EXPECT_EQ(entries[1].path, kLongName) << format;
    EXPECT_EQ(entries[1].size, 4u);
    EXPECT_EQ(entries[2].type, tar_type::kSymlink);
    EXPECT_EQ(entries[2].link, std::string(120, 'l')) << format;
    EXPECT_EQ(entries[3].size, 1024u * 1024 + 1);
    EXPECT_EQ(entries[4].path, "d\xc3\xa9j\xc3\xa0 vu.txt") << format;
  }
}

TEST(AddonsArchiveTarFormat, UstarPrefixAndGnuTarLongNames) {
  ScratchDir dir;
  std::string long_path = std::string(80, 'p') + "/" + std::string(90, 'q');  // prefix + name
  ASSERT_EQ(sh("mkdir -p '" + dir / "src/" + std::string(80, 'p') + "' && printf x > '" + dir / "src/" + long_path +
               "' && mkdir -p '" + dir / "src/" + kLongDir + "' && printf y > '" + dir / "src/" + kLongName + "'"),
            0);
  for (const char* format : {"ustar", "gnu", "pax"}) {
    std::string out = dir / (std::string(format) + ".tar");
    std::string files = format == std::string("ustar") ? "'" + long_path + "'" : "'" + long_path + "' '" + kLongName + "'";
    ASSERT_EQ(sh("cd '" + dir / "src" + "' && tar --format=" + format + " -cf '" + out + "' " + files), 0) << format;
    auto entries = list(read_text(out));
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, long_path) << format;
    if (entries.size() > 1) {
      EXPECT_EQ(entries[1].path, kLongName) << format;
    }
  }
}

TEST(AddonsArchiveTarFormat, HeaderChecksumAndNumbers) {
  HeaderBlock h{};
  set_header_path(h, "a.txt");
  write_octal(h.data() + header_field::kSize, header_field::kSizeLen, 5);
  set_header_checksum(h);
  EXPECT_TRUE(header_checksum_ok(h));
  h[0] = 'b';
  EXPECT_FALSE(header_checksum_ok(h));

  EXPECT_EQ(parse_numeric(std::string_view("0000644\0", 8)), 0644u);
  EXPECT_EQ(parse_numeric("  17 "), 017u);
  EXPECT_EQ(parse_numeric(std::string_view("\x80\0\0\0\0\0\0\x02\0\0\0\x01", 12)), 0x200000001ull);
  EXPECT_FALSE(parse_numeric("12x").has_value());

  std::string block(h.data(), kBlockSize);
  block += std::string(1024, '\0');
  MemoryReader mem(block);
  TarReader reader(mem);
  auto e = reader.next();
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message, "archive header checksum mismatch");
  EXPECT_EQ(e.error().kind, IoKind::InvalidData);
}

// Each entry re-encoded alone is an archive GNU tar and bsdtar read as the same file.
TEST(AddonsArchiveTarFormat, OneEntryArchivesReadByOtherTools) {
  if (sh("command -v bsdtar >/dev/null") != 0) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
  ScratchDir dir;
  std::string src = dir / "src.tar";
  std::string split = std::string(80, 'p') + "/" + std::string(90, 'q');
  ASSERT_EQ(python_tar(dir.path(), src,
                       "for fmt, name in ((tarfile.PAX_FORMAT, 'pax'), (tarfile.USTAR_FORMAT, 'ustar'), (tarfile.GNU_FORMAT, 'gnu')):\n"
                       "    entries = [info('plain.txt', b'plain'), info('" + kLongName + "', b'long' * 300),\n"
                       "               info('" + split + "', b'split')]\n"
                       "    with tarfile.open(out + '.' + name, 'w', format=fmt) as t:\n"
                       "        for e, d in entries:\n"
                       "            if fmt == tarfile.USTAR_FORMAT and len(e.name) > 200: continue\n"
                       "            t.addfile(e, d)\n"),
            0);
  int n = 0;
  for (const char* fmt : {"pax", "ustar", "gnu"}) {
    std::string bytes = read_text(src + "." + fmt);
    MemoryReader mem(bytes);
    TarReader reader(mem);
    for (;;) {
      auto e = reader.next();
      ASSERT_TRUE(e.ok());
      if (!*e) break;
      std::string original_path = (*e)->path;
      auto encoded = encode_single_entry(reader, **e);
      ASSERT_TRUE(encoded.ok());
      ASSERT_EQ(encoded->size() % 512, 0u);
      std::string one = dir / ("one" + std::to_string(++n) + ".tar");
      write_text(one, *encoded);
      for (const char* tool : {"tar", "bsdtar"}) {
        std::string out = dir / ("out-" + std::string(tool) + std::to_string(n));
        ASSERT_EQ(sh("mkdir -p '" + out + "' && " + tool + " -xf '" + one + "' -C '" + out + "'"), 0) << tool << ' ' << fmt;
        std::string expected = original_path == "plain.txt" ? "plain" : original_path == split ? "split" : "";
        if (expected.empty())
          for (int i = 0; i < 300; ++i) expected += "long";
        EXPECT_EQ(read_text(out + "/" + original_path), expected) << tool << ' ' << fmt << ' ' << original_path;
      }
      // Our own reader gives back the same path and data.
      auto listed = list(*encoded);
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_EQ(listed[0].path, original_path);
    }
  }
  EXPECT_EQ(n, 9);
}

namespace {

std::string gunzip_all(const std::string& file, std::optional<IoError>& error, std::size_t in_size = 4096,
                       std::size_t out_size = 1000) {
  int fd = ::open(file.c_str(), O_RDONLY);
  GzipReader gz(fd, in_size);
  std::string out;
  std::vector<char> buf(out_size);
  for (;;) {
    auto r = gz.read(buf.data(), buf.size());
    if (!r) {
      error = r.error();
      break;
    }
    if (*r == 0) break;
    out.append(buf.data(), *r);
  }
  ::close(fd);
  return out;
}

}  // namespace

TEST(AddonsArchiveGzip, MemberTrailerAndHeaderErrors) {
  ScratchDir dir;
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += std::to_string(i * 7919 % 10007);
  write_text(dir / "p", payload);
  ASSERT_EQ(sh("cd '" + dir.path() + "' && gzip -c p > good.gz && cp good.gz garbage.gz && printf 'trailing junk' >> garbage.gz"
               " && cat good.gz good.gz > two.gz && head -c 100 good.gz > cut.gz && printf 'not gzip at all' > bad.gz"),
            0);
  // A wrong CRC-32 in the trailer: flip the first trailer byte.
  std::string bad_crc = read_text(dir / "good.gz");
  bad_crc[bad_crc.size() - 8] ^= 0x55;
  write_text(dir / "crc.gz", bad_crc);

  // Members follow each other as one stream, an empty one among them; a broken member
  // fails where it is, after the good ones before it.
  ASSERT_EQ(sh("cd '" + dir.path() + "' && printf '' | gzip -c > empty.gz && cat good.gz empty.gz good.gz > three.gz"
               " && cat good.gz crc.gz good.gz > crc-middle.gz && cat good.gz bad.gz > bad-second.gz"),
            0);
  struct Case {
    const char* file;
    int copies;  // of the payload read before the end or the error; -1: not checked
    const char* error;
  } cases[] = {
      {"good.gz", 1, nullptr},
      {"garbage.gz", 1, nullptr},  // bytes after a member that start no member are never read
      {"two.gz", 2, nullptr},
      {"three.gz", 2, nullptr},
      {"bad-second.gz", 1, nullptr},  // "not gzip at all" starts no member
      {"crc.gz", 1, "gzip trailer checksum mismatch"},
      {"crc-middle.gz", 2, "gzip trailer checksum mismatch"},
      {"cut.gz", -1, "unexpected end of gzip stream"},
      {"bad.gz", -1, "invalid gzip header"},
  };
  // Member ends fall anywhere in the buffers, whatever their sizes.
  for (std::size_t in_size : {1, 7, 509, 65536})
    for (std::size_t out_size : {1, 4096}) {
      std::optional<IoError> error;
      EXPECT_TRUE(gunzip_all(dir / "three.gz", error, in_size, out_size) == payload + payload) << in_size << "/" << out_size;
      EXPECT_FALSE(error.has_value()) << in_size << "/" << out_size << ": " << error->message;
      gunzip_all(dir / "crc-middle.gz", error, in_size, out_size);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->message, "gzip trailer checksum mismatch");
    }
  for (const auto& c : cases) {
    std::optional<IoError> error;
    std::string got = gunzip_all(dir / c.file, error);
    if (c.copies >= 0) {
      std::string want;
      for (int i = 0; i < c.copies; ++i) want += payload;
      EXPECT_TRUE(got == want) << c.file << ": " << got.size() << " bytes, want " << want.size();
    }
    if (c.error) {
      ASSERT_TRUE(error.has_value()) << c.file;
      EXPECT_EQ(error->message, c.error);
      EXPECT_FALSE(error->osCode.has_value());
    } else {
      EXPECT_FALSE(error.has_value()) << c.file << ": " << error->message;
    }
  }
}
