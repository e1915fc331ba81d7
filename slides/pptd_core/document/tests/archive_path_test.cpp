#include <gtest/gtest.h>

#include "pptd_core/document/archive_path.hpp"

namespace pptd {
namespace {

TEST(PptdArchivePath, NormalisesOrRefuses) {
  struct Case {
    std::string in;
    std::string out;  // the clean path, or the refusal message
    bool ok;
  } cases[] = {
      {"pages/page-1.page", "pages/page-1.page", true},
      {".\\pages\\\\page-1.page", "pages/page-1.page", true},
      {"media//a.png", "media/a.png", true},
      {"a/..b", "a/..b", true},
      {"a_b:c", "a_b:c", true},
      {"页面:1", "页面:1", true},
      {"1a:b", "1a:b", true},
      {"Media/A.PNG", "Media/A.PNG", true},
      {"/etc/passwd", "Refusing to read unsafe archive path: /etc/passwd", false},
      {"\\etc\\passwd", "Refusing to read unsafe archive path: /etc/passwd", false},
      {"C:/x", "Refusing to read unsafe archive path: C:/x", false},
      {"c:x", "Refusing to read unsafe archive path: c:x", false},
      {"https://example.com/a.png", "Refusing to read unsafe archive path: https://example.com/a.png", false},
      {"a+b.c:x", "Refusing to read unsafe archive path: a+b.c:x", false},
      {"a/../b", "Refusing to read unsafe archive path: a/../b", false},
      {"..\\x", "Refusing to read unsafe archive path: ../x", false},
      {"", "Invalid archive path: ", false},
      {"./.", "Invalid archive path: ./.", false},
      {".\\.", "Invalid archive path: ./.", false},
      {std::string("a\0b", 3), std::string("Invalid archive path: a\0b", 25), false},
  };
  for (const Case& c : cases) {
    auto r = normalize_archive_path(c.in);
    ASSERT_EQ(r.ok(), c.ok) << c.in;
    EXPECT_EQ(c.ok ? *r : r.error(), c.out) << c.in;
  }
}

}  // namespace
}  // namespace pptd
