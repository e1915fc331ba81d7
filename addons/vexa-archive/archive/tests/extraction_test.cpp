#include "archive/extraction.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive_test_support.hpp"
#include "common/testing/run_unprivileged.hpp"

using addons::archive::run_extraction;
using addons::common::IoKind;
using archive_test::python_tar;
using archive_test::read_text;
using archive_test::ScratchDir;
using archive_test::sh;
using archive_test::tree;
using archive_test::write_text;

namespace {

class AddonsArchiveExtraction : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(022); }
  void TearDown() override { ::umask(old_umask_); }
  // Gzips a tar file written by a python script body (see python_tar).
  std::string python_fixture(const std::string& name, const std::string& body) {
    std::string tar = dir_ / (name + ".tar");
    EXPECT_EQ(python_tar(dir_.path(), tar, body), 0) << name;
    EXPECT_EQ(sh("gzip -nc '" + tar + "' > '" + tar + ".gz'"), 0);
    return tar + ".gz";
  }
  ScratchDir dir_;
  mode_t old_umask_ = 022;
};

// A tree with what real archives hold: nesting, many small files, sizes around the
// 1 MiB limit, long names, links, odd names, case pairs, modes, a read-only folder.
void make_source_tree(const std::string& root) {
  std::string long_dir = root + "/" + std::string(70, 'L') + "/" + std::string(70, 'M');
  ASSERT_EQ(sh("mkdir -p '" + root + "/src/lib/deep/er' '" + long_dir + "' '" + root + "/ro' '" + root + "/Case'"), 0);
  for (int i = 0; i < 40; ++i)
    write_text(root + "/src/lib/f" + std::to_string(i) + ".js", std::string(static_cast<size_t>(i * 37), 'a' + i % 26));
  write_text(root + "/src/lib/deep/er/empty", "");
  ASSERT_EQ(sh("cd '" + root + "' && head -c 1048575 /dev/urandom > m1 && head -c 1048576 /dev/urandom > m0 && "
               "head -c 1048577 /dev/urandom > p1"),
            0);
  write_text(long_dir + "/" + std::string(60, 'n') + ".txt", "long");
  write_text(root + "/a.txt", "lower");
  write_text(root + "/A.TXT", "upper");
  write_text(root + "/Case/x", "in dir");
  for (const char* odd : {"con.txt", "NUL", "com1.log", "lpt9", "com0", "with space", "hash#", "caf\xc3\xa9", "dot."})
    write_text(root + "/" + odd, odd);
  write_text(root + "/ro/inside", "kept");
  write_text(root + "/exec.sh", "#!/bin/sh\n");
  write_text(root + "/private", "secret");
  ASSERT_EQ(sh("cd '" + root + "' && chmod 0777 exec.sh && chmod 0600 private && chmod 0400 com0 && "
               "ln -s src/lib/f1.js rel-link && ln -s " + std::string(70, 'L') + " dir-link && ln f1-hard src/lib/f2.js 2>/dev/null;"
               "ln src/lib/f3.js hard && chmod 0555 ro && touch -d @1600000000 src/lib/f5.js"),
            0);
}

}  // namespace

// Our extraction against GNU tar's, for archives made by GNU tar (three formats) and by
// python, with one and with two file workers.
TEST_F(AddonsArchiveExtraction, SameTreeAsGnuTar) {
  std::string root = dir_ / "tree";
  make_source_tree(root);
  std::vector<std::string> archives;
  for (const char* format : {"gnu", "pax", "oldgnu"}) {
    std::string out = dir_ / (std::string("gnutar-") + format + ".tar.gz");
    ASSERT_EQ(sh("cd '" + root + "' && tar --format=" + format + " -czf '" + out + "' ."), 0);
    archives.push_back(out);
  }
  archives.push_back(python_fixture("python-pax",
                                    "with tarfile.open(out, 'w', format=tarfile.PAX_FORMAT) as t:\n"
                                    "    t.add('" + root + "', arcname='top')\n"));
  for (const auto& archive : archives) {
    std::string reference = dir_ / "reference";
    ASSERT_EQ(sh("rm -rf '" + reference + "' && mkdir '" + reference + "' && tar --no-same-owner --same-permissions -xzf '" +
                 archive + "' -C '" + reference + "'"),
              0);
    auto expected = tree(reference);
    ASSERT_GT(expected.size(), 60u);
    for (unsigned workers : {1u, 2u}) {
      std::string out = dir_ / ("ours" + std::to_string(workers));
      auto r = run_extraction(archive, out, workers);
      ASSERT_TRUE(r.ok()) << archive << ": " << r.error().message;
      EXPECT_EQ(archive_test::tree_difference(tree(out), expected), "") << archive << " with " << workers << " workers";
    }
    EXPECT_EQ(sh("chmod -R u+w '" + dir_.path() + "' && rm -rf '" + reference + "' '" + dir_ / "ours1" + "' '" +
                 dir_ / "ours2" + "'"),
              0);
  }
}

TEST_F(AddonsArchiveExtraction, CountsEntriesAndReportsTime) {
  std::string gz = python_fixture("three", "with tarfile.open(out, 'w') as t:\n"
                                           "    t.addfile(*info('d', type=tarfile.DIRTYPE, mode=0o755))\n"
                                           "    t.addfile(*info('d/a', b'a'))\n"
                                           "    t.addfile(*info('b', b'b'))\n");
  auto r = run_extraction(gz, dir_ / "out/nested/deeper", 2);  // missing parents are made
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->entries, 3u);
  EXPECT_GT(r->duration_ms, 0.0);
  EXPECT_EQ(read_text(dir_ / "out/nested/deeper/d/a"), "a");
}

TEST_F(AddonsArchiveExtraction, EntriesNeverLeaveTheDestination) {
  ScratchDir outside;
  std::string gz = python_fixture(
      "escape", "with tarfile.open(out, 'w', format=tarfile.PAX_FORMAT) as t:\n"
                "    t.addfile(*info('../x', b'up'))\n"
                "    t.addfile(*info('a/../../y', b'up'))\n"
                "    t.addfile(*info('/etc/z', b'rooted'))\n"
                "    t.addfile(*info('dev/null-char', type=tarfile.CHRTYPE))\n"
                "    t.addfile(*info('dev/block', type=tarfile.BLKTYPE))\n"
                "    t.addfile(*info('dev/fifo', type=tarfile.FIFOTYPE))\n"
                "    t.addfile(*info('inside-link', type=tarfile.SYMTYPE, link='etc/z'))\n"
                "    t.addfile(*info('world', b'w', mode=0o777))\n"
                "    t.addfile(*info('shared', type=tarfile.DIRTYPE, mode=0o777))\n"
                "    t.addfile(*info('setuid', b's', mode=0o4755))\n"
                "    t.addfile(*info('big-world', b'b' * 1500000, mode=0o777))\n");
  auto r = run_extraction(gz, dir_ / "out", 2);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->entries, 11u);  // skipped entries count too
  auto listing = tree(dir_ / "out");
  EXPECT_EQ(listing.count("x") + listing.count("y"), 0u);
  EXPECT_NE(::access((dir_ / "x").c_str(), F_OK), 0);
  EXPECT_EQ(read_text(dir_ / "out/etc/z"), "rooted");
  EXPECT_EQ(listing.count("dev/null-char") + listing.count("dev/block"), 0u);
  struct stat st;
  ASSERT_EQ(::lstat((dir_ / "out/dev/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(listing["inside-link"], "777 link etc/z");
  // Archive modes are the header's bits as they are: no umask (022 here), and no
  // set-user-ID, set-group-ID or sticky bit.
  for (const auto& [name, mode] : {std::pair{"world", 0777u}, {"shared", 0777u}, {"setuid", 0755u}, {"big-world", 0777u}}) {
    ASSERT_EQ(::stat((dir_ / "out/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }

  // Nothing is written through a link that leads out: neither below it, nor a folder's
  // mode through it, nor a hard link from a source behind it. A hard link's own source
  // outside is refused too.
  ASSERT_EQ(::chmod(outside.path().c_str(), 0700), 0);
  write_text(outside / "victim", "kept");
  const std::string out_link = "    t.addfile(*info('l', type=tarfile.SYMTYPE, link='" + outside.path() + "'))\n";
  const std::string up_link = "    t.addfile(*info('sub/shared', type=tarfile.SYMTYPE, link='../../shared-data'))\n";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"file-below", out_link + "    t.addfile(*info('l/evil', b'escaped'))\n"},
      {"big-file-below", out_link + "    t.addfile(*info('l/evil', b'e' * 1500000))\n"},
      {"folder-below", out_link + "    t.addfile(*info('l/new/evil', b'escaped'))\n"},
      {"up-file-below", up_link + "    t.addfile(*info('sub/shared/evil', b'escaped'))\n"},
      {"folder-mode", out_link + "    t.addfile(*info('l', type=tarfile.DIRTYPE, mode=0o777))\n"},
      {"link-below", out_link + "    t.addfile(*info('l/evil', type=tarfile.SYMTYPE, link='x'))\n"},
      {"hard-through", out_link + "    t.addfile(*info('h', type=tarfile.LNKTYPE, link='l/victim'))\n"},
      {"hard-out", "    t.addfile(*info('h', type=tarfile.LNKTYPE, link='../victim'))\n"},
  };
  ASSERT_EQ(::mkdir((dir_ / "shared-data").c_str(), 0755), 0);
  std::string all;  // one interpreter run writes every case's archive
  for (const auto& c : cases)
    all += std::string("with tarfile.open(out + '-") + c.name + ".tar.gz', 'w:gz') as t:\n" + c.body;
  ASSERT_EQ(python_tar(dir_.path(), dir_ / "case", all), 0);
  for (const auto& c : cases) {
    std::string archive = dir_ / (std::string("case-") + c.name + ".tar.gz");
    for (unsigned workers : {1u, 2u}) {
      std::string dest = dir_ / (std::string("out-") + c.name + std::to_string(workers));
      auto failed = run_extraction(archive, dest, workers);
      ASSERT_FALSE(failed.ok()) << c.name;
      EXPECT_EQ(failed.error().kind, IoKind::Other) << c.name;
      EXPECT_EQ(failed.error().message, "trying to unpack outside of destination path: " + dest) << c.name;
    }
  }
  EXPECT_EQ(tree(outside.path()).size(), 1u);
  EXPECT_EQ(read_text(outside / "victim"), "kept");
  ASSERT_EQ(::stat(outside.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(tree(dir_ / "shared-data").empty());
  // A destination that already holds a link to the outside: the small file below it
  // goes the sequential way and fails there.
  std::string pre = dir_ / "prefilled";
  ASSERT_EQ(::mkdir(pre.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (pre + "/a").c_str()), 0);
  std::string through = python_fixture("through", "with tarfile.open(out, 'w') as t:\n"
                                                  "    t.addfile(*info('a/x', b'escaped'))\n"
                                                  "    t.addfile(*info('a/new/y', b'escaped'))\n");
  auto failed = run_extraction(through, pre, 2);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, IoKind::Other);
  EXPECT_EQ(tree(outside.path()).size(), 1u);
}

// A deep tree comes out as GNU tar makes it, and every refusal holds as deep down as at
// the top: 300 levels below the destination, a link out of it, a folder's mode through
// it, a hard link through it, and a link inside replaced by one out, with entries below.
TEST_F(AddonsArchiveExtraction, DeepTreesKeepEveryCheck) {
  std::string deep = python_fixture(
      "deep", "with tarfile.open(out, 'w', format=tarfile.GNU_FORMAT) as t:\n"
              "    p = ''\n"
              "    for level in range(400):\n"
              "        p += 'd/'\n"
              "        t.addfile(*info(p, type=tarfile.DIRTYPE, mode=0o750 if level % 97 == 0 else 0o755))\n"
              "        t.addfile(*info(p + 'f', b'level %d' % level, mode=0o640))\n"
              "        if level % 60 == 0:\n"
              "            t.addfile(*info(p + 'side/', type=tarfile.DIRTYPE))\n"
              "            t.addfile(*info(p + 'side/g', b'side %d' % level))\n"
              "            t.addfile(*info(p + 'side/deeper/h', b'deeper %d' % level))\n"
              "    t.addfile(*info(p + 'last', type=tarfile.SYMTYPE, link='../f'))\n");
  std::string reference = dir_ / "reference";
  ASSERT_EQ(sh("mkdir '" + reference + "' && tar --no-same-owner --same-permissions -xzf '" + deep + "' -C '" + reference + "'"), 0);
  auto expected = tree(reference);
  ASSERT_EQ(expected.size(), 800u + 7 * 4 + 1);
  for (unsigned workers : {1u, 2u}) {
    std::string out = dir_ / ("deep" + std::to_string(workers));
    auto r = run_extraction(deep, out, workers);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(archive_test::tree_difference(tree(out), expected), "") << workers << " workers";
  }

  ScratchDir outside;
  ASSERT_EQ(::chmod(outside.path().c_str(), 0700), 0);
  write_text(outside / "victim", "kept");
  std::string prefix;
  for (int level = 0; level < 300; ++level) prefix += "d/";
  const std::string out_link = "    t.addfile(*info(P + 'l', type=tarfile.SYMTYPE, link='" + outside.path() + "'))\n";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"file-below", out_link + "    t.addfile(*info(P + 'l/evil', b'escaped'))\n"},
      {"big-file-below", out_link + "    t.addfile(*info(P + 'l/evil', b'e' * 1500000))\n"},
      {"folder-below", out_link + "    t.addfile(*info(P + 'l/new/evil', b'escaped'))\n"},
      {"folder-mode", out_link + "    t.addfile(*info(P + 'l', type=tarfile.DIRTYPE, mode=0o777))\n"},
      {"link-below", out_link + "    t.addfile(*info(P + 'l/evil', type=tarfile.SYMTYPE, link='x'))\n"},
      {"hard-through", out_link + "    t.addfile(*info(P + 'h', type=tarfile.LNKTYPE, link=P + 'l/victim'))\n"},
      {"relinked", "    t.addfile(*info(P + 'd/keep', b'inside'))\n"
                   "    t.addfile(*info(P + 'in', type=tarfile.SYMTYPE, link='d'))\n"
                   "    t.addfile(*info(P + 'in/x', b'through an inside link'))\n"
                   "    t.addfile(*info(P + 'in', type=tarfile.SYMTYPE, link='" + outside.path() + "'))\n"
                   "    t.addfile(*info(P + 'in/y', b'escaped'))\n"},
  };
  std::string all = "P = '" + prefix + "'\n";
  for (const auto& c : cases)
    all += std::string("with tarfile.open(out + '-") + c.name + ".tar.gz', 'w:gz', format=tarfile.GNU_FORMAT) as t:\n"
           "    t.addfile(*info(P + 'f', b'deep'))\n" + c.body;
  ASSERT_EQ(python_tar(dir_.path(), dir_ / "deepcase", all), 0);
  for (const auto& c : cases) {
    for (unsigned workers : {1u, 2u}) {
      std::string dest = dir_ / (std::string("deep-") + c.name + std::to_string(workers));
      auto failed = run_extraction(dir_ / (std::string("deepcase-") + c.name + ".tar.gz"), dest, workers);
      ASSERT_FALSE(failed.ok()) << c.name;
      EXPECT_EQ(failed.error().kind, IoKind::Other) << c.name;
      EXPECT_EQ(failed.error().message, "trying to unpack outside of destination path: " + dest) << c.name;
    }
  }
  EXPECT_EQ(read_text(dir_ / ("deep-relinked1/" + prefix + "d/x")), "through an inside link");
  EXPECT_EQ(tree(outside.path()).size(), 1u);
  EXPECT_EQ(read_text(outside / "victim"), "kept");
  struct stat st;
  ASSERT_EQ(::stat(outside.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Symbolic links keep the archive's text wherever it points; later entries at the link's
// own path replace the link, never what it points to.
TEST_F(AddonsArchiveExtraction, SymbolicLinksKeepTheirText) {
  ScratchDir outside;
  write_text(outside / "hosts", "outside file");
  std::string gz = python_fixture(
      "symlinks", "with tarfile.open(out, 'w') as t:\n"
                  "    t.addfile(*info('hosts', type=tarfile.SYMTYPE, link='/etc/hosts'))\n"
                  "    t.addfile(*info('sub/shared', type=tarfile.SYMTYPE, link='../../shared-data'))\n"
                  "    t.addfile(*info('d/f', b'in d'))\n"
                  "    t.addfile(*info('in', type=tarfile.SYMTYPE, link='d'))\n"
                  "    t.addfile(*info('in/g', b'through an inside link'))\n"
                  "    t.addfile(*info('over', type=tarfile.SYMTYPE, link='" + outside.path() + "/hosts'))\n"
                  "    t.addfile(*info('over', b'replaced the link', mode=0o600))\n"
                  "    t.addfile(*info('relink', type=tarfile.SYMTYPE, link='d'))\n"
                  "    t.addfile(*info('relink', type=tarfile.SYMTYPE, link='/etc'))\n");
  for (unsigned workers : {1u, 2u}) {
    std::string out = dir_ / ("out" + std::to_string(workers));
    auto r = run_extraction(gz, out, workers);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->entries, 9u);
    auto listing = tree(out);
    EXPECT_EQ(listing["hosts"], "777 link /etc/hosts");
    EXPECT_EQ(listing["sub/shared"], "777 link ../../shared-data");
    EXPECT_EQ(listing["in"], "777 link d");
    EXPECT_EQ(read_text(out + "/d/g"), "through an inside link");
    EXPECT_EQ(listing["over"].substr(0, 9), "600 file ");
    EXPECT_EQ(read_text(out + "/over"), "replaced the link");
    EXPECT_EQ(listing["relink"], "777 link /etc");
  }
  EXPECT_EQ(read_text(outside / "hosts"), "outside file");

  // A link does not replace a folder: the folder and what it holds stay, and the
  // extraction fails there.
  std::string pre = dir_ / "prefilled";
  ASSERT_EQ(sh("mkdir -p '" + pre + "/folder' && echo kept > '" + pre + "/folder/inside'"), 0);
  std::string over_folder = python_fixture(
      "over-folder", "with tarfile.open(out, 'w') as t:\n"
                     "    t.addfile(*info('folder', type=tarfile.SYMTYPE, link='" + outside.path() + "'))\n");
  auto failed = run_extraction(over_folder, pre, 1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "failed to unpack `" + pre + "/folder`");
  EXPECT_EQ(read_text(pre + "/folder/inside"), "kept\n");
}

TEST_F(AddonsArchiveExtraction, LinksOverExistingFiles) {
  std::string gz = python_fixture("links", "with tarfile.open(out, 'w') as t:\n"
                                           "    t.addfile(*info('a', b'source'))\n"
                                           "    t.addfile(*info('b', b'old b'))\n"
                                           "    t.addfile(*info('b', type=tarfile.LNKTYPE, link='a'))\n"
                                           "    t.addfile(*info('s', b'old s'))\n"
                                           "    t.addfile(*info('s', type=tarfile.SYMTYPE, link='a'))\n"
                                           "    t.addfile(*info('d/c', b'nested'))\n"
                                           "    t.addfile(*info('d/e', b'e'))\n"
                                           "    t.addfile(*info('d/e', type=tarfile.LNKTYPE, link='d/c'))\n");
  for (unsigned workers : {1u, 2u}) {
    std::string out = dir_ / ("out" + std::to_string(workers));
    auto r = run_extraction(gz, out, workers);
    ASSERT_TRUE(r.ok()) << r.error().message;
    struct stat a, b, c, e;
    ASSERT_EQ(::stat((out + "/a").c_str(), &a), 0);
    ASSERT_EQ(::stat((out + "/b").c_str(), &b), 0);
    ASSERT_EQ(::stat((out + "/d/c").c_str(), &c), 0);
    ASSERT_EQ(::stat((out + "/d/e").c_str(), &e), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(c.st_ino, e.st_ino);
    EXPECT_EQ(tree(out)["s"], "777 link a");
    EXPECT_EQ(sh("find '" + out + "' -name '.vexa-archive-link-*' | grep -q ."), 1);
  }
  // The source is a link and the target exists: the original "already exists" stands.
  std::string bad = python_fixture("link-source", "with tarfile.open(out, 'w') as t:\n"
                                                  "    t.addfile(*info('t', b't'))\n"
                                                  "    t.addfile(*info('sym', type=tarfile.SYMTYPE, link='t'))\n"
                                                  "    t.addfile(*info('t2', b't2'))\n"
                                                  "    t.addfile(*info('t2', type=tarfile.LNKTYPE, link='sym'))\n");
  auto r = run_extraction(bad, dir_ / "bad", 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoKind::AlreadyExists);
  EXPECT_EQ(r.error().message, "failed to unpack `" + dir_ / "bad/t2" + "`");
  EXPECT_FALSE(r.error().osCode.has_value());
}

TEST_F(AddonsArchiveExtraction, DamagedArchives) {
  std::string body = "with tarfile.open(out, 'w') as t:\n"
                     "    t.addfile(*info('one', b'1' * 3000))\n"
                     "    t.addfile(*info('two', b'2' * 3000))\n";
  std::string good = python_fixture("good", body);
  std::string tar = dir_ / "good.tar";
  std::string raw = read_text(tar);

  // A wrong CRC-32 in the trailer: everything is written, then the extraction fails.
  std::string crc = read_text(good);
  crc[crc.size() - 8] ^= 1;
  write_text(dir_ / "crc.tar.gz", crc);
  auto r = run_extraction(dir_ / "crc.tar.gz", dir_ / "crc", 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "gzip trailer checksum mismatch");
  EXPECT_EQ(read_text(dir_ / "crc/two"), std::string(3000, '2'));

  // The tar data stops inside a small file; the gzip stream itself is whole.
  // The file read whole before the cut is written, as the files before any damage are.
  write_text(dir_ / "cut.tar", raw.substr(0, 3584 + 512 + 1000));
  ASSERT_EQ(sh("gzip -nc '" + dir_ / "cut.tar" + "' > '" + dir_ / "cut.tar.gz" + "'"), 0);
  for (unsigned workers : {1u, 2u}) {
    const std::string out = dir_ / ("cut" + std::to_string(workers));
    r = run_extraction(dir_ / "cut.tar.gz", out, workers);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "truncated tar entry");
    EXPECT_EQ(r.error().kind, IoKind::UnexpectedEof);
    EXPECT_FALSE(r.error().osCode.has_value());
    EXPECT_EQ(read_text(out + "/one"), std::string(3000, '1')) << workers << " workers";
  }

  // Garbage after the end marker, inside the gzip member, is read and dropped.
  write_text(dir_ / "junk.tar", raw + std::string(5000, 'J'));
  ASSERT_EQ(sh("gzip -nc '" + dir_ / "junk.tar" + "' > '" + dir_ / "junk.tar.gz" + "'"), 0);
  r = run_extraction(dir_ / "junk.tar.gz", dir_ / "junk", 1);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->entries, 2u);

  // A damaged header block.
  std::string bad_header = raw;
  bad_header[3584 + 10] ^= 0x20;  // the second header's name
  write_text(dir_ / "hdr.tar", bad_header);
  ASSERT_EQ(sh("gzip -nc '" + dir_ / "hdr.tar" + "' > '" + dir_ / "hdr.tar.gz" + "'"), 0);
  r = run_extraction(dir_ / "hdr.tar.gz", dir_ / "hdr", 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "archive header checksum mismatch");
  EXPECT_EQ(read_text(dir_ / "hdr/one"), std::string(3000, '1'));

  // Not gzip at all: the header error comes from the first read, after the
  // destination was made.
  r = run_extraction(tar, dir_ / "plain", 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "invalid gzip header");
  EXPECT_EQ(::access((dir_ / "plain").c_str(), F_OK), 0);
}

// A gzip file of several members is one stream: every member's bytes are the archive,
// wherever a member ends (inside a header, a small file, a large file, before the end
// marker, or with nothing in it), as GNU tar reads it.
TEST_F(AddonsArchiveExtraction, EveryGzipMemberIsRead) {
  std::string tar = dir_ / "ten.tar";
  ASSERT_EQ(python_tar(dir_.path(), tar,
                       "with tarfile.open(out, 'w', format=tarfile.GNU_FORMAT) as t:\n"
                       "    t.addfile(*info('d', type=tarfile.DIRTYPE, mode=0o755))\n"
                       "    for i in range(8):\n"
                       "        t.addfile(*info('d/f%d' % i, bytes([65 + i]) * (700 * i + 5)))\n"
                       "    t.addfile(*info('big', os.urandom(1500000)))\n"
                       "    t.addfile(*info('d/' + 'long' * 40, b'long name'))\n"),
            0);
  const std::size_t size = read_text(tar).size();
  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // offsets in the tar data where a new member starts
  } cases[] = {
      {"empty-first", {0}},
      {"in-a-header", {512 + 100}},
      {"in-small-data", {1024 + 200, 3 * 512 + 9}},
      {"in-large-data", {size / 2}},
      {"before-end-marker", {size - 1024}},
      {"every-4000", {}},
  };
  for (std::size_t at = 4000; at < size; at += 4000) cases[5].cuts.push_back(at);
  std::string script;
  for (const auto& c : cases) {
    script += std::string("cuts = [") ;
    for (std::size_t cut : c.cuts) script += std::to_string(cut) + ",";
    script += "]\nwith open(out + '-" + std::string(c.name) + ".tar.gz', 'wb') as o:\n"
              "    data = open('" + tar + "', 'rb').read()\n"
              "    for a, b in zip([0] + cuts, cuts + [len(data)]):\n"
              "        o.write(gzip.compress(data[a:b], mtime=0))\n";
  }
  // A bad trailer in the first member, a second member with a broken header, and zero
  // padding after the last member, as tape-block writers leave.
  script += "data = open('" + tar + "', 'rb').read()\n"
            "first = bytearray(gzip.compress(data[:5000], mtime=0)); first[-8] ^= 1\n"
            "open(out + '-bad-crc.tar.gz', 'wb').write(bytes(first) + gzip.compress(data[5000:], mtime=0))\n"
            "second = bytearray(gzip.compress(data[5000:], mtime=0)); second[2] = 7\n"
            "open(out + '-bad-header.tar.gz', 'wb').write(gzip.compress(data[:5000], mtime=0) + bytes(second))\n"
            "open(out + '-padded.tar.gz', 'wb').write(gzip.compress(data[:5000], mtime=0) + "
            "gzip.compress(data[5000:], mtime=0) + bytes(10240))\n";
  ASSERT_EQ(python_tar(dir_.path(), dir_ / "multi", script), 0);

  std::string reference = dir_ / "reference";
  ASSERT_EQ(sh("mkdir '" + reference + "' && tar --no-same-owner -xzf '" + dir_ / "multi-every-4000.tar.gz" + "' -C '" +
               reference + "'"),
            0);
  auto expected = tree(reference);
  ASSERT_EQ(expected.size(), 11u);  // the folder and ten files
  for (const auto& c : cases) {
    for (unsigned workers : {1u, 2u}) {
      std::string out = dir_ / (std::string("out-") + c.name + std::to_string(workers));
      auto r = run_extraction(dir_ / ("multi-" + std::string(c.name) + ".tar.gz"), out, workers);
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
      EXPECT_EQ(r->entries, 11u) << c.name;
      EXPECT_EQ(archive_test::tree_difference(tree(out), expected), "") << c.name << " with " << workers << " workers";
    }
  }
  auto r = run_extraction(dir_ / "multi-padded.tar.gz", dir_ / "padded", 2);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(archive_test::tree_difference(tree(dir_ / "padded"), expected), "");
  r = run_extraction(dir_ / "multi-bad-crc.tar.gz", dir_ / "bad-crc", 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "gzip trailer checksum mismatch");
  r = run_extraction(dir_ / "multi-bad-header.tar.gz", dir_ / "bad-header", 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "invalid gzip header");
}

// A file of a batch that the workers are writing fails while the reading thread, gone on
// to the next batch, meets the end of the data: the file's error is the first in archive
// order and is the one reported, whether the tar data or the gzip stream is cut.
TEST_F(AddonsArchiveExtraction, BatchErrorComesBeforeALaterCut) {
  std::string tar = dir_ / "taken.tar";
  ASSERT_EQ(python_tar(dir_.path(), tar,
                       "with tarfile.open(out, 'w') as t:\n"
                       "    t.addfile(*info('taken', b'a file where a folder is'))\n"
                       "    for i in range(20):\n"
                       "        t.addfile(*info('f%d' % i, b'y' * 100))\n"
                       "    t.addfile(*info('late', os.urandom(200000)))\n"),
            0);
  const std::string raw = read_text(tar);
  const std::size_t cut = raw.size() - 1024 - 100000;  // inside the data of "late"
  write_text(dir_ / "cut.tar", raw.substr(0, cut));
  ASSERT_EQ(sh("cd '" + dir_.path() + "' && gzip -nc cut.tar > tar-cut.tar.gz && gzip -nc taken.tar > whole.tar.gz"), 0);
  write_text(dir_ / "gzip-cut.tar.gz", read_text(dir_ / "whole.tar.gz").substr(0, read_text(dir_ / "whole.tar.gz").size() - 50000));
  for (const char* archive : {"tar-cut.tar.gz", "gzip-cut.tar.gz"}) {
    for (unsigned workers : {1u, 2u}) {
      std::string dest = dir_ / ("out-" + std::string(archive) + std::to_string(workers));
      ASSERT_EQ(sh("mkdir -p '" + dest + "/taken' && echo kept > '" + dest + "/taken/inside'"), 0);
      auto r = run_extraction(dir_ / archive, dest, workers);
      ASSERT_FALSE(r.ok()) << archive;
      EXPECT_EQ(r.error().message, "failed to unpack `" + dest + "/taken`") << archive << " with " << workers << " workers";
      EXPECT_EQ(read_text(dest + "/taken/inside"), "kept\n");
    }
  }
}

TEST_F(AddonsArchiveExtraction, SystemErrors) {
  auto r = run_extraction(dir_ / "missing.tar.gz", dir_ / "out", 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoKind::NotFound);
  EXPECT_EQ(r.error().osCode, 2);
  EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");

  std::string gz = python_fixture("one", "with tarfile.open(out, 'w') as t:\n    t.addfile(*info('f', b'f'))\n");
  write_text(dir_ / "a-file", "x");
  r = run_extraction(gz, dir_ / "a-file", 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, IoKind::AlreadyExists);
  EXPECT_EQ(r.error().osCode, 17);
}

TEST_F(AddonsArchiveExtraction, AllDirectoriesAndTheReadOnlyFolder) {
  std::string gz = python_fixture("dirs", "with tarfile.open(out, 'w') as t:\n"
                                          "    t.addfile(*info('a', type=tarfile.DIRTYPE, mode=0o555))\n"
                                          "    t.addfile(*info('a/b', type=tarfile.DIRTYPE, mode=0o700))\n"
                                          "    t.addfile(*info('c', type=tarfile.DIRTYPE, mode=0o750))\n"
                                          "    t.addfile(*info('a/f', b'inside', mode=0o444))\n");
  auto r = run_extraction(gz, dir_ / "out", 2);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->entries, 4u);
  auto listing = tree(dir_ / "out");
  EXPECT_EQ(listing["a"], "555 dir");
  EXPECT_EQ(listing["a/b"], "700 dir");
  EXPECT_EQ(listing["c"], "750 dir");
  EXPECT_EQ(read_text(dir_ / "out/a/f"), "inside");
}

// Run again as an unprivileged user, where a read-only folder really refuses writes.
TEST_F(AddonsArchiveExtraction, ReadOnlyFolderAsUnprivilegedUser) {
  VEXA_RERUN_UNPRIVILEGED("");
  std::string gz = python_fixture("ro", "with tarfile.open(out, 'w') as t:\n"
                                        "    t.addfile(*info('a', type=tarfile.DIRTYPE, mode=0o555))\n"
                                        "    t.addfile(*info('a/f', b'inside', mode=0o400))\n"
                                        "    t.addfile(*info('a/g', b'x' * 2000000, mode=0o644))\n");
  for (unsigned workers : {1u, 2u}) {
    std::string out = dir_ / ("out" + std::to_string(workers));
    auto r = run_extraction(gz, out, workers);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(read_text(out + "/a/f"), "inside");
    EXPECT_EQ(tree(out)["a"], "555 dir");
    EXPECT_NE(::access((out + "/a/new").c_str(), F_OK), 0);
  }
}

// GNU tar's sparse entries (-S, old GNU format, with extension blocks for many pieces)
// come back with the same bytes and length.
TEST_F(AddonsArchiveExtraction, SparseFilesFromGnuTar) {
  std::string src = dir_ / "sparse-src";
  ASSERT_EQ(sh("mkdir -p '" + src + "' && cd '" + src + "' && truncate -s 3000000 few && printf middle | dd of=few bs=1 seek=1500000 conv=notrunc status=none"
               " && truncate -s 2000000 many && for i in $(seq 0 40); do printf x$i | dd of=many bs=1 seek=$((i * 40000)) conv=notrunc status=none; done"
               " && truncate -s 70000 tail-hole"),
            0);
  std::string archive = dir_ / "sparse.tar.gz";
  ASSERT_EQ(sh("cd '" + src + "' && tar -S --format=gnu -czf '" + archive + "' few many tail-hole"), 0);
  ASSERT_EQ(sh("gzip -dc '" + archive + "' | od -An -c -j156 -N1 | grep -q S"), 0) << "GNU tar did not write a sparse entry";
  std::string reference = dir_ / "reference";
  ASSERT_EQ(sh("mkdir '" + reference + "' && tar -xzf '" + archive + "' -C '" + reference + "'"), 0);
  for (unsigned workers : {1u, 2u}) {
    std::string out = dir_ / ("out" + std::to_string(workers));
    auto r = run_extraction(archive, out, workers);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(archive_test::tree_difference(tree(out), tree(reference)), "");
  }
}
