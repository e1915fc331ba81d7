// Level "auto": what the repair mends, what it writes and what it must never touch.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "check_fixture.hpp"
#include "pptd_core/check/checker.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd {
namespace {

using testing::TempPackage;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VEXA_TEST_DIR) + "/repair/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CheckOptions auto_level() {
  CheckOptions o;
  o.level = "auto";
  return o;
}

struct timespec mtime_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST(PptdRepair, MendsInPlaceKeepingKeyOrder) {
  TempPackage pkg({{"deck.pptd", testing::kManifest}, {"pages/p.page", fixture("mend_before.page")}});
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(pkg.read("pages/p.page"), fixture("mend_after.page"));
  const std::string P = "pages/p.page|";
  EXPECT_EQ(testing::lines_of(report->issues),
            (std::vector<std::string>{
                P + "elements[0].rotation|title|InvalidType|Error|fixed|rotation must be a finite number",
                P + "elements[0].opacity|title|InvalidType|Error|fixed|opacity must be a finite number",
                P + "elements[1].flip|arrowline|InvalidType|Error|fixed|flip must contain two booleans",
                P + "elements[1].arrow[0]|arrowline|OutOfRange|Error|fixed|Normalized none arrow to null",
                P + "elements[1].arrow[1]|arrowline|OutOfRange|Error|fixed|Normalized triangle arrow to arrow",
                P + "elements[2].arrow[0]|odd|OutOfRange|Error|fixed|Removed invalid line arrow",
                P + "elements[3].arrow|bare|InvalidType|Error|fixed|Line arrow must be a 2 item array",
                P + "elements[4].rotation|-|InvalidType|Error|rotation must be a finite number",
                P + "elements[5].arrow|words|UnknownField|Warning|Unknown field: arrow"}));
  EXPECT_EQ(report->fixed, 7u);
  EXPECT_EQ(report->errors, 8u);
  EXPECT_TRUE(report->changed);
  EXPECT_FALSE(report->passed);  // the element without an id keeps its fault

  // A second run finds nothing more to mend and leaves the file alone.
  auto before = mtime_of(pkg.dir() + "/pages/p.page");
  auto again = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->fixed, 0u);
  EXPECT_EQ(mtime_of(pkg.dir() + "/pages/p.page").tv_nsec, before.tv_nsec);
}

TEST(PptdRepair, PageWithNothingToMendKeepsBytesAndTime) {
  TempPackage pkg({{"deck.pptd", testing::kManifest}, {"pages/p.page", fixture("untouched.page")}});
  std::string page = pkg.dir() + "/pages/p.page";
  struct timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, page.c_str(), old_time, 0), 0);
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->fixed, 0u);
  EXPECT_FALSE(report->changed);
  EXPECT_EQ(pkg.read("pages/p.page"), fixture("untouched.page"));
  EXPECT_EQ(mtime_of(page).tv_sec, 1000000000);
  // Unmended faults are still reported by the checks.
  EXPECT_EQ(report->errors, 3u);
}

TEST(PptdRepair, MissingElementsGainAnEmptyListAndTheReportPasses) {
  TempPackage pkg({{"a.pptd", "size: [960, 540]\npages: [p.page, p.page]\n"},
                   {"b.pptd", "pages: []\n"},
                   {"p.page", fixture("no_elements.page")}});
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(pkg.read("p.page"), "pageType: content\nnotes: nothing yet\nelements: []\n");
  // The page is listed twice and visited twice: the second visit finds it mended.
  EXPECT_EQ(testing::lines_of(report->issues),
            (std::vector<std::string>{
                ".|-|-|InvalidPPTDFile|Error|Expected exactly one .pptd file",
                "p.page|elements|-|InvalidType|Error|fixed|Page requires elements array"}));

  TempPackage single({{"deck.pptd", "size: [960, 540]\npages: [p.page]\n"},
                      {"p.page", fixture("no_elements.page")}});
  auto fixed = check_pptd_dir(single.dir(), auto_level());
  ASSERT_TRUE(fixed.ok());
  EXPECT_TRUE(fixed->passed);
  EXPECT_TRUE(fixed->changed);
  EXPECT_EQ(fixed->errors, 1u);
  EXPECT_EQ(fixed->fixed, 1u);
}

TEST(PptdRepair, MendedPageWithALongFlowKeyStillReads) {
  // Keys over 1024 characters inside a key written in flow style.
  const std::string page = "pageType: content\n? {? \"" + std::string(1100, 'k') + "\" : 1}\n: kept\n";
  TempPackage pkg({{"deck.pptd", "size: [960, 540]\npages: [p.page]\n"}, {"p.page", page}});
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->fixed, 1u);
  auto again = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->fixed, 0u);
  auto tree = parse_yaml(pkg.read("p.page"));
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_TRUE(yaml_get_seq(*tree, "elements"));
}

TEST(PptdRepair, KeepLevelWritesNothing) {
  TempPackage pkg({{"deck.pptd", testing::kManifest}, {"pages/p.page", fixture("mend_before.page")}});
  auto report = check_pptd_dir(pkg.dir(), CheckOptions{});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->fixed, 0u);
  EXPECT_EQ(pkg.read("pages/p.page"), fixture("mend_before.page"));
}

TEST(PptdRepair, UnreadableManifestEndsTheCheck) {
  TempPackage pkg(testing::Files{{"deck.pptd", "pages: [a\n"}});
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error(),
            "while parsing a flow sequence at line 1 column 8, did not find expected ',' or ']' at "
            "line 2 column 1");
}

TEST(PptdRepair, NeverWritesThroughALinkedPage) {
  TempPackage pkg(testing::Files{{"deck.pptd", "size: [960, 540]\npages: [pages/p.page, linked/q.page]\n"}});
  testing::fs::create_directories(pkg.root() / "outside");
  std::string victim = (pkg.root() / "outside/victim.page").string();
  std::ofstream(victim) << fixture("mend_before.page");
  testing::fs::create_directories(pkg.dir() + "/pages");
  testing::fs::create_symlink(victim, pkg.dir() + "/pages/p.page");
  testing::fs::create_directory_symlink(pkg.root() / "outside", pkg.dir() + "/linked");
  std::ofstream(pkg.root() / "outside/q.page") << fixture("no_elements.page");

  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->fixed, 0u);
  EXPECT_EQ(fixture("mend_before.page"), [&] {
    std::ifstream in(victim, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  std::ifstream q(pkg.root() / "outside/q.page");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(q), {}), fixture("no_elements.page"));
  EXPECT_TRUE(testing::fs::is_symlink(pkg.dir() + "/pages/p.page"));
}

TEST(PptdRepair, HardLinkedPageIsReplacedNotWrittenThrough) {
  TempPackage pkg(testing::Files{{"deck.pptd", "size: [960, 540]\npages: [p.page]\n"}});
  std::string outside = (pkg.root() / "outside.page").string();
  std::ofstream(outside) << fixture("no_elements.page");
  testing::fs::create_hard_link(outside, pkg.dir() + "/p.page");
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->fixed, 1u);
  EXPECT_EQ(pkg.read("p.page"), "pageType: content\nnotes: nothing yet\nelements: []\n");
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fixture("no_elements.page"));
}

TEST(PptdRepair, FailedWriteKeepsThePage) {
  TempPackage pkg({{"deck.pptd", testing::kManifest}, {"pages/p.page", fixture("mend_before.page")}});
  // The file size limit makes the write of the mended page fail, even for root.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto report = check_pptd_dir(pkg.dir(), auto_level());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error(), "failed to write " + pkg.dir() + "/pages/p.page: File too large");
  EXPECT_EQ(pkg.read("pages/p.page"), fixture("mend_before.page"));
  for (const auto& e : testing::fs::directory_iterator(pkg.dir() + "/pages")) {
    EXPECT_EQ(e.path().filename(), "p.page") << "left behind: " << e.path();
  }
}

}  // namespace
}  // namespace pptd
