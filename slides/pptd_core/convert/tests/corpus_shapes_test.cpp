// Real decks through the whole converter: an independent script recomputes
// every named shape's and picture's bounds from the package, and a few decks
// are compared page by page with their golden pages (VEXA_UPDATE_GOLDEN=1
// rewrites them).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pptd_core/convert/converter.hpp"
#include "pptd_core/document/file_text.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_decks() {
  std::vector<fs::path> dirs{fs::path(VEXA_SOURCE_DIR) / "testdata/pptx",
                             fs::path(VEXA_SOURCE_DIR) / "../shared/corpus/pptx"};
  if (const char* env = std::getenv("VEXA_PPTX_CORPUS")) dirs.emplace_back(env);
  std::vector<fs::path> out;
  for (const fs::path& d : dirs) {
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d)) {
      if (e.path().extension() == ".pptx") out.push_back(e.path());
    }
  }
  return out;
}

fs::path scratch(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("vexa-shapes-" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  return p;
}

std::string read_all(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(ConvertCorpusShapes, BoundsAgreeWithAnIndependentReading) {
  auto decks = corpus_decks();
  ASSERT_GE(decks.size(), 4u);
  for (const fs::path& deck : decks) {
    fs::path out = scratch(deck.stem().string());
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), out.string()).ok()) << deck;
    std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/bounds_oracle.py '" + deck.string() + "' '" +
                      out.string() + "' 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0) << text;
  }
  fs::remove_all(scratch("").parent_path());
}

TEST(ConvertCorpusShapes, GoldenPages) {
  const fs::path golden_root = fs::path(VEXA_TEST_DIR) / "golden";
  bool update = std::getenv("VEXA_UPDATE_GOLDEN") != nullptr;
  for (const char* name : {"poi__54542_cropped_bitmap", "shapecrawler__059_crop-images", "python-pptx__shp-shapes",
                           "poi__minimal-gradient-fill-issue"}) {
    fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx" / (std::string(name) + ".pptx");
    fs::path out = scratch(name);
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), out.string()).ok()) << deck;
    fs::path golden = golden_root / name;
    if (update) {
      fs::remove_all(golden);
      fs::create_directories(golden);
    }
    for (const auto& e : fs::directory_iterator(out / "pages")) {
      fs::path g = golden / e.path().filename();
      if (update) fs::copy_file(e.path(), g);
      EXPECT_EQ(read_all(e.path()), read_all(g)) << name << " " << e.path().filename();
    }
    std::size_t golden_pages = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(golden)) ++golden_pages;
    std::size_t pages = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out / "pages")) ++pages;
    EXPECT_EQ(pages, golden_pages) << name;
  }
  fs::remove_all(scratch("").parent_path());
}

}  // namespace
}  // namespace pptd::convert
