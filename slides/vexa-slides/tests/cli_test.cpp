// The built program, end to end: usage texts byte for byte, the argument
// rules with their messages and exit statuses, and the check command's lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "run_program.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd {
namespace {

namespace fs = std::filesystem;
using testing::run_program;

std::string golden(const std::string& name) {
  std::ifstream in(std::string(VEXA_TEST_DIR) + "/golden/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kSample = std::string(VEXA_SOURCE_DIR) + "/testdata/pptd/sample";

TEST(SlidesCli, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, golden("main_usage.txt")},
      {{""}, golden("main_usage.txt")},
      {{"-h"}, golden("main_usage.txt")},
      {{"--help", "check"}, golden("main_usage.txt")},
      {{"", "check", "-h"}, golden("main_usage.txt")},
      {{"-v"}, "2.2.18\n"},
      {{"--version", "check", "-h"}, "2.2.18\n"},
      {{"check", "-h"}, golden("check_usage.txt")},
      {{"check", "--level", "-h"}, golden("check_usage.txt")},
      {{"check", "-i", "--help"}, golden("check_usage.txt")},
      {{"check", "x", "--bogus", "-h"}, golden("check_usage.txt")},
      {{"convert", "--help"}, golden("convert_usage.txt")},
      {{"convert", "-o", "-h"}, golden("convert_usage.txt")},
      {{"screenshot", "-h"}, golden("screenshot_usage.txt")},
      {{"screenshot", "in", "-o", "-h"}, golden("screenshot_usage.txt")},
  };
  for (const Case& c : cases) {
    auto r = run_program(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_EQ(r.status, 0) << shown;
  }
}

TEST(SlidesCli, ArgumentRuleFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"CHECK"}, "Unknown command: CHECK"},
      {{"-x"}, "Unknown command: -x"},
      {{"check"}, "Missing required input path"},
      {{"convert"}, "Missing required input path"},
      {{"screenshot"}, "Missing required input path"},
      {{"check", "--level", "auto"}, "Missing required input path"},
      {{"check", "-i"}, "Option -i requires a value"},
      {{"check", "x", "--severity"}, "Option --severity requires a value"},
      {{"check", "a", "b"}, "Unknown option: b"},
      {{"check", "-i", "a", "b"}, "Unknown option: b"},
      {{"check", "a", "--page=1"}, "Unknown option: --page=1"},
      {{"check", "-ip", "a"}, "Unknown option: -ip"},
      {{"check", "a", "-"}, "Unknown option: -"},
      {{"check", "a", "--level", "AUTO"}, "Invalid checker level: AUTO"},
      {{"check", "a", "--text-overflow-width-ratio", "-1"},
       "Option --text-overflow-width-ratio requires a non-negative number"},
      {{"check", "a", "--text-overflow-height-ratio", "abc"},
       "Option --text-overflow-height-ratio requires a non-negative number"},
      {{"check", "a", "--text-overflow-min-overflow-px"},
       "Option --text-overflow-min-overflow-px requires a value"},
      {{"convert", "--output=/tmp/x", "a.pptx"}, "Unknown option: --output=/tmp/x"},
      {{"convert", "a.pptx", "b.pptx"}, "Unknown option: b.pptx"},
      {{"convert", "a.pptx", "-o"}, "Option -o requires a value"},
      {{"screenshot", "a", "--scale", "-2"}, "Option --scale requires a non-negative number"},
      {{"screenshot", "a", "--scale", "0"}, "--scale must be positive"},
      {{"screenshot", "a", "--scale", "1e-50"}, "--scale must be positive"},
      {{"screenshot", "a", "--threshold", "x"}, "Option --threshold requires a non-negative number"},
      {{"screenshot", "a", "--format", "JPG"}, "--format must be png or jpg, got JPG"},
      {{"screenshot", "a", "--format", "jpg", "--diffOut", "d"},
       "--format jpg 与 --compare/--diffOut 不兼容（diff 仅支持 png）"},
      {{"screenshot", "--format", "jpg", "--compare", "d"}, "Missing required input path"},
      {{"screenshot", "a", "-p", "0"}, "--pages is 1-based"},
      {{"screenshot", "a", "--pages", "2-1"}, "invalid --pages range: 2-1"},
      {{"screenshot", "a", "--pages", "0-3"}, "invalid --pages range: 0-3"},
      {{"screenshot", "a", "--page", " ALL "}, "invalid --pages value: ALL"},
      {{"screenshot", "a", "-p", "1-2-3"}, "invalid --pages range: 1-2-3"},
      {{"screenshot", "a", "-p", "-5"}, "invalid --pages range: -5"},
      {{"screenshot", "a", "-p", "18446744073709551616"}, "invalid --pages value: 18446744073709551616"},
      {{"screenshot", "a", "--pages=2"}, "Unknown option: --pages=2"},
      {{"screenshot", "a", "b"}, "Unknown option: b"},
  };
  for (const Case& c : cases) {
    auto r = run_program(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(r.err, c.err + "\n") << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.status, 1) << shown;
  }
}

TEST(SlidesCli, ScreenshotNeedsItsInput) {
  auto shot = run_program({"screenshot", "/nonexistent-pptd/pkg", "--scale", "2e0", "-p", "all", "--format", "jpg"});
  EXPECT_EQ(shot.status, 1);
  EXPECT_EQ(shot.err, "Screenshot input not found: /nonexistent-pptd/pkg\n");
}

TEST(SlidesCli, CheckPrintsOneLinePerFinding) {
  auto clean = run_program({"check", kSample});
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.status, 0);

  // A relative input is joined to the working folder; ".." is left for the system.
  auto relative = run_program({"check", "x", "-i", "sample/../sample"}, kSample + "/..");
  EXPECT_EQ(relative.status, 0) << relative.err;

  const base::testing::TempDir dir("slides_cli_");
  fs::create_directories(dir / "pages");
  std::ofstream(dir / "deck.pptd") << "size: [960, 540]\npages: [pages/p.page]\n";
  std::ofstream(dir / "pages/p.page")
      << "elements:\n"
         "- {elementId: far, elementType: icon, iconName: i, bounds: [950, 0, 20, 20]}\n"
         "- {elementType: icon, iconName: i, bounds: [0, 0, 1, 1], \"odd\\n\\tkey\\u3000\": 1}\n";
  auto warnings = run_program({"check", dir.string()});
  EXPECT_EQ(warnings.out,
            "[fixed: false][Warning:BoundsOutside] pages/p.page id=\"far\" Element bounds are outside page size\n"
            "[fixed: false][Warning:UnknownField] pages/p.page id=\"unknown\" Unknown field: odd key\n");
  EXPECT_EQ(warnings.status, 0);

  auto filtered = run_program({"check", dir.string(), "-s", "unknownfield", "--text-overflow-width-ratio", "0"});
  EXPECT_EQ(filtered.out,
            "[fixed: false][Warning:UnknownField] pages/p.page id=\"unknown\" Unknown field: odd key\n");

  std::ofstream(dir / "pages/p.page")
      << "elements:\n- {elementId: t, elementType: text, bounds: [0, 0, 1, 1], rotation: x,"
         " content: {text: hi}}\n";
  auto keep = run_program({"check", dir.string(), "--level", "keep"});
  EXPECT_EQ(keep.out,
            "[fixed: false][Error:InvalidType] pages/p.page id=\"t\" rotation must be a finite number\n");
  EXPECT_EQ(keep.status, 1);
  auto mend = run_program({"check", "--level", "auto", dir.string()});
  EXPECT_EQ(mend.out,
            "[fixed: true][Error:InvalidType] pages/p.page id=\"t\" rotation must be a finite number\n");
  EXPECT_EQ(mend.status, 0);

  auto missing = run_program({"check", (dir / "nope").string()});
  EXPECT_EQ(missing.err, "IO error for operation on " + (dir / "nope").string() + ": No such file or directory\n");
  EXPECT_EQ(missing.status, 1);

  fs::remove_all(dir / "deck.pptd");
  auto none = run_program({"check", dir.string(), "-p", "1"});
  EXPECT_EQ(none.out, "[fixed: false][Error:InvalidPPTDFile] . id=\"unknown\" Missing .pptd file\n");
  EXPECT_EQ(none.status, 1);
}

}  // namespace
}  // namespace pptd
