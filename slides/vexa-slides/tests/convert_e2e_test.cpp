// The built program converts real decks: "Converted {} to {}", a package that
// PyYAML reads, media equal to the PPTX's parts, and a check without errors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/convert/tests/corpus_decks.hpp"
#include "run_program.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd {
namespace {

namespace fs = std::filesystem;
using testing::run_program;

std::vector<fs::path> decks() {
  std::vector<fs::path> out = pptd::testing::corpus_decks();
  for (fs::path& deck : out) deck = fs::canonical(deck);
  return out;
}

class SlidesConvertE2E : public ::testing::Test {
 protected:
  base::testing::TempDir dir_{"slides_convert_e2e_"};
};

TEST_F(SlidesConvertE2E, RealDecksConvertAndCheckClean) {
  auto all = decks();
  ASSERT_GE(all.size(), 4u);
  for (const fs::path& deck : all) {
    fs::path out = dir_ / deck.stem();
    auto r = run_program({"convert", deck.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << deck << r.err;
    EXPECT_EQ(r.out, "Converted " + deck.string() + " to " + out.string() + "\n");
    // The warnings a real deck may give: what the page leaves out, or shows as a
    // missing image, named with its slide, and a 3-D chart drawn flat.
    std::string unexpected;
    std::istringstream warned(r.err);
    auto expected = [](const std::string& line) {
      auto ends = [&](std::string_view tail) {
        return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
      };
      const bool named = line.find(" on slide ") != std::string::npos && line.rfind("warning: ", 0) == 0;
      return named && (ends(": left out") || ends(": shown as a missing image") ||
                       ends(" is a 3-D chart: drawn as its 2-D counterpart"));
    };
    for (std::string line; std::getline(warned, line);)
      if (!expected(line)) unexpected += line + "\n";
    EXPECT_EQ(unexpected, "") << deck;
    auto check = run_program({"check", out.string()});
    std::string errors;
    std::istringstream lines(check.out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("][Error:") != std::string::npos) errors += line + "\n";
    EXPECT_EQ(errors, "") << deck;
    std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/pptd_verify.py '" + deck.string() + "' '" +
                      out.string() + "'";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096];
    std::string verdict;
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) verdict.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(verdict, "ok\n") << deck;
  }
}

// Convert and render in one run ("screenshot deck.pptx"): every slide of
// real decks with groups, pictures, tables, math and charts becomes a PNG.
TEST_F(SlidesConvertE2E, RealDecksRenderEveryPage) {
  base::testing::ScopedEnv cdn{"PPTD_PRESET_FONT_CDN_BASE_URL", "http://127.0.0.1:9"};
  struct Deck {
    const char* name;
    int pages;
  } decks[] = {{"poi__themes", 10}, {"poi__stress013-math-tables", 23}, {"python-pptx__shp-shapes", 2},
               {"shapecrawler__059_crop-images", 1}, {"shapecrawler__084-charts", 2}};
  for (const Deck& d : decks) {
    fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx" / (std::string(d.name) + ".pptx");
    fs::path out = dir_ / (std::string(d.name) + "-png");
    auto r = run_program({"screenshot", deck.string(), "-o", out.string(), "--scale", "1"});
    ASSERT_EQ(r.status, 0) << d.name << r.err;
    EXPECT_EQ(r.out, "rendered " + std::to_string(d.pages) + " page(s) -> " + out.string() + "\n");
    for (int n = 1; n <= d.pages; ++n) {
      std::ifstream png(out / ("page-" + std::to_string(n) + ".png"), std::ios::binary);
      std::string head(8, '\0');
      png.read(head.data(), 8);
      EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8)) << d.name << " page " << n;
    }
  }
}

// The manifest and pages of the decks the repository carries, byte for byte.
// VEXA_UPDATE_GOLDEN=1 rewrites them after an intended change.
TEST_F(SlidesConvertE2E, GoldenPackages) {
  fs::path golden_root = fs::path(VEXA_TEST_DIR) / "golden/convert";
  bool update = std::getenv("VEXA_UPDATE_GOLDEN") != nullptr;
  for (const char* name : {"poi__themes", "openxmlsdk__AllSlidesConverterSC", "shapecrawler__084-charts"}) {
    fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx" / (std::string(name) + ".pptx");
    fs::path out = dir_ / name;
    auto r = run_program({"convert", deck.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (!e.is_regular_file() || e.path().parent_path().filename() == "media") continue;
      fs::path rel = fs::relative(e.path(), out);
      fs::path golden = golden_root / name / rel;
      std::ifstream in(e.path(), std::ios::binary);
      std::string got((std::istreambuf_iterator<char>(in)), {});
      if (update) {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << got;
        continue;
      }
      std::ifstream want_in(golden, std::ios::binary);
      ASSERT_TRUE(want_in) << golden;
      std::string want((std::istreambuf_iterator<char>(want_in)), {});
      EXPECT_EQ(got, want) << golden;
    }
  }
}

TEST_F(SlidesConvertE2E, InputAndOutputRules) {
  fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx/poi__minimal-gradient-fill-issue.pptx";
  fs::copy_file(deck, dir_ / "Deck.PPTX");
  fs::copy_file(deck, dir_ / "old.ppt");
  // Without -o the package goes beside the input, named after its stem; a
  // relative input is made absolute against the working folder.
  auto r = run_program({"convert", "Deck.PPTX", "--native-charts", "--no-embed-font"}, dir_.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Converted " + (dir_ / "Deck.PPTX").string() + " to " + (dir_ / "Deck").string() + "\n");
  EXPECT_TRUE(fs::exists(dir_ / "Deck/presentation.pptd"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"convert", "old.ppt"}, "convert only supports .pptx input"},
      {{"convert", "missing.pptx"}, "convert only supports .pptx input"},
      {{"convert", "."}, "convert only supports .pptx input"},
      {{"convert", "Deck.PPTX", "-o", "out.PPTD"}, "output must be a directory, not a .pptd file"},
  };
  for (const Case& c : cases) {
    auto f = run_program(c.args, dir_.string());
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, c.err + "\n");
    EXPECT_EQ(f.out, "");
  }
  std::ofstream(dir_ / "broken.pptx") << "PK but not really";
  auto broken = run_program({"convert", "broken.pptx", "-o", "b"}, dir_.string());
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err.rfind("invalid OOXML archive: ", 0), 0u) << broken.err;
}

// The small decks of fixtures/make_text_decks.py, one per text behaviour: what each
// page must carry, and a check without errors or warnings.
TEST_F(SlidesConvertE2E, TextBehaviourDecks) {
  const fs::path decks = dir_ / "decks";
  const std::string make = std::string(PYTHON3) + " '" + VEXA_TEST_DIR + "/fixtures/make_text_decks.py' '" +
                           decks.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  struct Case {
    const char* deck;
    std::vector<std::string> wanted;
  } cases[] = {
      {"rtl_defaults", {"text-align: right;", "direction: rtl;"}},
      {"numbering", {"'c) '", "'d) '", "'I. '", "'II. '", "'(1) '", "'III. '", "'(A) '", "'iv) '"}},
      {"levels", {"margin-left: 36px;", "margin-left: 72px;"}},
      {"space_after", {"margin-top: 24px;"}},
      {"bullets", {"list-style-color: #FF0000;", "'\u25B6 '", "'\u25B8 '", "'\u25CF '", "'\u25AA '"}},
      {"links", {"<span style=\"color: $hlink;\"><a href=\"https://example.com/\">the link</a></span>"}},
      {"vertical", {"textDirection: vertical\n", "textDirection: vertical270", "textDirection: verticalStacked"}},
      {"columns", {"columns: 2", "columnGap: 14.4", "columns: 3", "columnGap: 7.2"}},
      {"turned", {"elementId: Arrow-text\n    elementType: text\n    bounds: [387.2, 243.6, 245.6, 112.8]\n    rotation: 180\n"
                  "    flip: [false, true]"}},
  };
  for (const Case& c : cases) {
    const fs::path deck = decks / (std::string(c.deck) + ".pptx");
    const fs::path out = dir_ / c.deck;
    auto r = run_program({"convert", deck.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << c.deck << r.err;
    std::ifstream in(out / "pages/page-1.page");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& w : c.wanted) EXPECT_NE(page.find(w), std::string::npos) << c.deck << ": " << w << "\n" << page;
    auto check = run_program({"check", out.string()});
    EXPECT_EQ(check.out.find("]["), std::string::npos) << c.deck << check.out;
  }
}

// The small decks of fixtures/make_chart_decks.py: what each chart's page must
// carry, and one warning, naming the object and its slide, for each object the
// page leaves out or cannot show as the deck does.
TEST_F(SlidesConvertE2E, ChartAndLeftOutObjectDecks) {
  const fs::path decks = dir_ / "decks";
  const std::string make = std::string(PYTHON3) + " '" + VEXA_TEST_DIR + "/fixtures/make_chart_decks.py' '" +
                           decks.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  struct Case {
    const char* deck;
    std::vector<std::string> wanted;
    std::string warnings;
  } cases[] = {
      {"chart_axes", {"reverse: true", "logBase: 10"}, ""},
      {"chart_scatter", {"smooth: true", "lineColor: $accent1", "marker: false"}, ""},
      {"chart_stacked", {"stack: value", "stack: percent"}, ""},
      {"chart_3d",
       {"type: bar", "type: pie"},
       "warning: chart Bars3D on slide 1 is a 3-D chart: drawn as its 2-D counterpart\n"
       "warning: chart Pie3D on slide 1 is a 3-D chart: drawn as its 2-D counterpart\n"
       "warning: chart Surface on slide 1 holds chart kinds that cannot be drawn (surface3DChart): left out\n"},
      {"chart_titles", {"title: Market share", "Revenue\n      color: \"#C00000\""}, ""},
      {"chart_picture", {"type: image\n      src: media/image-1.png", "mode: tile"}, ""},
      {"left_out",
       {"elementId: Sheet with PNG\n    elementType: image", "elementId: Sheet via VML\n    elementType: image"},
       "warning: diagram Process on slide 1 has an empty stored drawing: left out\n"
       "warning: embedded object Sheet via VML EMF on slide 1 has an EMF preview picture, which cannot be drawn: left "
       "out\n"
       "warning: embedded object Sheet with EMF on slide 1 has an EMF preview picture, which cannot be drawn: shown as "
       "a missing image\n"
       "warning: embedded object Sheet bare on slide 1 has no preview picture: left out\n"
       "warning: picture Vector logo on slide 1 is an EMF picture, which cannot be drawn: shown as a missing image\n"
       "warning: chart Annotated on slide 1 has drawn shapes of its own: left out\n"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / c.deck;
    auto r = run_program({"convert", (decks / (std::string(c.deck) + ".pptx")).string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << c.deck << r.err;
    EXPECT_EQ(r.err, c.warnings) << c.deck;
    std::ifstream in(out / "pages/page-1.page");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& w : c.wanted) EXPECT_NE(page.find(w), std::string::npos) << c.deck << ": " << w << "\n" << page;
    auto check = run_program({"check", out.string()});
    EXPECT_EQ(check.out.find("]["), std::string::npos) << c.deck << check.out;
  }
}

}  // namespace
}  // namespace pptd
