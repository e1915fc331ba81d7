#include "pptd_core/render/text/text_engine.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <array>
#include <cstdio>
#include <memory>

#include "pptd_core/render/canvas.hpp"
#include "pptd_core/render/text/glyph_painting.hpp"
#include "pptd_core/render/text/tests/test_fonts.hpp"
#include "../../tests/render_fixture.hpp"

namespace pptd::render {
namespace {

RunAttrs family_attrs(const char* family, float size) {
  RunAttrs a;
  a.family = family;
  a.font_size = size;
  return a;
}
RunAttrs dejavu(float size = 20) { return family_attrs("DejaVu Sans", size); }
TextStyle dejavu_style() {
  TextStyle s;
  s.family = "DejaVu Sans";
  s.font_size = 20;
  return s;
}

const LayoutLine& only_line(const TextBuffer& b) {
  EXPECT_EQ(b.layout_lines().size(), 1u);
  return b.layout_lines().front();
}

TextBuffer laid_out(FontSystem& fonts, const std::vector<TextSpan>& spans, std::optional<float> width = {},
                    Wrap wrap = Wrap::none, float size = 20, float line_height = 24) {
  TextBuffer buffer(size, line_height);
  buffer.set_width(width);
  buffer.set_wrap(wrap);
  buffer.set_spans(spans, spans.empty() ? dejavu(size) : spans.front().attrs);
  buffer.shape(fonts);
  return buffer;
}

// The peer: `hb-shape` of the same font file, glyph ids and advances in
// visual order with UTF-8 byte clusters, at one pixel per font unit.
struct PeerGlyph {
  unsigned glyph, cluster;
  int advance;
};
std::optional<std::vector<PeerGlyph>> hb_shape(const std::string& font, int face_index, int upem,
                                               const std::string& text) {
  const std::string cmd = "hb-shape --no-glyph-names --utf8-clusters --font-size=" + std::to_string(upem) +
                          " --face-index=" + std::to_string(face_index) + " '" + font + "' '" + text + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  if (pclose(p) != 0 || out.empty()) return std::nullopt;
  std::vector<PeerGlyph> glyphs;
  for (std::size_t pos = 0; (pos = out.find_first_of("[|", pos)) != std::string::npos;) {
    ++pos;
    unsigned g = 0, c = 0;
    int adv = 0;
    if (std::sscanf(out.c_str() + pos, "%u=%u%*[^+]+%d", &g, &c, &adv) == 3 ||
        std::sscanf(out.c_str() + pos, "%u=%u+%d", &g, &c, &adv) == 3)
      glyphs.push_back({g, c, adv});
  }
  return glyphs;
}

TEST(PptdTextEngine, AdvancesAndClustersAgreeWithHbShape) {
  auto fonts = testing::test_fonts();
  struct Case {
    const char* font;
    const char* family;
    int upem;
    std::string text;
  };
  // Long runs, shaped by the engine a window at a time, against one whole shaping:
  // kerning and joining hold across every window's edge.
  auto repeated = [](const std::string& unit) {
    std::string text;
    while (text.size() < 100'000) text += unit;
    return text;
  };
  const std::vector<Case> cases = {
      {testing::kDejaVu, "DejaVu Sans", 2048, "Typography AV. Wave!"},
      {testing::kDejaVu, "DejaVu Sans", 2048, "שלום עולם"},
      {testing::kDejaVu, "DejaVu Sans", 2048, "مرحبا بالعالم"},
      {testing::kNotoCjk, "Noto Sans CJK SC", 1000, "漢字かな、カナ。"},
      {testing::kDejaVu, "DejaVu Sans", 2048, repeated("AVAWAYATAV. Wave! To ")},
      {testing::kDejaVu, "DejaVu Sans", 2048, repeated("مرحبا بالعالم ")},
  };
  for (const Case& c : cases) {
    const auto face = fonts->query(c.family, 400, false);
    ASSERT_TRUE(face) << c.family;
    auto peer = hb_shape(c.font, int(fonts->database().face(*face)->index), c.upem, c.text);
    if (!peer) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) or " << c.font << " missing";
    const TextBuffer b = laid_out(*fonts, {{c.text, family_attrs(c.family, float(c.upem))}});
    const LayoutLine& line = only_line(b);
    ASSERT_EQ(line.glyphs.size(), peer->size()) << c.text;
    for (std::size_t i = 0; i < peer->size(); ++i) {
      EXPECT_EQ(line.glyphs[i].glyph, (*peer)[i].glyph) << c.text << " #" << i;
      EXPECT_EQ(line.glyphs[i].start, (*peer)[i].cluster) << c.text << " #" << i;
      EXPECT_NEAR(line.glyphs[i].w, float((*peer)[i].advance), 0.01) << c.text << " #" << i;
      if (HasFailure()) break;  // the first glyph that differs tells; a long text need not list the rest
    }
  }
}

TEST(PptdTextEngine, ClusterByteRangesAndBidiOrder) {
  auto fonts = testing::test_fonts();
  const TextBuffer b = laid_out(*fonts, {{"h\xC3\xA9!", dejavu()}});
  const LayoutLine& line = only_line(b);
  ASSERT_EQ(line.glyphs.size(), 3u);
  EXPECT_EQ(line.glyphs[1].start, 1u);
  EXPECT_EQ(line.glyphs[1].end, 3u);
  EXPECT_EQ(line.glyphs[2].end, 4u);
  // Hebrew inside Latin: the Hebrew letters run right to left.
  const TextBuffer mixed = laid_out(*fonts, {{"ab \xD7\xA9\xD7\x9C end", dejavu()}});
  const auto& g = only_line(mixed).glyphs;
  ASSERT_EQ(g.size(), 9u);
  EXPECT_EQ(g[3].start, 5u);  // lamed drawn first (left)
  EXPECT_EQ(g[4].start, 3u);  // shin right of it
  EXPECT_TRUE(only_line(mixed).style(g[3]).rtl);
  // A letter with more marks than one shaping piece takes: every mark keeps a glyph, in
  // order, and the bytes stay covered end to end.
  std::string stacked = "a";
  for (int i = 0; i < 100; ++i) stacked += "\xCC\x81";
  const TextBuffer marks = laid_out(*fonts, {{stacked + "b", dejavu()}});
  const auto& m = only_line(marks).glyphs;
  ASSERT_GE(m.size(), 101u);  // the first mark may compose with its letter
  EXPECT_EQ(m.front().start, 0u);
  EXPECT_EQ(m.back().end, stacked.size() + 1);
  for (std::size_t i = 1; i < m.size(); ++i) EXPECT_LE(m[i - 1].start, m[i].start);
}

TEST(PptdTextEngine, FallsBackPerMissingGlyph) {
  auto fonts = testing::test_fonts();
  const TextBuffer b = laid_out(*fonts, {{"A\xE6\xBC\xA2" "B", dejavu()}});
  const auto& g = only_line(b).glyphs;
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].face, g[2].face);
  EXPECT_NE(g[1].face, g[0].face);
  EXPECT_EQ(fonts->database().face(g[1].face)->families.front().rfind("Noto Sans CJK", 0), 0u);
  EXPECT_NEAR(g[1].w, 20.0f, 0.01);  // CJK ideographs are one em
  if (!std::filesystem::exists(testing::kEmoji)) GTEST_SKIP() << "no colour emoji font";
  const TextBuffer e = laid_out(*fonts, {{"\xF0\x9F\x98\x80", dejavu()}});
  const LayoutGlyph& smile = only_line(e).glyphs.at(0);
  const GlyphImage* img = fonts->glyph_image(smile.face, smile.glyph, 400, 40, 0, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->kind, GlyphImage::Kind::color);
  EXPECT_NEAR(double(img->width), 136.0 * 40 / 109, 1);  // the 109 px strike scaled to 40 px
}

TEST(PptdTextEngine, AnUnknownFamilyTakesACommonFaceOfItsWeight) {
  // The generic sans family of the page is absent from the test fonts: the run takes a
  // common face of its own weight, never the database's first face.
  auto fonts = testing::test_fonts();
  for (std::uint16_t weight : {700, 400}) {
    RunAttrs a = family_attrs("No Such Family", 20);
    a.weight = weight;
    const TextBuffer b = laid_out(*fonts, {{"Ab", a}});
    const auto* face = fonts->database().face(only_line(b).glyphs.at(0).face);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->weight, weight) << face->families.front();
  }
}

TEST(PptdTextEngine, WrapsWordOrGlyphWithHangingSpaces) {
  auto fonts = testing::test_fonts();
  const float space = measure_text(*fonts, dejavu_style(), " ").width;
  const float word = measure_text(*fonts, dejavu_style(), "aaaa").width;
  // Two words fit without their spaces: the spaces hang past the width.
  TextBuffer b = laid_out(*fonts, {{"aaaa   aaaa aaaa", dejavu()}}, 2 * word + 3 * space + 1, Wrap::word_or_glyph);
  ASSERT_EQ(b.layout_lines().size(), 2u);
  EXPECT_EQ(b.layout_lines()[1].glyphs.front().start, 12u);
  EXPECT_NEAR(b.layout_lines()[0].width, 2 * word + 3 * space, 0.01);
  // A word wider than the width is cut between glyphs, at least one a line.
  b = laid_out(*fonts, {{"aaaaaaaa", dejavu()}}, word * 0.5f + 0.1f, Wrap::word_or_glyph);
  EXPECT_EQ(b.layout_lines().size(), 4u);
  b = laid_out(*fonts, {{"aaa", dejavu()}}, 1, Wrap::word_or_glyph);
  EXPECT_EQ(b.layout_lines().size(), 3u);
  // No wrap: one line whatever the width.
  b = laid_out(*fonts, {{"aaaa aaaa aaaa", dejavu()}}, 10, Wrap::none);
  EXPECT_EQ(b.layout_lines().size(), 1u);
}

TEST(PptdTextEngine, LineMetricsFollowSpans) {
  auto fonts = testing::test_fonts();
  RunAttrs small = dejavu(20), big = dejavu(40), sup = dejavu(15);
  small.line_height = 24;
  big.line_height = 48;
  sup.line_height = 0;  // no line height of its own
  const TextBuffer b = laid_out(*fonts, {{"a", small}, {"b", big}, {"c\nd", small}, {"e\n", sup}});
  const auto& lines = b.layout_lines();
  ASSERT_EQ(lines.size(), 3u);
  const auto m = *fonts->metrics(lines[0].glyphs[0].face);
  const float asc = m.ascender / m.units_per_em, desc = -m.descender / m.units_per_em;
  EXPECT_FLOAT_EQ(lines[0].height, 48);
  EXPECT_NEAR(lines[0].max_ascent, 40 * asc, 1e-3);
  EXPECT_NEAR(lines[0].baseline, (48 - 40 * (asc + desc)) / 2 + 40 * asc, 1e-3);
  EXPECT_FLOAT_EQ(lines[1].top, 48);
  EXPECT_FLOAT_EQ(lines[1].height, 24);  // "d" at 24 wins over the superscript's none
  EXPECT_EQ(lines[2].line_index, 2u);
  EXPECT_FLOAT_EQ(lines[2].height, 24);  // empty last line: the buffer's own height
  EXPECT_EQ(b.line_count(), 3u);
  EXPECT_EQ(b.line_text(1), "de");
}

TEST(PptdTextEngine, AlignsLinesAndJustifiesAllButTheLast) {
  auto fonts = testing::test_fonts();
  const float word = measure_text(*fonts, dejavu_style(), "aa").width;
  auto make = [&](std::uint8_t align) {
    TextBuffer b(20, 24);
    b.set_width(3 * word + 30);
    b.set_wrap(Wrap::word_or_glyph);
    b.set_spans({{"aa aa aa aa", dejavu()}}, dejavu());
    b.set_line_align(0, align);
    b.shape(*fonts);
    return b;
  };
  const float limit = 3 * word + 30;
  TextBuffer right = make(kAlignRight);
  ASSERT_EQ(right.layout_lines().size(), 2u);
  const LayoutLine& r0 = right.layout_lines()[0];
  EXPECT_NEAR(r0.glyphs[7].x + r0.glyphs[7].w, limit, 0.01);
  TextBuffer center = make(kAlignCenter);
  const LayoutLine& c1 = center.layout_lines()[1];
  EXPECT_NEAR(c1.glyphs[0].x, (limit - word) / 2, 0.01);
  TextBuffer justify = make(kAlignJustify);
  const LayoutLine& j0 = justify.layout_lines()[0];
  EXPECT_NEAR(j0.glyphs[7].x + j0.glyphs[7].w, limit, 0.01);  // stretched to the width
  EXPECT_NEAR(justify.layout_lines()[1].glyphs[0].x, 0, 1e-4);  // the last line stays left
  EXPECT_FALSE(justify.set_line_align(0, kAlignJustify));
}

// A wrapped right-to-left line ends at the right edge: its trailing space, which
// lies at its left end, does not push its first letter out of the box.
TEST(PptdTextEngine, WrappedRightToLeftLinesEndAtTheEdge) {
  auto fonts = testing::test_fonts();
  const std::string word = "\u05d0\u05d1\u05d2";  // Hebrew, right to left
  const float w = measure_text(*fonts, dejavu_style(), word).width;
  for (std::uint8_t align : {kAlignRight, kAlignNone, kAlignJustify}) {
    TextBuffer b(20, 24);
    const float limit = 2 * w + 30;
    b.set_width(limit);
    b.set_wrap(Wrap::word_or_glyph);
    b.set_spans({{word + " " + word + " " + word + " " + word, dejavu()}}, dejavu());
    b.set_line_align(0, align);
    b.shape(*fonts);
    ASSERT_GE(b.layout_lines().size(), 2u);
    for (const LayoutLine& line : b.layout_lines()) {
      float left = limit, right = 0;
      for (const LayoutGlyph& g : line.glyphs)
        if (g.w > 0 && !(g.end == g.start + 1 && b.line_text(line.line_index)[g.start] == ' ')) {
          left = std::min(left, g.x);
          right = std::max(right, g.x + g.w);
        }
      EXPECT_NEAR(right, limit, 0.01) << int(align);
      // A justified line but the last fills the width from the left edge.
      if (align == kAlignJustify && &line != &b.layout_lines().back()) EXPECT_NEAR(left, 0, 0.01);
    }
  }
}

TEST(PptdTextEngine, LetterSpacingAndDecorations) {
  auto fonts = testing::test_fonts();
  RunAttrs spaced = dejavu();
  spaced.letter_spacing = 0.5f;
  spaced.underline = true;
  RunAttrs struck = dejavu();
  struck.strike = true;
  const TextBuffer plain = laid_out(*fonts, {{"ab", dejavu()}});
  const TextBuffer b = laid_out(*fonts, {{"ab", spaced}, {"cd", struck}, {"e", dejavu()}});
  const LayoutLine& line = only_line(b);
  EXPECT_NEAR(line.glyphs[0].w, only_line(plain).glyphs[0].w + 10, 1e-3);
  ASSERT_EQ(line.decorations.size(), 2u);
  EXPECT_EQ(line.decorations[0].underline, 1);
  EXPECT_EQ(line.decorations[0].first, 0u);
  EXPECT_EQ(line.decorations[0].end, 2u);
  EXPECT_TRUE(line.decorations[1].strike);
  EXPECT_EQ(line.decorations[1].end, 4u);
  EXPECT_LT(line.decorations[0].underline_offset, 0);
  EXPECT_GT(line.decorations[1].strikeout_offset, 0);
}

TEST(PptdTextEngine, SubpixelBinsMirrorForNegativePositions) {
  struct Case {
    float x;
    int whole;
    int bin;
  };
  for (const Case& c : std::vector<Case>{{3.1f, 3, 0},
                                         {3.2f, 3, 1},
                                         {3.5f, 3, 2},
                                         {3.8f, 3, 3},
                                         {3.9f, 4, 0},
                                         {-0.1f, 0, 0},
                                         {-0.3f, -1, 3},
                                         {-0.5f, -1, 2},
                                         {-0.7f, -1, 1},
                                         {-0.9f, -1, 0},
                                         {-2.3f, -3, 3}}) {
    const SubpixelX s = split_subpixel_x(c.x);
    EXPECT_EQ(s.whole, c.whole) << c.x;
    EXPECT_EQ(s.bin, c.bin) << c.x;
  }
}

TEST(PptdTextEngine, SharedGlyphsAreRasterisedOnceAndKeyedOnTheFontBytes) {
  // Two drawing threads' systems over copies of one database share their glyphs; a
  // system whose database puts another font under the same face number gets its own.
  auto db = testing::test_database(false);
  auto shared = make_shared_glyphs();
  FontSystem one(std::make_shared<const platform::fontdb::Database>(*db));
  FontSystem two(std::make_shared<const platform::fontdb::Database>(*db));
  auto reversed = std::make_shared<platform::fontdb::Database>();
  for (const char* f : {testing::kDejaVuBold, testing::kDejaVu}) (void)reversed->load_file(f);
  FontSystem other(reversed);
  FontSystem alone(std::make_shared<const platform::fontdb::Database>(*db));
  for (FontSystem* f : {&one, &two, &other}) f->share_glyphs(shared);
  const TextBuffer b = laid_out(one, {{"g", dejavu()}});
  const LayoutGlyph& g = only_line(b).glyphs[0];
  const GlyphImage* a = one.glyph_image(g.face, g.glyph, 400, 40, 1, 0);
  const GlyphImage* again = two.glyph_image(g.face, g.glyph, 400, 40, 1, 0);
  const GlyphImage* own = alone.glyph_image(g.face, g.glyph, 400, 40, 1, 0);
  const GlyphImage* bold = other.glyph_image(g.face, g.glyph, 400, 40, 1, 0);
  ASSERT_TRUE(a && own && bold);
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->data, own->data);
  EXPECT_EQ(std::tie(a->left, a->top, a->width, a->height), std::tie(own->left, own->top, own->width, own->height));
  EXPECT_NE(bold, a);
  EXPECT_NE(bold->data, a->data);
  // Other sizes and bins are other glyphs.
  EXPECT_NE(two.glyph_image(g.face, g.glyph, 400, 41, 1, 0), a);
  EXPECT_NE(two.glyph_image(g.face, g.glyph, 400, 40, 2, 0), a);
}

TEST(PptdTextEngine, GlyphCacheKeysOnBinAndHinting) {
  auto fonts = testing::test_fonts(false);
  const TextBuffer b = laid_out(*fonts, {{"g", dejavu()}});
  const LayoutGlyph& g = only_line(b).glyphs[0];
  const GlyphImage* a = fonts->glyph_image(g.face, g.glyph, 400, 40, 0, 0);
  const GlyphImage* a2 = fonts->glyph_image(g.face, g.glyph, 400, 40, 0, 0);
  const GlyphImage* shifted = fonts->glyph_image(g.face, g.glyph, 400, 40, 2, 0);
  const GlyphImage* unhinted = fonts->glyph_image(g.face, g.glyph, 400, 40, 0, kGlyphNoHinting);
  ASSERT_TRUE(a && shifted && unhinted);
  EXPECT_EQ(a, a2);
  EXPECT_EQ(fonts->cached_glyphs(), 3u);
  EXPECT_EQ(a->kind, GlyphImage::Kind::mask);
  EXPECT_NE(a->data, shifted->data);
  EXPECT_GT(a->top, 15);  // "g" rises about half an em above the baseline
  EXPECT_LT(a->top - int(a->height), -5);  // and descends below it
}

TEST(PptdTextEngine, LargeGlyphsAreDrawnNotDropped) {
  // 400 pt text at scale 12 is 4800 pixels per em: its glyphs still come out, scaled
  // with the size, and images that large are not kept for the run.
  auto fonts = testing::test_fonts(false);
  const TextBuffer b = laid_out(*fonts, {{"H", dejavu()}});
  const LayoutGlyph& g = only_line(b).glyphs[0];
  const GlyphImage* small = fonts->glyph_image(g.face, g.glyph, 400, 400, 0, 0);
  ASSERT_TRUE(small);
  const std::uint32_t small_height = small->height;
  const std::size_t cached = fonts->cached_glyphs();
  const GlyphImage* big = fonts->glyph_image(g.face, g.glyph, 400, 4800, 0, 0);
  ASSERT_TRUE(big);
  EXPECT_NEAR(double(big->height), 12.0 * small_height, 12.0 * 2);
  EXPECT_EQ(fonts->cached_glyphs(), cached);
  std::size_t covered = 0;
  for (std::uint8_t c : big->data) covered += c == 255;
  EXPECT_GT(covered, std::size_t(big->width) * big->height / 4);
  // Past what a pixmap may hold, a glyph is refused with a word.
  pptd::render::testing::CollectingLogger::install().take();
  EXPECT_FALSE(fonts->glyph_image(g.face, g.glyph, 400, 60000, 0, 0));
  EXPECT_EQ(pptd::render::testing::CollectingLogger::install().take(),
            std::vector<std::string>{"字形 60000 像素过大，无法分配，跳过"});
}

TEST(PptdTextEngine, MeasuresAndPaintsLabels) {
  auto fonts = testing::test_fonts(false);
  TextStyle style = dejavu_style();
  const TextMeasure m = measure_text(*fonts, style, "Label");
  const TextBuffer b = laid_out(*fonts, {{"Label", dejavu()}});
  EXPECT_NEAR(m.width, b.widest_line(), 1e-3);
  EXPECT_NEAR(m.ascent, b.layout_lines()[0].max_ascent, 1e-3);
  style.letter_spacing = 0.1f;
  EXPECT_NEAR(measure_text(*fonts, style, "Label").width, m.width + 5 * 2, 1e-3);
  // One glyph image per glyph, placed on whole pixels when nothing turns.
  RecordingCanvas canvas(200, 50);
  paint_text(canvas, *fonts, dejavu_style(), "Label", 10.3f, 30, Transform::scale(2, 2), 2);
  ASSERT_EQ(canvas.calls().size(), 5u);
  for (const DrawCall& call : canvas.calls()) {
    EXPECT_EQ(call.kind, DrawCall::Kind::DrawPixmap);
    EXPECT_EQ(call.transform.ty, 60);
  }
}

// A long text of many styled lines: Latin, CJK, Hebrew, marks, bold, underline, strike,
// letter spacing, empty lines, and lines long enough to wrap.
std::vector<TextSpan> long_styled_text() {
  RunAttrs bold = dejavu(14), under = dejavu(14), spaced = dejavu(14), big = dejavu(22);
  bold.weight = 700;
  bold.wants_bold = true;
  under.underline = true;
  under.strike = true;
  under.color = 0xFFCC0000u;
  under.metadata = kMetaBackground;
  under.background_index = 0;
  spaced.letter_spacing = 0.1f;
  std::vector<TextSpan> spans;
  std::size_t bytes = 0;
  for (int i = 0; bytes <= kLongTextBytes + 8000; ++i) {
    std::vector<TextSpan> line = {{"line " + std::to_string(i) + " AV To ", dejavu(14)},
                                  {"bold ", bold},
                                  {"\xE4\xB8\xAD\xE6\x96\x87 under ", under},
                                  {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D e\xCC\x81 ", spaced},
                                  {i % 7 == 0 ? "big\n\n" : "big\n", big}};
    if (i % 50 == 0) line.insert(line.begin(), {std::string(40, 'w') + " " + std::string(300, 'x') + " ", dejavu(14)});
    for (TextSpan& s : line) {
      bytes += s.text.size();
      spans.push_back(std::move(s));
    }
  }
  return spans;
}

TextBuffer long_buffer(FontSystem& fonts, bool release, std::uint8_t align) {
  TextBuffer b(14, 17);
  b.set_release_long_lines(release);
  b.set_width(600);
  b.set_wrap(Wrap::word_or_glyph);
  b.set_spans(long_styled_text(), dejavu(14));
  for (std::size_t l = 0; l < b.line_count(); l += 3) b.set_line_align(l, align);
  b.shape(fonts);
  return b;
}

TEST(PptdTextEngine, ALongTextShapesItsReleasedLinesAgainAsTheyWere) {
  auto fonts = testing::test_fonts();
  for (const std::uint8_t align : {kAlignLeft, kAlignCenter, kAlignRight, kAlignJustify}) {
    const TextBuffer kept = long_buffer(*fonts, false, align);
    const TextBuffer released = long_buffer(*fonts, true, align);
    ASSERT_EQ(kept.layout_lines().size(), released.layout_lines().size());
    std::size_t dropped = 0, wrapped_kept = 0;
    for (std::size_t k = 0; k < kept.layout_lines().size(); ++k) {
      const LayoutLine& a = kept.layout_lines()[k];
      const LayoutLine& r = released.layout_lines()[k];
      EXPECT_FALSE(a.released);
      if (r.released) {
        ++dropped;
        EXPECT_TRUE(r.glyphs.empty());
      } else if (!r.glyphs.empty()) {
        ++wrapped_kept;  // part of an engine line that wraps, or an empty line
      }
      EXPECT_EQ(first_glyph_x(r), first_glyph_x(a)) << k;
      EXPECT_EQ(line_faces(r), line_faces(a)) << k;
      EXPECT_EQ(r.styles, a.styles) << k;
      const LayoutLine b = released.placed_line(*fonts, k);
      EXPECT_EQ(b.line_index, a.line_index) << k;
      EXPECT_EQ(b.top, a.top) << k;
      EXPECT_EQ(b.height, a.height) << k;
      EXPECT_EQ(b.baseline, a.baseline) << k;
      EXPECT_EQ(b.width, a.width) << k;
      EXPECT_EQ(b.max_ascent, a.max_ascent) << k;
      EXPECT_EQ(b.max_descent, a.max_descent) << k;
      EXPECT_EQ(b.glyphs, a.glyphs) << k;
      EXPECT_EQ(b.styles, a.styles) << k;
      EXPECT_EQ(b.decorations, a.decorations) << k;
      if (HasFailure()) return;
    }
    EXPECT_GT(dropped, kept.layout_lines().size() / 2);
    EXPECT_GT(wrapped_kept, 0u);
  }
  // Short texts, and buffers not asked to, keep every glyph.
  TextBuffer short_text(14, 17);
  short_text.set_release_long_lines(true);
  short_text.set_width(300);
  short_text.set_spans({{"short\ntext", dejavu(14)}}, dejavu(14));
  short_text.shape(*fonts);
  for (const LayoutLine& l : short_text.layout_lines()) EXPECT_FALSE(l.released);
}

TEST(PptdTextEngine, ALongTextPaintsItsReleasedLinesAsKeptOnes) {
  auto fonts = testing::test_fonts();
  const TextBuffer kept = long_buffer(*fonts, false, kAlignJustify);
  const TextBuffer released = long_buffer(*fonts, true, kAlignJustify);
  std::vector<float> offsets(kept.layout_lines().size(), 0.5f);
  const std::vector<Color> backgrounds = {Color{0, 0, 1, 1}};
  const std::vector<JustificationEntry> justify = {{4, 1.5f, UINT64_MAX}};
  const BlockGlyphLists lists{nullptr, &justify, &offsets, &backgrounds};
  // Down the text, so that lines of all kinds come into the picture.
  for (const float scroll : {0.0f, -2000.0f, -20000.0f}) {
    Pixmap a = *Pixmap::create(620, 400), b = *Pixmap::create(620, 400);
    const Transform t = Transform::translate(5, scroll) * Transform::scale(1, 1);
    paint_block_glyphs(kept, *fonts, a, t, t, false, lists, 1, 0, nullptr);
    paint_block_glyphs(released, *fonts, b, t, t, false, lists, 1, 0, nullptr);
    std::size_t ink = 0;
    for (std::uint32_t y = 0; y < a.height(); ++y)
      for (std::uint32_t x = 0; x < a.width(); ++x) ink += a.pixel(x, y).a > 0 ? 1 : 0;
    EXPECT_GT(ink, 1000u) << scroll;
    EXPECT_TRUE(std::equal(a.words(), a.words() + a.width() * a.height(), b.words())) << scroll;
  }
}

TEST(PptdTextEngine, MeasuringGivesTheWrappedLayoutsLineStarts) {
  auto fonts = testing::test_fonts();
  std::vector<TextSpan> spans = long_styled_text();
  spans.resize(400);
  for (const float width : {1.0f, 60.0f, 300.0f}) {
    TextBuffer wrapped(14, 17), unwrapped(14, 17);
    for (TextBuffer* b : {&wrapped, &unwrapped}) {
      b->set_width(width);
      b->set_spans(spans, dejavu(14));
    }
    wrapped.set_wrap(Wrap::word_or_glyph);
    wrapped.shape(*fonts);
    unwrapped.shape(*fonts);
    const Measurement m = unwrapped.measure(*fonts, width);
    // The measured glyphs are the unwrapped layout's, in its visual order.
    ASSERT_EQ(m.lines.size(), unwrapped.layout_lines().size());
    for (std::size_t k = 0; k < m.lines.size(); ++k) {
      const LayoutLine& l = unwrapped.layout_lines()[k];
      EXPECT_EQ(m.lines[k].width, l.width);
      ASSERT_EQ(m.lines[k].glyphs.size(), l.glyphs.size());
      for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
        EXPECT_EQ(m.lines[k].glyphs[i].start, l.glyphs[i].start);
        EXPECT_EQ(m.lines[k].glyphs[i].end, l.glyphs[i].end);
        EXPECT_EQ(m.lines[k].glyphs[i].width, l.glyphs[i].w);
      }
    }
    ASSERT_EQ(m.wrapped.size(), wrapped.layout_lines().size()) << width;
    for (std::size_t k = 0; k < m.wrapped.size(); ++k) {
      const LayoutLine& l = wrapped.layout_lines()[k];
      std::optional<std::uint32_t> least;
      for (const LayoutGlyph& g : l.glyphs) least = std::min(least.value_or(UINT32_MAX), g.start);
      EXPECT_EQ(m.wrapped[k].line_index, l.line_index) << k;
      EXPECT_EQ(m.wrapped[k].start, least) << k;
    }
  }
}

}  // namespace
}  // namespace pptd::render
