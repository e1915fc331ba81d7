// The package walk, page selection, the severity filter and the report counts.

#include <gtest/gtest.h>

#include "check_fixture.hpp"
#include "pptd_core/check/checker.hpp"

namespace pptd {
namespace {

using testing::TempPackage;

// Three pages, each with one warning naming it.
std::map<std::string, std::string> three_pages() {
  return {{"deck.pptd", "size: [960, 540]\npages: [p1.page, p2.page, p3.page]\n"},
          {"p1.page", "elements: []\nmark1: x\n"},
          {"p2.page", "elements: []\nmark2: x\n"},
          {"p3.page", "elements: 5\nmark3: x\n"}};
}

CheckReport check(const TempPackage& pkg, CheckOptions options = {}) {
  auto report = check_pptd_dir(pkg.dir(), options);
  EXPECT_TRUE(report.ok()) << report.error();
  return report.ok() ? *report : CheckReport{};
}

TEST(PptdCheckPackage, PageSpecsChooseAndOrderPages) {
  TempPackage pkg(three_pages());
  struct Case {
    const char* spec;
    std::vector<std::string> expected;
  } cases[] = {
      {"2,1,2",
       {"p2.page|mark2|-|UnknownField|Warning|Unknown field: mark2",
        "p1.page|mark1|-|UnknownField|Warning|Unknown field: mark1"}},
      {" all ", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: all"}},
      {"3-1", {"deck.pptd|-|-|OutOfRange|Error|Invalid page range: 3-1"}},
      {"1,x", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: x"}},
      {"1-", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: 1-"}},
      {"-2", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: -2"}},
      {"1-2-3", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: 1-2-3"}},
      {"+1", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: +1"}},
      {"99999999999999999999", {"deck.pptd|-|-|InvalidType|Error|Invalid page spec: 99999999999999999999"}},
      {"1-1000000000", {"deck.pptd|-|-|OutOfRange|Error|Invalid page range: 1-1000000000"}},
      {"7", {"deck.pptd|-|-|PageNotFound|Warning|Page 7 is out of range"}},
      {"0", {"deck.pptd|-|-|PageNotFound|Warning|Page 0 is out of range"}},
      {"0-1",
       {"deck.pptd|-|-|PageNotFound|Warning|Page 0 is out of range",
        "p1.page|mark1|-|UnknownField|Warning|Unknown field: mark1"}},
      {" 2 , ,2-4",
       {"deck.pptd|-|-|PageNotFound|Warning|Page 4 is out of range",
        "p2.page|mark2|-|UnknownField|Warning|Unknown field: mark2",
        "p3.page|mark3|-|UnknownField|Warning|Unknown field: mark3",
        "p3.page|elements|-|InvalidField|Error|elements must be an array"}},
  };
  for (const Case& c : cases) {
    CheckOptions options;
    options.page_spec = c.spec;
    EXPECT_EQ(testing::lines_of(check(pkg, options).issues), c.expected) << c.spec;
  }
  CheckOptions all;
  all.page_spec = "all";
  EXPECT_EQ(check(pkg, all).total, 4u);
  all.page_spec = "";
  EXPECT_EQ(check(pkg, all).total, 4u);
}

TEST(PptdCheckPackage, OutOfRangePageAloneStillPasses) {
  TempPackage pkg(three_pages());
  CheckOptions options;
  options.page_spec = "7";
  CheckReport r = check(pkg, options);
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.warnings, 1u);
}

TEST(PptdCheckPackage, SeverityFilterKeepsCountsAndPass) {
  TempPackage pkg(three_pages());
  struct Case {
    const char* spec;
    std::size_t shown;
  } cases[] = {{"warning", 3}, {"Error", 1}, {"UnknownField", 3}, {" unknownfield ", 3},
               {"error, all", 4}, {"invalidfield,warning", 4}, {"nothing", 0}, {",", 0}};
  for (const Case& c : cases) {
    CheckOptions options;
    options.severity_spec = c.spec;
    CheckReport r = check(pkg, options);
    EXPECT_EQ(r.issues.size(), c.shown) << c.spec;
    EXPECT_EQ(r.total, 4u);
    EXPECT_EQ(r.errors, 1u);
    EXPECT_EQ(r.warnings, 3u);
    EXPECT_FALSE(r.passed);
    EXPECT_FALSE(r.changed);
  }
}

TEST(PptdCheckPackage, WalkIgnoresLinksAndSpecialFiles) {
  TempPackage pkg({{"deck.pptd", "size: [960, 540]\npages: [pages/real.page, pages/link.page, "
                                 "linked/out.page]\n"},
                   {"pages/real.page", "elements: []\n"}});
  testing::fs::create_directories(pkg.root() / "outside");
  std::ofstream(pkg.root() / "outside/out.page") << "elements: []\n";
  std::ofstream(pkg.root() / "outside/extra.pptd") << "pages: []\n";
  testing::fs::create_symlink(pkg.root() / "outside/out.page", pkg.dir() + "/pages/link.page");
  testing::fs::create_directory_symlink(pkg.root() / "outside", pkg.dir() + "/linked");
  testing::fs::create_symlink(pkg.root() / "outside/extra.pptd", pkg.dir() + "/second.pptd");
  ASSERT_EQ(::mkfifo((pkg.dir() + "/pipe.pptd").c_str(), 0600), 0);
  EXPECT_EQ(testing::lines_of(check(pkg).issues),
            (std::vector<std::string>{
                "deck.pptd|pages[1]|-|PageNotFound|Error|Page file not found: pages/link.page",
                "deck.pptd|pages[2]|-|PageNotFound|Error|Page file not found: linked/out.page"}));
}

TEST(PptdCheckPackage, FailuresThatMakeNoReport) {
  TempPackage pkg(testing::Files{{"deck.pptd", "pages: []\n"}});
  CheckOptions bad_level;
  bad_level.level = "AUTO";
  auto r = check_pptd_dir(pkg.dir(), bad_level);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid checker level: AUTO");

  std::string missing = pkg.dir() + "/nowhere";
  r = check_pptd_dir(missing, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "IO error for operation on " + missing + ": No such file or directory");

  pkg.write("C:evil.png", "x");
  r = check_pptd_dir(pkg.dir(), {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Refusing to read unsafe archive path: C:evil.png");
}

TEST(PptdCheckPackage, NonUtf8NamesBecomeReplacementCharacters) {
  TempPackage pkg({{"deck.pptd", "size: [960, 540]\npages: [\"caf\\uFFFD.page\"]\n"},
                   {"caf\xE9.page", "elements: []\n"}});
  // The member is found under its lossy name but cannot be opened by it.
  EXPECT_EQ(testing::lines_of(check(pkg).issues),
            (std::vector<std::string>{"caf\xEF\xBF\xBD.page|-|-|FileNotFound|Error|No such file or directory"}));
}

TEST(PptdCheckPackage, EmptyLevelMeansKeep) {
  TempPackage pkg(testing::Files{{"deck.pptd", "size: [960, 540]\npages: []\n"}});
  CheckOptions options;
  options.level = "";
  CheckReport r = check(pkg, options);
  EXPECT_EQ(r.level, "keep");
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.root, pkg.dir());
}

}  // namespace
}  // namespace pptd
