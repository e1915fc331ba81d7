#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "pptd_core/document/text_space.hpp"
#include "vexa-slides/arguments.hpp"
#include "vexa-slides/screenshot_options.hpp"

namespace pptd::cli {
namespace {

TEST(SlidesArguments, OptionValueReadsNonNegativeNumbers) {
  struct Case {
    const char* text;
    double value;  // NAN for a refusal
  } cases[] = {{"1.5", 1.5}, {"2e0", 2},  {"1E3", 1000}, {"0", 0},     {"-0", -0.0},
               {"+2", 2},    {".5", 0.5}, {"5.", 5},     {"inf", INFINITY},
               {"-1", NAN},  {"abc", NAN}, {"", NAN},    {"1e", NAN},  {"0x10", NAN},
               {" 1", NAN},  {"+-1", NAN}, {"-inf", NAN}, {"1,5", NAN}};
  for (const Case& c : cases) {
    auto v = option_value({"--scale", c.text}, 1, "--scale");
    if (std::isnan(c.value)) {
      ASSERT_FALSE(v.ok()) << c.text;
      EXPECT_EQ(v.error(), "Option --scale requires a non-negative number");
    } else {
      ASSERT_TRUE(v.ok()) << c.text;
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
  auto missing = option_value({"--threshold"}, 1, "--threshold");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Option --threshold requires a value");
}

TEST(SlidesArguments, AbsolutePathJoinsWithoutNormalising) {
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  std::string cwd = buf;
  std::string base = cwd == "/" ? "/" : cwd + "/";
  EXPECT_EQ(*absolute_path("/a/../b"), "/a/../b");
  EXPECT_EQ(*absolute_path("a/../b/."), base + "a/../b/.");
  EXPECT_EQ(*absolute_path(""), base);
}

TEST(SlidesArguments, ScreenshotPageSpecs) {
  using Pages = std::vector<std::uint64_t>;
  EXPECT_EQ(*parse_screenshot_pages("3, 1-2, 3"), Pages({3, 1, 2, 3}));
  EXPECT_EQ(*parse_screenshot_pages(" all "), std::nullopt);
  EXPECT_EQ(*parse_screenshot_pages(" , ,"), Pages{});
  EXPECT_EQ(*parse_screenshot_pages("+2, 4 - 5"), Pages({2, 4, 5}));
  EXPECT_EQ(parse_screenshot_pages("0").error(), "--pages is 1-based");
  EXPECT_EQ(parse_screenshot_pages("+").error(), "invalid --pages value: +");
}

TEST(SlidesArguments, MessagesCollapseUnicodeWhiteSpace) {
  EXPECT_EQ(collapse_unicode_space("  a\r\n\tb\xE3\x80\x80 c\xC2\xA0"), "a b c");
  EXPECT_EQ(collapse_unicode_space("\xE2\x80\xA8"), "");
}

}  // namespace
}  // namespace pptd::cli

#include <fcntl.h>

#include <fstream>

#include "pptd_core/log/log.hpp"
#include "vexa-slides/stderr_logger.hpp"

namespace pptd::cli {
namespace {

TEST(SlidesLogger, PrintsErrorsAndWarningsOnly) {
  std::string path = "/tmp/slides_logger_" + std::to_string(::getpid());
  int saved = ::dup(2);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 2);
  EXPECT_TRUE(set_logger(std::make_unique<StderrLogger>()));
  EXPECT_FALSE(set_logger(std::make_unique<StderrLogger>()));  // the first one stays
  set_max_level(LogLevel::Warning);
  log_warning("pptd_core::render", "font Foo missing, falling back: no file");
  log(LogLevel::Info, "pptd_core::render", "dropped");
  set_max_level(LogLevel::Trace);
  log(LogLevel::Debug, "pptd_core::render", "dropped by the logger itself");
  log_error("pptd_core::render", "图片解码失败，跳过");
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  std::ifstream in(path);
  std::string text(std::istreambuf_iterator<char>(in), {});
  ::unlink(path.c_str());
  EXPECT_EQ(text, "warning: font Foo missing, falling back: no file\nerror: 图片解码失败，跳过\n");
}

}  // namespace
}  // namespace pptd::cli
