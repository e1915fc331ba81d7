#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "morvel-font-loader/math_fonts.hpp"
#include "morvel-layout/engine.hpp"
#include "morvel-layout/to_display.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

std::vector<DisplayItem> items_of(std::string_view tex) {
  auto parsed = parse_formula(tex);
  EXPECT_TRUE(parsed.ok()) << tex;
  const LayoutBox box = layout_expression(*parsed, LayoutOptions{});
  std::vector<DisplayItem> items;
  FontNameCache names;
  to_display_list(box, items, names, 0, box.height, 1);
  return items;
}

std::vector<DisplayItem> glyph(const char* face, std::uint32_t cp) {
  GlyphItem g;
  g.font_name = face;
  g.code_point = cp;
  return {g};
}

// Fallback sources that count their calls and find nothing.
struct Counting {
  std::atomic<int> unicode{0}, system{0}, emoji{0};
  FallbackSources sources() {
    return {[this] { ++unicode; return FallbackFont{}; }, [this] { ++system; return FallbackFont{}; },
            [this] { ++emoji; return FallbackFont{}; }};
  }
  int total() const { return unicode + system + emoji; }
};

std::vector<FontId> ids(const MathFontSet& set) {
  std::vector<FontId> out;
  for (const auto& [id, face] : set) out.push_back(id);
  return out;
}

TEST(MorvelFontLoader, AsciiFormulaLoadsItsFacesAndMainRegular) {
  Counting counting;
  MathFaceCache cache(counting.sources());
  auto set = cache.load(items_of("\\sum_{i} x^2"));
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(ids(*set), (std::vector<FontId>{7, 9, 14}));
  EXPECT_EQ(counting.total(), 0);
  auto empty = cache.load({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(ids(*empty), (std::vector<FontId>{7}));
  // The cached bytes are the embedded file, shared by later sets.
  EXPECT_EQ(set->at(7).data, empty->at(7).data);
  EXPECT_EQ(set->at(7).face_index, 0u);
}

TEST(MorvelFontLoader, MissingCharactersTryTheFallbacksOnce) {
  Counting counting;
  MathFaceCache cache(counting.sources());
  auto set = cache.load(glyph("Main-Regular", 0x4E2D));
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(ids(*set), (std::vector<FontId>{7}));
  EXPECT_EQ(counting.unicode, 1);
  EXPECT_EQ(counting.system, 1);
  EXPECT_EQ(counting.emoji, 1);
  // A glyph that names a fallback face no longer costs the formula when the
  // face is missing; the search is not repeated.
  ::testing::internal::CaptureStderr();
  auto named = cache.load(glyph("CJK-Regular", 0x4E2D));
  auto again = cache.load(glyph("Emoji-Fallback", 0x1F600));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(named.ok()) << named.error();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(counting.total(), 3);
  EXPECT_EQ(err, "[morvel-unicode-font] no font for CJK-Regular: those characters are drawn from the other math faces\n");
}

TEST(MorvelFontLoader, FoundFallbacksComeWithTheirFaceIndex) {
  auto bytes = std::make_shared<const platform::fontdb::FontData>(std::vector<std::uint8_t>{'t', 't', 'c', 'f'});
  FallbackSources sources{[&] { return FallbackFont(FallbackFontData{bytes, 2}); }, [] { return FallbackFont{}; },
                          [] { return FallbackFont{}; }};
  MathFaceCache cache(sources);
  auto set = cache.load(glyph("CJK-Regular", 0x4E2D));
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(ids(*set), (std::vector<FontId>{7, 19}));
  EXPECT_EQ(set->at(19).face_index, 2u);
  EXPECT_EQ(set->at(19).data, bytes);
}

TEST(MorvelFontLoader, AFailedLoadPoisonsTheCache) {
  FallbackSources sources{[]() -> FallbackFont { throw std::runtime_error("disk gone"); }, [] { return FallbackFont{}; },
                          [] { return FallbackFont{}; }};
  MathFaceCache cache(sources);
  auto failed = cache.load(glyph("CJK-Regular", 0x4E2D));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "font cache poisoned");
  auto later = cache.load({});
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), "font cache poisoned");
}

TEST(MorvelFontLoader, EightThreadsSearchOnce) {
  Counting counting;
  MathFaceCache cache(counting.sources());
  const auto items = items_of("\\mathbb{R} \\mathcal{L} \\mathfrak{g} \u4E2D");
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (cache.load(items).ok()) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 8);
  EXPECT_EQ(counting.unicode, 1);
  EXPECT_EQ(counting.system, 1);
  EXPECT_EQ(counting.emoji, 1);
}

TEST(MorvelFontLoader, OutlinesAreReadOnceAndKept) {
  auto set = load_math_fonts(items_of("x"));
  ASSERT_TRUE(set.ok());
  auto reader = MathFaceReader::open(set->at(9));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->units_per_em(), 1000);
  const auto gid = reader->glyph_index('x');
  ASSERT_NE(gid, 0);
  EXPECT_EQ(reader->glyph_index(0x4E2D), 0);
  int builds = 0;
  auto build = [&] {
    ++builds;
    return reader->outline(gid);
  };
  const SharedOutline first = cached_outline(9, gid, build);
  const SharedOutline second = cached_outline(9, gid, build);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(builds, 1);
  // Font units, y up: the x sits on the baseline and reaches the x-height.
  float top = 0, bottom = 1e9f;
  for (const auto& c : *first) {
    top = std::max({top, c.start.y, c.end.y});
    bottom = std::min({bottom, c.start.y, c.end.y});
  }
  EXPECT_NEAR(top, 431, 15);
  EXPECT_NEAR(bottom, 0, 15);
  // A glyph without an outline is not cached.
  EXPECT_FALSE(cached_outline(9, 1, [] { return std::optional<GlyphOutline>(); }));
  EXPECT_FALSE(MathFaceReader::open(MathFace{}));
}

}  // namespace
}  // namespace morvel
