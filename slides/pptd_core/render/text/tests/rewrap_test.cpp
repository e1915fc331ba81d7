#include "pptd_core/render/text/rewrap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pptd::render {
namespace {

const std::string kLrm = "\xE2\x80\x8E";

// Monospace stand-in for the text engine: 10 px a character, nothing for the
// left-to-right mark; wraps after spaces or between non-ASCII characters and
// lets trailing spaces hang past the width, as a browser-like engine does.
class MonoEngine : public LineLayoutEngine {
 public:
  int calls = 0;
  std::vector<EngineLine> layout(const std::vector<TextSpan>& spans, float width, bool wrap) override {
    ++calls;
    std::string all;
    for (const TextSpan& s : spans) all += s.text;
    std::vector<EngineLine> out;
    std::uint64_t paragraph = 0;
    std::size_t begin = 0;
    while (true) {
      std::size_t lf = all.find('\n', begin);
      std::string_view text = std::string_view(all).substr(begin, lf == std::string::npos ? std::string::npos : lf - begin);
      lay_paragraph(text, paragraph, width, wrap, out);
      if (lf == std::string::npos) break;
      begin = lf + 1;
      ++paragraph;
    }
    return out;
  }

 private:
  static void finish(EngineLine& line, std::string_view text) {
    float w = 0;
    std::size_t k = line.glyphs.size();
    while (k > 0 && text[line.glyphs[k - 1].start] == ' ') --k;
    for (std::size_t i = 0; i < k; ++i) w += line.glyphs[i].width;
    line.width = w;
  }

  static void lay_paragraph(std::string_view text, std::uint64_t p, float width, bool wrap,
                            std::vector<EngineLine>& out) {
    std::vector<EngineGlyph> glyphs;
    for (std::size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      float adv = text.substr(i, n) == kLrm ? 0.0f : 10.0f;
      glyphs.push_back({std::uint32_t(i), std::uint32_t(i + n), adv});
      i += n;
    }
    EngineLine line{p, {}, 0};
    float w = 0;
    std::size_t last_opportunity = 0;  // glyph count of the line at the last opportunity
    for (const EngineGlyph& g : glyphs) {
      bool space = text[g.start] == ' ';
      bool wide = static_cast<unsigned char>(text[g.start]) >= 0x80 && g.width > 0;
      if (wrap && !space && w + g.width > width && !line.glyphs.empty()) {
        bool before_this = wide || last_opportunity == 0;
        std::size_t cut = before_this ? line.glyphs.size() : last_opportunity;
        EngineLine rest{p, std::vector<EngineGlyph>(line.glyphs.begin() + static_cast<std::ptrdiff_t>(cut), line.glyphs.end()), 0};
        line.glyphs.resize(cut);
        finish(line, text);
        out.push_back(std::move(line));
        line = std::move(rest);
        w = 0;
        for (const EngineGlyph& r : line.glyphs) w += r.width;
        last_opportunity = 0;
      }
      if (wide && !line.glyphs.empty()) last_opportunity = line.glyphs.size();
      line.glyphs.push_back(g);
      w += g.width;
      if (space) last_opportunity = line.glyphs.size();
    }
    finish(line, text);
    out.push_back(std::move(line));
  }
};

RunAttrs attrs(const char* family) {
  RunAttrs a;
  a.family = family;
  return a;
}

std::string joined(const TextGroup& g) {
  std::string out;
  for (const TextSpan& s : g.spans) out += s.text + "|";
  return out;
}

TextGroup two_paragraphs(const char* first, const char* second, std::uint8_t align) {
  TextGroup g;
  g.spans = {{kLrm, attrs("A")}, {first, attrs("A")}, {std::string(second) + "\n", attrs("B")},
             {kLrm, attrs("A")}, {"x", attrs("A")}};
  g.paragraph_span_ranges = {{0, 3}, {3, 5}};
  g.paragraph_count = 2;
  g.paragraph_aligns = {{0, align}, {1, kAlignLeft}};
  g.paragraph_backgrounds = {{0, Color{1, 0, 0, 1}}};
  g.paragraph_top_margins = {{1, 5.0f}};
  ListMarker m;
  m.text = "1.";
  m.paragraph = 1;
  g.list_markers = {m};
  ParagraphStrut s;
  s.paragraph = 0;
  g.paragraph_struts = {s};
  return g;
}

TEST(PptdRewrap, LatinWrapIsRebuiltAndReKeyed) {
  TextGroup g = two_paragraphs("aa bb ", "cc dd", kAlignJustify);
  MonoEngine engine;
  std::vector<EngineLine> lines = engine.layout(g.spans, 75, true);
  ASSERT_EQ(lines.size(), 3u);
  rewrap_text_block(g, engine, 75, lines);
  EXPECT_EQ(joined(g), kLrm + "|aa bb |\n|cc dd\n|" + kLrm + "|x|");
  EXPECT_EQ(g.spans[2].attrs.family, "B");  // the line feed takes the attributes at the break
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].paragraph, 1u);
  using Aligns = std::vector<std::pair<std::uint64_t, std::uint8_t>>;
  EXPECT_EQ(g.paragraph_aligns, (Aligns{{0, 3}, {1, 3}, {2, 0}}));
  ASSERT_EQ(g.paragraph_backgrounds.size(), 2u);
  EXPECT_EQ(g.paragraph_backgrounds[1].first, 1u);
  ASSERT_EQ(g.paragraph_struts.size(), 2u);
  EXPECT_EQ(g.paragraph_struts[1].paragraph, 1u);
  using Margins = std::vector<std::pair<std::uint64_t, float>>;
  EXPECT_EQ(g.paragraph_top_margins, (Margins{{2, 5.0f}}));
  ASSERT_EQ(g.list_markers.size(), 1u);
  EXPECT_EQ(g.list_markers[0].paragraph, 2u);
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(g.paragraph_span_ranges, (Ranges{{0, 3}, {3, 5}}));  // not re-keyed
  // Line 0 "aa bb " is 50 wide with one interior space; the last line gets nothing.
  ASSERT_EQ(g.justifications.size(), 1u);
  EXPECT_EQ(g.justifications[0].line, 0u);
  EXPECT_FLOAT_EQ(g.justifications[0].extra_per_space, 25);
  EXPECT_EQ(g.justifications[0].trailing_space_start, 5u + kLrm.size());
}

TEST(PptdRewrap, AgreeingLayoutStands) {
  // Ideographs break where the engine breaks them: nothing is rebuilt.
  const std::string cjk = "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B";
  TextGroup g;
  g.spans = {{kLrm, attrs("A")}, {cjk, attrs("A")}};
  g.paragraph_span_ranges = {{0, 2}};
  g.paragraph_count = 1;
  g.paragraph_aligns = {{0, kAlignJustify}};
  g.justifications = {{7, 1.0f, 0}};
  TextGroup before = g;
  MonoEngine engine;
  std::vector<EngineLine> lines = engine.layout(g.spans, 25, true);
  ASSERT_EQ(lines.size(), 2u);
  rewrap_text_block(g, engine, 25, lines);
  EXPECT_EQ(joined(g), joined(before));
  EXPECT_EQ(g.paragraph_aligns, before.paragraph_aligns);
  ASSERT_EQ(g.justifications.size(), 1u);  // left untouched
  EXPECT_EQ(engine.calls, 2);
}

TEST(PptdRewrap, CutsInsideSpansAndKeepsSingleParagraphLineFeeds) {
  TextGroup g;
  g.spans = {{"abc", attrs("A")}, {"defgh", attrs("B")}};
  g.paragraph_span_ranges = {{0, 2}};
  auto candidates = rebuild_group_at_breaks(g, {{2, 5, 8}});
  EXPECT_EQ(joined(g), "ab|\n|c|de|\n|fgh|\n|");
  EXPECT_EQ(g.spans[1].attrs.family, "A");
  EXPECT_EQ(g.spans[4].attrs.family, "B");
  EXPECT_EQ(g.spans[6].attrs.family, "A");  // a break at the end takes the first span's attributes
  EXPECT_TRUE(candidates.empty());
  ASSERT_EQ(g.paragraph_aligns.size(), 4u);
  EXPECT_EQ(g.paragraph_aligns[3].second, kAlignNone);
}

TEST(PptdRewrap, DebugLinePerParagraph) {
  TextGroup g = two_paragraphs("aa", "", kAlignLeft);
  MonoEngine engine;
  std::vector<EngineLine> lines = engine.layout(g.spans, 500, true);
  ::setenv("PPTD_WRAP_DEBUG", "", 1);
  testing::internal::CaptureStderr();
  rewrap_text_block(g, engine, 500, lines);
  std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("PPTD_WRAP_DEBUG");
  EXPECT_EQ(err,
            "rewrap pi=0 limit=500.00 text=\"" + kLrm + "aa\" clusters=[(0, 3, 0.0), (3, 4, 10.0), (4, 5, 10.0)] "
            "breaks=[] engine_starts=[0]\n"
            "rewrap pi=1 limit=500.00 text=\"" + kLrm + "x\" clusters=[(0, 3, 0.0), (3, 4, 10.0)] "
            "breaks=[] engine_starts=[0]\n");
}

}  // namespace
}  // namespace pptd::render
