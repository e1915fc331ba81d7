// The built program converts real decks: "Converted {} to {}", a package that
// PyYAML reads, media equal to the PPTX's parts, and a check without errors.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <filesystem>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/convert/tests/corpus_decks.hpp"
#include "pptd_core/convert/tests/deck_builder.hpp"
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

// A fixture deck and what its converted first page must hold and not hold; its
// warnings, when given, are the whole of what the conversion says.
struct FixtureDeck {
  const char* deck;
  std::vector<std::string> wanted;
  std::vector<std::string> unwanted = {};
  std::optional<std::string> warnings = std::nullopt;
};

class SlidesConvertE2E : public ::testing::Test {
 protected:
  // Writes the decks of fixtures/`script` and converts each: its page as `cases` says,
  // and a check without findings.
  void expect_fixture_decks(const std::string& script, const std::vector<FixtureDeck>& cases) {
    const fs::path decks = dir_ / "decks";
    const std::string make =
        std::string(PYTHON3) + " '" + VEXA_TEST_DIR + "/fixtures/" + script + "' '" + decks.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    for (const FixtureDeck& c : cases) {
      const fs::path out = dir_ / c.deck;
      auto r = run_program({"convert", (decks / (std::string(c.deck) + ".pptx")).string(), "-o", out.string()});
      ASSERT_EQ(r.status, 0) << c.deck << r.err;
      if (c.warnings) EXPECT_EQ(r.err, *c.warnings) << c.deck;
      std::ifstream in(out / "pages/page-1.page");
      const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const std::string& w : c.wanted) EXPECT_NE(page.find(w), std::string::npos) << c.deck << ": " << w << "\n" << page;
      for (const std::string& u : c.unwanted) EXPECT_EQ(page.find(u), std::string::npos) << c.deck << ": " << u;
      auto check = run_program({"check", out.string()});
      EXPECT_EQ(check.out.find("]["), std::string::npos) << c.deck << check.out;
    }
  }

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

// A deck slow enough to be caught in the middle: many slides of many text boxes.
std::string slow_deck() {
  convert::testing::Deck deck = convert::testing::Deck::basic(1500);
  std::string boxes;
  for (int i = 0; i < 40; ++i) {
    boxes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"T" + std::to_string(i) +
             "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
             "cx=\"914400\" cy=\"457200\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>Words " +
             std::to_string(i) + "</a:t></a:r></a:p></p:txBody></p:sp>";
  }
  for (int k = 1; k <= 1500; ++k) {
    deck.parts["ppt/slides/slide" + std::to_string(k) + ".xml"] =
        "<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\"><p:cSld><p:spTree>" + boxes + "</p:spTree></p:cSld></p:sld>";
  }
  return deck.zip();
}

// Starts the program, waits until `made` names a folder it made, then sends `sig`.
// Returns the wait status, or -1 when the folder never showed.
int signal_once_made(const std::vector<std::string>& args, const std::function<bool()>& made, int sig,
                     const std::string& tmpdir) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VEXA_SLIDES)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VEXA_SLIDES, argv.data());
    ::_exit(127);
  }
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;  // ended before the folder showed
    seen = made();
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(pid, seen ? sig : SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return seen ? status : -1;
}

TEST_F(SlidesConvertE2E, SigintAndSigtermLeaveNoStagingFolder) {
  const fs::path input = dir_ / "slow.pptx";
  std::ofstream(input, std::ios::binary) << slow_deck();
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  auto holds = [](const fs::path& folder, std::string_view prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  for (int sig : {SIGINT, SIGTERM}) {
    const fs::path out = dir_ / ("out-" + std::to_string(sig));
    fs::create_directories(out);
    int status = signal_once_made({"convert", input.string(), "-o", out.string()},
                                  [&] { return holds(out, ".vexa-convert-"); }, sig, tmp.string());
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(holds(out, ".vexa-convert-")) << sig;
    // A screenshot run of a deck: its temporary package, and the staging folder in it.
    status = signal_once_made({"screenshot", input.string(), "-o", (dir_ / "png").string()},
                              [&] { return holds(tmp, "pptd-screenshot-"); }, sig, tmp.string());
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(holds(tmp, "pptd-screenshot-")) << sig;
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
  expect_fixture_decks("make_text_decks.py", {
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
  });
}

// The small decks of fixtures/make_chart_decks.py: what each chart's page must
// carry, and one warning, naming the object and its slide, for each object the
// page leaves out or cannot show as the deck does.
TEST_F(SlidesConvertE2E, ChartAndLeftOutObjectDecks) {
  expect_fixture_decks("make_chart_decks.py", {
      {"chart_axes", {"reverse: true", "logBase: 10"}, {}, ""},
      {"chart_scatter", {"smooth: true", "lineColor: $accent1", "marker: false"}, {}, ""},
      {"chart_stacked", {"stack: value", "stack: percent"}, {}, ""},
      {"chart_3d",
       {"type: bar", "type: pie"},
       {},
       "warning: chart Bars3D on slide 1 is a 3-D chart: drawn as its 2-D counterpart\n"
       "warning: chart Pie3D on slide 1 is a 3-D chart: drawn as its 2-D counterpart\n"
       "warning: chart Surface on slide 1 holds chart kinds that cannot be drawn (surface3DChart): left out\n"},
      {"chart_titles", {"title: Market share", "Revenue\n      color: \"#C00000\""}, {}, ""},
      {"chart_picture", {"type: image\n      src: media/image-1.png", "mode: tile"}, {}, ""},
      {"left_out",
       {"elementId: Sheet with PNG\n    elementType: image", "elementId: Sheet via VML\n    elementType: image"},
       {},
       "warning: diagram Process on slide 1 has an empty stored drawing: left out\n"
       "warning: embedded object Sheet via VML EMF on slide 1 has an EMF preview picture, which cannot be drawn: left "
       "out\n"
       "warning: embedded object Sheet with EMF on slide 1 has an EMF preview picture, which cannot be drawn: shown as "
       "a missing image\n"
       "warning: embedded object Sheet bare on slide 1 has no preview picture: left out\n"
       "warning: picture Vector logo on slide 1 is an EMF picture, which cannot be drawn: shown as a missing image\n"
       "warning: chart Annotated on slide 1 has drawn shapes of its own: left out\n"},
  });
}

// The small decks of fixtures/make_picture_decks.py, one per picture, fill or
// group behaviour: what each page must carry, and a check without findings.
TEST_F(SlidesConvertE2E, PictureFillAndGroupDecks) {
  expect_fixture_decks("make_picture_decks.py", {
      // White made transparent is a colour change, not a picture of opacity 0.
      {"recolor",
       {"recolor:\n      - type: colorChange\n        from: $lt1\n        to: \"#FFFFFF00\"",
        "- type: duotone\n        dark: \"#275791\"\n        light: $accent2", "- type: grayscale",
        "- type: biLevel\n        threshold: 0.25", "- type: luminance\n        brightness: 0.3\n        contrast: -0.2",
        "opacity: 0.4"},
       {"opacity: 0\n"}},
      {"theme_background", {"recolor:\n    - type: duotone\n      dark: \"#CBCBCB\"\n      light: $lt1"}, {}},
      // The fourth item's hue is turned by 58.5 degrees from accent2.
      {"hue_steps", {"color: \"#BF64BB\""}, {}},
      {"patterns",
       {"type: pattern\n      color: \"#1F3A93\"\n      backgroundColor: \"#FFF2CC\"\n      pattern: pct5\n",
        "pattern: zigZag\n"},
       {"type: solid\n      color: \"#1F3A93\""}},
      // A group's turn and flips reach every member, nested groups included.
      {"groups",
       {"elementId: TBar\n    elementType: shape\n    bounds: [70, 90, 200, 40]\n    rotation: 90\n",
        "elementId: TArrow\n    elementType: shape\n    bounds: [90, 160, 50, 50]\n    rotation: 180\n",
        "elementId: FArrow\n    elementType: shape\n    bounds: [300, 90, 50, 50]\n    rotation: 270\n"
        "    flip: [true, false]\n",
        "elementId: InnerDot\n    elementType: shape\n    bounds: [592.9, 265.4, 40, 40]\n    rotation: 45\n"
        "    flip: [false, true]\n"},
       {}},
      // An open curve stays a curve with its heads; an arc keeps its heads.
      {"curves",
       {"shapeName: custom\n", "path: M0,21600 C0,0 21600,21600 21600,0\n    arrow: [arrow, stealth]\n",
        "shapeName: arc\n    arrow: [oval, arrow]\n",
        "elementId: Zigzag\n    elementType: line\n", "points: 0,0 10800,21600 21600,0\n    curve: sharp\n"
        "    arrow: [arrow, stealth]\n"},
       {"points: 0,21600 0,0 21600,21600 21600,0"}},
  });
}

}  // namespace
}  // namespace pptd
