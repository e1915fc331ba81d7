#include <gtest/gtest.h>

#include <string>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"

TEST(Utf, RoundTripsAndRepairsIllFormedInput) {
  const std::string s = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
  std::u16string u = base::toUtf16(s);
  EXPECT_EQ(u.size(), 5u);
  EXPECT_EQ(base::utf16Length(s), 5u);
  EXPECT_EQ(base::toUtf8(u), s);
  EXPECT_TRUE(base::isValidUtf8(s));

  EXPECT_FALSE(base::isValidUtf8("\xC0\xAF"));        // overlong "/"
  EXPECT_FALSE(base::isValidUtf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(base::isValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  // Faults and whole sequences at every offset around the eight-byte ASCII steps.
  for (std::size_t at = 0; at < 20; ++at) {
    const std::string ascii(at, 'a');
    for (std::string_view bad : {"\xFF", "\x80", "\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80"}) {
      EXPECT_FALSE(base::isValidUtf8(ascii + std::string(bad))) << at;
      EXPECT_FALSE(base::isValidUtf8(ascii + std::string(bad) + "0123456789abcdef")) << at;
    }
    EXPECT_TRUE(base::isValidUtf8(ascii + "\xE4\xB8\xAD" + ascii)) << at;
    EXPECT_TRUE(base::isValidUtf8(ascii + "\xF0\x9F\x98\x80")) << at;
  }
  EXPECT_EQ(base::sanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(base::sanitizeUtf8("\xE4\xB8"), "\xEF\xBF\xBD");  // truncated at the end
  EXPECT_EQ(base::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(UnicodeText, CanonicalEquivalenceNotCaseOrCompatibility) {
  EXPECT_TRUE(base::canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
  EXPECT_TRUE(base::canonicallyEqual("\xE1\xB9\xA9", "s\xCC\xA3\xCC\x87"));  // ṩ, reordered marks
  EXPECT_TRUE(base::canonicallyEqual("s\xCC\x87\xCC\xA3", "s\xCC\xA3\xCC\x87"));
  EXPECT_FALSE(base::canonicallyEqual("Cafe", "cafe"));
  EXPECT_FALSE(base::canonicallyEqual("\xEF\xAC\x81", "fi"));  // ligature is only compatible
  EXPECT_FALSE(base::optionalTextEqual(std::optional<std::string>(), std::optional<std::string>("")));
  EXPECT_TRUE(base::optionalTextEqual(std::optional<std::string>(), std::optional<std::string>()));
}

TEST(UnicodeText, CanonicalKeysMatchCanonicalEquality) {
  EXPECT_EQ(base::canonicalKey("caf\xC3\xA9"), base::canonicalKey("cafe\xCC\x81"));
  EXPECT_EQ(base::canonicalKey("s\xCC\x87\xCC\xA3"), base::canonicalKey("\xE1\xB9\xA9"));
  EXPECT_NE(base::canonicalKey("Cafe"), base::canonicalKey("cafe"));
  EXPECT_NE(base::canonicalKey("\xEF\xAC\x81"), base::canonicalKey("fi"));
  EXPECT_EQ(base::canonicalKey("plain"), "plain");
}

TEST(UnicodeText, TrimsTheWholeWhiteSpaceSet) {
  EXPECT_EQ(base::trimWhiteSpace("\xC2\xA0\xC2\x85\xE2\x80\xA8\xE3\x80\x80 \t\r\nSave\xE2\x80\xA9\x0B\x0C"), "Save");
  EXPECT_EQ(base::trimWhiteSpace("a b"), "a b");
  EXPECT_EQ(base::trimWhiteSpace("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not White_Space
  EXPECT_TRUE(base::isBlank("   \xE3\x80\x80"));
  EXPECT_TRUE(base::isBlank(""));
  EXPECT_FALSE(base::isBlank(" . "));
}
