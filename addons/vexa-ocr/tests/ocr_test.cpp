#include "vexa-ocr/ocr.hpp"

#include <gtest/gtest.h>

namespace addons::ocr {
namespace {

using platform::textrecognition::Observation;
using Tags = std::vector<std::string>;

TEST(OcrOptions, ChecksInOrder) {
  EXPECT_EQ(checkOptions(0, Tags{}), kImageLimit);  // the image check comes first
  EXPECT_EQ(checkOptions(kMaxImageBytes + 1, std::nullopt), kImageLimit);
  EXPECT_EQ(checkOptions(kMaxImageBytes, std::nullopt), std::nullopt);
  EXPECT_EQ(checkOptions(1, Tags{}), kEmptyLanguages);
  EXPECT_EQ(checkOptions(1, Tags{"en"}), std::nullopt);
}

TEST(OcrLanguages, ResolvesByThePassTable) {
  const Tags supported{"en-US", "fr-FR", "zh-Hans", "zh-Hant", "en-AU"};
  const std::pair<Tags, Tags> cases[] = {
      {{"EN"}, {"en-US"}},                                   // second pass
      {{"en-GB"}, {"en-US"}},                                // third pass, first in list order
      {{"en-au"}, {"en-AU"}},                                // first pass beats the others
      {{"zh-Hans", "zh-Hant", "ZH-hans"}, {"zh-Hans", "zh-Hant"}},
      {{"xx", "fr"}, {"fr-FR"}},                             // unmatched tags are dropped
      {{"zh-Hant", "en-US"}, {"zh-Hant", "en-US"}},          // first-match order
      {{"de", "x-y"}, {}},
      {{"e"}, {}},                                           // no partial prefix match
  };
  for (const auto& [requested, want] : cases) EXPECT_EQ(resolveRecognitionLanguages(requested, supported), want);
  EXPECT_EQ(resolveRecognitionLanguages({"en"}, {}), Tags{});
}

TEST(OcrLines, TopLeftOriginAndLimits) {
  Observation bottom{"a", 0.3f, {0.1, 0.0, 0.5, 0.2}};
  auto l = lineFrom(bottom);
  EXPECT_DOUBLE_EQ(l.y, 0.8);  // touching the bottom edge: 1 - height
  EXPECT_EQ(l.confidence, static_cast<double>(0.3f));
  EXPECT_NE(l.confidence, 0.3);
  Observation outside{"b", 1, {-0.1, 0.95, 1.2, 0.1}};
  auto o = lineFrom(outside);
  EXPECT_EQ(o.y, 0.0);
  EXPECT_EQ(o.x, -0.1);
  EXPECT_EQ(o.width, 1.2);
  Observation below{"c", 1, {0, -0.2, 1, 0.1}};
  EXPECT_EQ(lineFrom(below).y, 1.0);
}

TEST(OcrExecute, ResolvesRecognisesAndDropsEmptyLines) {
  Recognizer r;
  Tags seen;
  r.supportedLanguages = [] { return Tags{"en-US", "zh-Hans"}; };
  r.recognize = [&](std::span<const std::uint8_t>, const platform::textrecognition::RecognitionRequest& q)
      -> base::Result<std::vector<Observation>> {
    seen = q.languages;
    return std::vector<Observation>{{"hi", 0.5f, {0, 0.5, 0.5, 0.25}}, {"", 0.9f, {}}};
  };
  const std::uint8_t img[] = {1};
  auto res = executeRecognition(img, {"zh-Hans", "en-US"}, true, r);
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(seen, (Tags{"zh-Hans", "en-US"}));
  EXPECT_EQ(res->language, "zh-Hans");
  ASSERT_EQ(res->lines.size(), 1u);
  EXPECT_EQ(res->lines[0].y, 0.25);

  auto none = executeRecognition(img, {"de"}, true, r);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), kNoLanguage);

  r.recognize = [](std::span<const std::uint8_t>, const platform::textrecognition::RecognitionRequest&)
      -> base::Result<std::vector<Observation>> { return base::fail("The image data could not be decoded."); };
  auto failed = executeRecognition(img, {"en"}, true, r);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Vision request failed: The image data could not be decoded.");
}

}  // namespace
}  // namespace addons::ocr
