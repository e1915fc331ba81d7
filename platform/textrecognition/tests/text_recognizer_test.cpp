#include "platform/textrecognition/text_recognizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::textrecognition {
namespace {

TEST(PlatformTextRecognition, OffersTagsInTheFixedOrder) {
  auto tags = supportedLanguages();
  if (tags.empty()) GTEST_SKIP() << "no recognition model is installed";
  auto en = std::find(tags.begin(), tags.end(), "en-US");
  auto hans = std::find(tags.begin(), tags.end(), "zh-Hans");
  if (en != tags.end() && hans != tags.end()) {
    EXPECT_LT(en, hans);
  }
}

TEST(PlatformTextRecognition, RefusesUndecodableImagesAndUnknownTags) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  auto r = recognize(junk, {{"en-US"}, true});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The image data could not be decoded.");
  auto t = recognize(junk, {{"xx-YY"}, true});
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "The recognition language xx-YY is not supported.");
}

}  // namespace
}  // namespace platform::textrecognition
