#include "platform/fontdb/font_database.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "platform/fontdb/face_reader.hpp"
#include "platform/fontdb/scan_cache.hpp"
#include "platform/fontdb/system_fonts.hpp"
#include "sfnt_builder.hpp"

namespace fs = std::filesystem;
using namespace platform::fontdb;
using namespace fontdb_testing;

namespace {

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("fontdb-test-") {}
};

NameRecord win(std::uint16_t lang, std::uint16_t id, std::u16string text) { return {3, 1, lang, id, std::move(text)}; }

Sfnt weighted(const std::u16string& family, std::uint16_t weight, std::uint16_t width = 5, std::uint16_t fs = 0x40) {
  return make_face({win(0x0409, 1, family)}, weight, width, fs);
}

}  // namespace

TEST(PlatformFontdbFaces, DejaVuFacesHaveTheirNamesWeightsAndStyles) {
  Database db;
  ASSERT_EQ(*db.load_file(kDejaVu / "DejaVuSans.ttf"), 1u);
  ASSERT_EQ(*db.load_file(kDejaVu / "DejaVuSans-Bold.ttf"), 1u);
  ASSERT_EQ(*db.load_file(kDejaVu / "DejaVuSansMono.ttf"), 1u);
  ASSERT_EQ(*db.load_file(kDejaVu / "DejaVuSerifCondensed-BoldItalic.ttf"), 1u);
  const auto& f = db.faces();
  EXPECT_EQ(f[0].families.front(), "DejaVu Sans");
  EXPECT_EQ(f[0].post_script_name, "DejaVuSans");
  EXPECT_EQ(f[0].weight, 400);
  EXPECT_EQ(f[0].style, Style::Normal);
  EXPECT_FALSE(f[0].monospaced);
  EXPECT_EQ(f[1].weight, 700);
  EXPECT_TRUE(f[2].monospaced);
  EXPECT_EQ(f[3].style, Style::Italic);
  EXPECT_EQ(f[3].weight, 700);
  EXPECT_LT(static_cast<int>(f[3].stretch), static_cast<int>(Stretch::Normal));
  EXPECT_EQ(f[3].path, kDejaVu / "DejaVuSerifCondensed-BoldItalic.ttf");
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].id, i);
}

TEST(PlatformFontdbFaces, EveryFamilyNameOfTheNameTableLocalisedOnesToo) {
  TempDir dir;
  // Records in the table's own order: Mac Roman first, then Windows ones.
  Sfnt face = make_face({{1, 0, 0, 1, u"Caf\x8e Mac"},
                         win(0x0409, 1, u"Fixture Sans"),
                         win(0x0409, 16, u"Fixture Family"),
                         win(0x0804, 1, u"夹具黑体"),
                         win(0x0804, 16, u"夹具家族"),
                         win(0x0409, 2, u"Regular")},
                        300, 5, 0x0200);
  write_file(dir.path() / "fixture.ttf", write_sfnt(face));
  Database db;
  ASSERT_TRUE(db.load_file(dir.path() / "fixture.ttf"));
  EXPECT_EQ(db.faces()[0].families,
            (std::vector<std::string>{"Fixture Family", "夹具家族", "Café Mac", "Fixture Sans", "夹具黑体"}));
  EXPECT_EQ(db.faces()[0].weight, 300);
  EXPECT_EQ(db.faces()[0].style, Style::Oblique);
  EXPECT_TRUE(db.has_family("夹具黑体"));
  EXPECT_TRUE(db.has_family("fixture FAMILY"));
  EXPECT_FALSE(db.has_family("Fixture"));
}

TEST(PlatformFontdbFaces, CollectionFacesShareOneFile) {
  TempDir dir;
  write_file(dir.path() / "pair.ttc",
             write_collection({weighted(u"Pair", 400), weighted(u"Pair", 700, 5, 0x21)}));
  Database db;
  ASSERT_EQ(*db.load_file(dir.path() / "pair.ttc"), 2u);
  EXPECT_EQ(db.faces()[0].index, 0u);
  EXPECT_EQ(db.faces()[1].index, 1u);
  EXPECT_EQ(db.faces()[1].weight, 700);
  EXPECT_EQ(db.faces()[1].style, Style::Italic);
  auto a = db.face_source(0), b = db.face_source(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->data.get(), b->data.get());
  EXPECT_EQ(b->index, 1u);
  EXPECT_EQ(a->data->size(), fs::file_size(dir.path() / "pair.ttc"));
}

TEST(PlatformFontdbFaces, FileBytesAreMappedOnceForADatabaseAndItsCopies) {
  TempDir dir;
  const Bytes pair = write_collection({weighted(u"Pair", 400), weighted(u"Pair", 700)});
  write_file(dir.path() / "pair.ttc", pair);
  write_file(dir.path() / "gone.ttf", write_sfnt(weighted(u"Gone", 400)));
  Database db;
  ASSERT_EQ(*db.load_file(dir.path() / "pair.ttc"), 2u);
  ASSERT_EQ(*db.load_file(dir.path() / "gone.ttf"), 1u);
  const Database copy = db;  // made before any face is used
  fs::remove(dir.path() / "gone.ttf");
  auto gone = db.face_source(2);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file or directory");

  // Readers on many threads at once, through the database and its copy, all get the
  // one mapping of the file.
  std::vector<const FontData*> seen(8);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    readers.emplace_back([&, t] {
      const Database& from = t % 2 ? copy : db;
      for (int k = 0; k < 50; ++k) {
        auto source = from.face_source(FaceId(k % 2));
        if (!source) return;
        seen[t] = source->data.get();
      }
    });
  }
  for (auto& r : readers) r.join();
  ASSERT_NE(seen[0], nullptr);
  for (const FontData* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(Bytes(seen[0]->data(), seen[0]->data() + seen[0]->size()), pair);

  // Mapped bytes outlive the file's removal and the database.
  FontBytes kept = db.face_source(0)->data;
  fs::remove(dir.path() / "pair.ttc");
  db = Database();
  EXPECT_EQ(Bytes(kept->data(), kept->data() + kept->size()), pair);
}

TEST(PlatformFontdbFaces, FontDataOfFiles) {
  TempDir dir;
  write_file(dir.path() / "empty.ttf", Bytes{});
  write_file(dir.path() / "four.ttf", Bytes{1, 2, 3, 4});
  struct Case {
    fs::path file;
    std::optional<Bytes> bytes;  // none: fails
  };
  for (const Case& c : {Case{dir.path() / "four.ttf", Bytes{1, 2, 3, 4}}, Case{dir.path() / "empty.ttf", Bytes{}},
                        Case{dir.path() / "absent.ttf", std::nullopt}}) {
    auto data = FontData::map_file(c.file);
    ASSERT_EQ(data.ok(), c.bytes.has_value()) << c.file;
    if (!data) {
      EXPECT_EQ(data.errorCode(), ENOENT);
      continue;
    }
    EXPECT_EQ(Bytes((*data)->data(), (*data)->data() + (*data)->size()), *c.bytes) << c.file;
    EXPECT_EQ((*data)->empty(), c.bytes->empty());
  }
}

TEST(PlatformFontdbFaces, MemoryFontsAreSharedNotCopied) {
  auto bytes = std::make_shared<const FontData>(read_file(kDejaVu / "DejaVuSans.ttf"));
  Database db;
  ASSERT_EQ(*db.load_memory(bytes), 1u);
  EXPECT_TRUE(db.faces()[0].path.empty());
  EXPECT_EQ(db.face_source(0)->data.get(), bytes.get());
  Database snapshot = db;
  EXPECT_EQ(snapshot.face_source(0)->data.get(), bytes.get());
  EXPECT_FALSE(db.load_memory(Bytes{'n', 'o', 'p', 'e'}));
  EXPECT_EQ(db.size(), 1u);
}

TEST(PlatformFontdbFaces, FailuresSayWhy) {
  TempDir dir;
  Database db;
  auto missing = db.load_file(dir.path() / "none.ttf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  write_file(dir.path() / "text.ttf", Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(db.load_file(dir.path() / "text.ttf"));
  EXPECT_EQ(db.size(), 0u);
  EXPECT_FALSE(db.face_source(0));
}

TEST(PlatformFontdbFaces, FoldersAreWalkedWithSubfolders) {
  TempDir dir;
  fs::create_directories(dir.path() / "sub" / "deeper");
  fs::copy_file(kDejaVu / "DejaVuSans.ttf", dir.path() / "sub" / "deeper" / "a.TTF");
  fs::copy_file(kDejaVu / "DejaVuSerif.ttf", dir.path() / "b.ttf");
  write_file(dir.path() / "sub" / "broken.otf", Bytes{'x'});
  write_file(dir.path() / "notes.txt", Bytes{'x'});
  Database db;
  LoadReport report = db.load_folder(dir.path());
  EXPECT_EQ(report.faces_added, 2u);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].first, dir.path() / "sub" / "broken.otf");
  EXPECT_TRUE(db.has_family("DejaVu Sans"));
  EXPECT_TRUE(db.has_family("DejaVu Serif"));
  EXPECT_EQ(db.load_folder(dir.path() / "absent").failures.size(), 1u);
}

TEST(PlatformFontdbQuery, CssMatchingOrder) {
  TempDir dir;
  // Family "Match": light, regular, semibold, bold, black, an italic and a condensed.
  write_file(dir.path() / "m.ttc", write_collection({
      weighted(u"Match", 300), weighted(u"Match", 400), weighted(u"Match", 600), weighted(u"Match", 700),
      weighted(u"Match", 900), weighted(u"Match", 400, 5, 0x01), weighted(u"Match", 400, 3)}));
  Database db;
  ASSERT_EQ(*db.load_file(dir.path() / "m.ttc"), 7u);
  auto pick = [&](std::uint16_t weight, Style style = Style::Normal, Stretch stretch = Stretch::Normal) {
    auto id = db.query({{"Nope", "match"}, weight, style, stretch});
    return id ? static_cast<int>(*id) : -1;
  };
  EXPECT_EQ(pick(400), 1);
  EXPECT_EQ(pick(500), 1);        // 400..500: lighter below 500 first
  EXPECT_EQ(pick(450), 1);
  EXPECT_EQ(pick(650), 3);        // heavier first above 500
  EXPECT_EQ(pick(800), 4);
  EXPECT_EQ(pick(200), 0);        // below 400: lighter first, else the lightest heavier
  EXPECT_EQ(pick(350), 0);
  EXPECT_EQ(pick(400, Style::Italic), 5);
  EXPECT_EQ(pick(700, Style::Italic), 5);  // style outranks weight
  EXPECT_EQ(pick(400, Style::Normal, Stretch::Condensed), 6);
  EXPECT_EQ(pick(400, Style::Normal, Stretch::ExtraCondensed), 6);  // none narrower: the nearest wider
  EXPECT_EQ(pick(400, Style::Normal, Stretch::Expanded), 1);        // none wider: the nearest narrower
  EXPECT_FALSE(db.query({{"Nope"}}));
  db.set_generic(Generic::SansSerif, "Match");
  EXPECT_EQ(db.query({{"sans-serif"}}).value_or(99), 1u);
  EXPECT_FALSE(db.query({{"serif"}}));
}

TEST(PlatformFontdbSystem, FontconfigListsTheInstalledFonts) {
  Database db;
  LoadReport report = db.load_system_fonts();
  EXPECT_GT(report.faces_added, 0u);
  EXPECT_TRUE(db.has_family("DejaVu Sans"));
  for (const auto& f : db.faces()) EXPECT_NE(f.path.extension(), ".woff2");
  auto id = db.query({{"DejaVu Sans"}, 700});
  ASSERT_TRUE(id);
  EXPECT_EQ(db.face(*id)->weight, 700);
}

// A cache folder of the test's own for the scan of the installed fonts.
class ScanCacheHome {
 public:
  fs::path file() const { return dir_ / "vexa" / "font-scan"; }

 private:
  base::testing::TempDir dir_{"fontdb-cache-"};
  base::testing::ScopedEnv cache_{"XDG_CACHE_HOME", dir_.path().c_str()};
};

// The installed fonts are read on several threads, or taken from the last scan's cache;
// either way the faces must come out as loading the listed files one by one gives them,
// ids and order included.
TEST(PlatformFontdbSystem, ThreadedLoadMatchesFileByFileLoad) {
  ScanCacheHome home;
  for (const char* pass : {"scanned", "from the cache"}) {
  SCOPED_TRACE(pass);
  Database threaded;
  const LoadReport report = threaded.load_system_fonts();
  EXPECT_TRUE(fs::exists(home.file()));
  Database serial;
  std::size_t failures = 0;
  for (const auto& file : detail::list_system_font_files()) {
    if (!serial.load_file(file)) ++failures;
  }
  EXPECT_EQ(report.failures.size(), failures);
  ASSERT_EQ(threaded.size(), serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    const FaceInfo& a = threaded.faces()[i];
    const FaceInfo& b = serial.faces()[i];
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.families, b.families) << b.path;
    EXPECT_EQ(a.post_script_name, b.post_script_name) << b.path;
    EXPECT_EQ(a.weight, b.weight);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.stretch, b.stretch);
    EXPECT_EQ(a.monospaced, b.monospaced);
  }
  }
}

TEST(PlatformFontdbSystem, ScanCacheKeepsFacesOnlyForUnchangedFiles) {
  ScanCacheHome home;
  const fs::path font = kDejaVu / "DejaVuSans.ttf";
  const auto stamp = detail::stamp_of(font);
  ASSERT_TRUE(stamp);
  FaceInfo odd;
  odd.families = {"Tab\tName", "Line\nBreak\\", ""};
  odd.post_script_name = "Odd-Face";
  odd.weight = 650;
  odd.style = Style::Oblique;
  odd.stretch = Stretch::Condensed;
  odd.monospaced = true;
  odd.index = 3;
  detail::ScanCache cache;
  cache.put(font, *stamp, {odd});
  ASSERT_TRUE(cache.save(home.file()));

  const detail::ScanCache read = detail::ScanCache::load(home.file());
  const auto* faces = read.find(font, *stamp);
  ASSERT_TRUE(faces);
  ASSERT_EQ(faces->size(), 1u);
  const FaceInfo& f = faces->front();
  EXPECT_EQ(f.families, odd.families);
  EXPECT_EQ(f.post_script_name, "Odd-Face");
  EXPECT_EQ(f.weight, 650);
  EXPECT_EQ(f.style, Style::Oblique);
  EXPECT_EQ(f.stretch, Stretch::Condensed);
  EXPECT_TRUE(f.monospaced);
  EXPECT_EQ(f.index, 3u);
  // Another size or time: the file changed since, its faces are read again.
  EXPECT_FALSE(read.find(font, {stamp->size + 1, stamp->mtime_ns}));
  EXPECT_FALSE(read.find(font, {stamp->size, stamp->mtime_ns + 1}));

  // The system scan takes what the cache says of an unchanged file...
  Database db;
  (void)db.load_system_fonts();
  EXPECT_TRUE(db.has_family("Line\nBreak\\"));
  // ...and a damaged cache is read as empty, then written anew.
  { std::ofstream(home.file(), std::ios::trunc) << "vexa font scan 1\nfile\tbroken\n"; }
  EXPECT_EQ(detail::ScanCache::load(home.file()).size(), 0u);
  Database fresh;
  (void)fresh.load_system_fonts();
  EXPECT_FALSE(fresh.has_family("Line\nBreak\\"));
  EXPECT_TRUE(fresh.has_family("DejaVu Sans"));
  EXPECT_GT(detail::ScanCache::load(home.file()).size(), 0u);
}

TEST(PlatformFontdbNames, DecodesTheEncodingsFontsUse) {
  const std::uint8_t be[] = {0x4E, 0x2D, 0x00, 'A', 0x00, 0x00};
  EXPECT_EQ(detail::decode_name(3, 1, be, sizeof be), "中A");
  EXPECT_EQ(detail::decode_name(0, 3, be, 4), "中A");
  const std::uint8_t mac[] = {'T', 0xA5, 0x8E};
  EXPECT_EQ(detail::decode_name(1, 0, mac, 3), "T•é");
  EXPECT_EQ(detail::decode_name(1, 1, mac, 3), "");  // Japanese Mac encoding: not read
  EXPECT_EQ(detail::decode_name(3, 3, be, 4), "");
}
