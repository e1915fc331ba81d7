#include "pptd_core/render/text/text_element.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/element_drawing.hpp"
#include "pptd_core/render/image_codec.hpp"
#include "pptd_core/render/tests/render_fixture.hpp"
#include "pptd_core/render/text/tests/test_fonts.hpp"

namespace pptd::render {
namespace {

using testing::test_font_context;

class PptdTextElement : public ::testing::Test {
 protected:
  RenderContext context(float scale = 2) { return make_render_context(nullptr, ".", test_font_context(), scale); }

  Pixmap draw(const std::string& element_yaml, std::uint32_t w, std::uint32_t h, float scale = 2,
              const char* png = nullptr) {
    RenderContext ctx = context(scale);
    auto page = *Pixmap::create(w, h);
    page.fill({255, 255, 255, 255});
    PixmapCanvas canvas(page);
    draw_element(canvas, *parse_yaml(element_yaml), ctx);
    if (png && std::getenv("VEXA_TEXT_PNG_DIR")) {
      std::vector<std::uint8_t> rgba = page.rgba_bytes();
      auto bytes = encode_png_rgba(w, h, rgba);
      std::ofstream(std::string(std::getenv("VEXA_TEXT_PNG_DIR")) + "/" + png, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
    return page;
  }

  // Rows [y0, y1) holding any non-white pixel, as a count of ink pixels.
  static std::size_t ink(const Pixmap& p, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < std::min(y1, p.height()); ++y)
      for (std::uint32_t x = x0; x < std::min(x1, p.width()); ++x)
        if (p.pixel(x, y) != Rgba8{255, 255, 255, 255}) ++n;
    return n;
  }
};

TEST_F(PptdTextElement, FlipsMoveTheBoxNotTheLetters) {
  // A horizontally flipped text stays readable: it draws as the unflipped one, with or
  // without a rotation. A vertical flip turns it half round, as it turns the box.
  auto text = [](const std::string& extra) {
    return "elementType: text\nbounds: [20, 20, 200, 60]\n" + extra +
           "content: {fontSize: 24, color: '#000000', text: Readable}\n";
  };
  auto same = [](const Pixmap& a, const Pixmap& b) { return a.rgba_bytes() == b.rgba_bytes(); };
  const Pixmap plain = draw(text(""), 240, 100, 1);
  EXPECT_TRUE(same(draw(text("flip: [true, false]\n"), 240, 100, 1), plain));
  EXPECT_TRUE(same(draw(text("rotation: 30\nflip: [true]\n"), 240, 100, 1), draw(text("rotation: 30\n"), 240, 100, 1)));
  EXPECT_TRUE(same(draw(text("flip: [false, true]\n"), 240, 100, 1), draw(text("rotation: 180\n"), 240, 100, 1)));
  EXPECT_FALSE(same(draw(text("flip: [false, true]\n"), 240, 100, 1), plain));
  // An unwrapped line wider than its box, flipped: nothing cut at the box's edge.
  auto wide = [](const std::string& extra) {
    return "elementType: text\nbounds: [20, 20, 60, 60]\n" + extra +
           "content: {fontSize: 24, color: '#000000', wrap: false, text: Readable beyond the box}\n";
  };
  const Pixmap wide_plain = draw(wide(""), 400, 100, 1);
  EXPECT_GT(ink(wide_plain, 200, 0, 400, 100), 50u);
  EXPECT_TRUE(same(draw(wide("flip: [true, false]\n"), 400, 100, 1), wide_plain));
  EXPECT_TRUE(same(draw(wide("flip: [true, true]\n"), 400, 100, 1), draw(wide("rotation: 180\n"), 400, 100, 1)));
}

// Text far taller than any layer can be keeps what shows on the page, turned or not; only
// when even that cannot be had is it skipped, with the layer warning.
TEST_F(PptdTextElement, TextTallerThanAnyLayerDrawsWhatShows) {
  std::string lines;
  for (int i = 0; i < 700; ++i) lines += "<p>Line " + std::to_string(i) + "</p>";
  auto element = [&](const std::string& extra) {
    return "elementType: text\nbounds: [10, 10, 150, 80]\n" + extra + "content: {fontSize: 24, text: '" + lines +
           "'}\n";
  };
  auto& logger = pptd::render::testing::CollectingLogger::install();
  logger.take();
  for (const std::string extra : {"", "rotation: 180\n", "flip: [true, false]\n"}) {
    const Pixmap page = draw(element(extra), 400, 200, 2);
    EXPECT_GT(ink(page, 0, 0, 400, 200), 500u) << extra;
  }
  EXPECT_TRUE(logger.take().empty());
  RenderContext ctx = context(2);
  RecordingCanvas huge(100000, 100000);
  draw_element(huge, *parse_yaml(element("")), ctx);
  EXPECT_TRUE(huge.calls().empty());
  const std::vector<std::string> words = logger.take();
  ASSERT_EQ(words.size(), 1u);
  EXPECT_TRUE(words[0].starts_with("元素图层 ") && words[0].ends_with(" 像素无法分配，跳过")) << words[0];
}

// Text reaching far off the page (a huge rule, a deep formula) is laid into a layer
// no larger than the page it can show on.
TEST_F(PptdTextElement, TextFarOffThePageCostsOnlyWhatShows) {
  for (const std::string extra : {"", "rotation: 30\n"}) {
    RenderContext ctx = context(2);
    RecordingCanvas page(400, 200);
    draw_element(page, *parse_yaml("elementType: text\nbounds: [10, 10, 150, 80]\n" + extra +
                                   "content: {fontSize: 24, text: '\\(\\rule{100em}{100em}\\)'}\n"),
                 ctx);
    ASSERT_EQ(page.calls().size(), 1u) << extra;
    const DrawCall& layer = page.calls()[0];
    EXPECT_EQ(layer.kind, DrawCall::Kind::DrawPixmap);
    EXPECT_LE(layer.source_width, 420u) << extra;
    EXPECT_LE(layer.source_height, 220u) << extra;
  }
}

// Vertical text is laid out in the box turned a quarter round; East Asian vertical text
// keeps its CJK characters upright; text in columns flows from one to the next.
TEST_F(PptdTextElement, VerticalTextAndColumns) {
  auto same = [](const Pixmap& a, const Pixmap& b) { return a.rgba_bytes() == b.rgba_bytes(); };
  auto text = [](const std::string& bounds, const std::string& extra, const std::string& words) {
    return "elementType: text\nbounds: " + bounds + "\n" + extra + "content: {fontSize: 20, color: '#000000', " +
           "text: '" + words + "'";
  };
  // A tall narrow box: "vertical" draws as the wide box turned to the right, "vertical270"
  // to the left; the text runs down the page, not across it.
  const std::string tall = "[80, 10, 40, 200]", wide = "[0, 90, 200, 40]";
  const Pixmap vert = draw(text(tall, "", "Down the page") + ", textDirection: vertical}\n", 200, 220, 1);
  EXPECT_TRUE(same(vert, draw(text(wide, "rotation: 90\n", "Down the page") + "}\n", 200, 220, 1)));
  EXPECT_TRUE(same(draw(text(tall, "", "Down the page") + ", textDirection: vertical270}\n", 200, 220, 1),
                   draw(text(wide, "rotation: 270\n", "Down the page") + "}\n", 200, 220, 1)));
  EXPECT_EQ(ink(vert, 0, 0, 78, 220) + ink(vert, 122, 0, 200, 220), 0u) << "nothing across the page";
  EXPECT_GT(ink(vert, 80, 100, 120, 200), 50u) << "down to the box's lower half";
  // Stacked: Latin turns as in "vertical", CJK characters stand upright.
  EXPECT_TRUE(same(draw(text(tall, "", "Down") + ", textDirection: verticalStacked}\n", 200, 220, 1),
                   draw(text(tall, "", "Down") + ", textDirection: vertical}\n", 200, 220, 1)));
  const std::string han = "\u65E5\u672C";
  const Pixmap stacked = draw(text(tall, "", han) + ", textDirection: verticalStacked}\n", 200, 220, 1);
  const Pixmap upright = draw(text("[80, 10, 40, 200]", "", "\u65E5") + "}\n", 200, 220, 1);
  EXPECT_FALSE(same(stacked, draw(text(tall, "", han) + ", textDirection: vertical}\n", 200, 220, 1)));
  EXPECT_GT(ink(stacked, 80, 10, 120, 60), 20u);
  EXPECT_GT(ink(upright, 80, 10, 120, 60), 20u);

  // Two columns: the lines that do not fit the first column's height go on in the second.
  std::string paragraphs;
  for (int i = 0; i < 6; ++i) paragraphs += "<p>Line</p>";
  const std::string box = "[10, 10, 300, 80]";
  const Pixmap one = draw(text(box, "", paragraphs) + "}\n", 320, 200, 1);
  const Pixmap two = draw(text(box, "", paragraphs) + ", columns: 2, columnGap: 20}\n", 320, 200, 1);
  EXPECT_GT(ink(one, 0, 95, 320, 200), 50u) << "one column runs below the box";
  EXPECT_EQ(ink(two, 0, 95, 320, 200), 0u) << "two hold it";
  EXPECT_EQ(ink(one, 175, 0, 320, 200), 0u);
  EXPECT_GT(ink(two, 175, 10, 320, 40), 50u) << "the second column starts at the top";
}

// A list marker of its own colour.
TEST_F(PptdTextElement, MarkersTakeTheirOwnColour) {
  const Pixmap page = draw(R"(
elementType: text
bounds: [20, 10, 280, 40]
content:
  fontSize: 24
  color: "#000000"
  text: <ul><li style="list-style-type:'■ '; list-style-color:#FF0000">item</li></ul>
)", 320, 60, 1);
  std::size_t red = 0, black = 0;
  for (std::uint32_t y = 0; y < 60; ++y)
    for (std::uint32_t x = 0; x < 320; ++x) {
      const Rgba8 c = page.pixel(x, y);
      if (c.r > 200 && c.g < 60 && c.b < 60) ++red;
      if (c.r < 60 && c.g < 60 && c.b < 60) ++black;
    }
  EXPECT_GT(red, 30u);
  EXPECT_GT(black, 30u);
}

TEST_F(PptdTextElement, ListMarkersStayBesideIndentedItems) {
  // A second-level item with a 58.5 px margin: its "–" sits just before the text, not
  // at the box's left edge; an item without a margin keeps its marker where it was.
  const Pixmap page = draw(R"(
elementType: text
bounds: [10, 10, 300, 80]
content:
  fontSize: 18
  color: "#000000"
  text: <ul><li style="margin-left:58.5px; list-style-type:'–'">second level</li></ul>
)", 320, 100, 1);
  EXPECT_EQ(ink(page, 0, 0, 10 + 30, 100), 0u);         // nothing near the box's edge
  EXPECT_GT(ink(page, 10 + 30, 0, 10 + 58, 100), 10u);  // the dash, just before the text
  const Pixmap flush = draw(R"(
elementType: text
bounds: [10, 10, 300, 80]
content: {fontSize: 18, color: "#000000", text: <ul><li>first level</li></ul>}
)", 320, 100, 1);
  EXPECT_GT(ink(flush, 0, 0, 10, 100), 0u);  // 3.6 units left of the box, as before
}

// A right-to-left item has its marker right of where its first line starts; a justified
// right-to-left paragraph fills its lines and leaves its last at the right.
TEST_F(PptdTextElement, RightToLeftItemsAndParagraphsStartOnTheRight) {
  auto element = [](const std::string& style, const std::string& text) {
    return "elementType: text\nbounds: [10, 10, 300, 130]\ncontent: {fontSize: 18, color: '#000000', fontFamily: "
           "DejaVu Sans, text: '<ul><li style=\"" + style + " direction: rtl;\">" + text + "</li></ul>'}\n";
  };
  const std::string word = "\u05d0\u05d1\u05d2\u05d3";  // Hebrew
  // Right-aligned with a 27 px margin: the text ends at 283, the marker stands past it.
  Pixmap page = draw(element("text-align: right; margin-right: 27px;", word), 340, 150, 1);
  EXPECT_EQ(ink(page, 0, 0, 200, 150), 0u);
  EXPECT_GT(ink(page, 230, 0, 283, 150), 50u);
  EXPECT_GT(ink(page, 284, 0, 314, 150), 5u);
  EXPECT_EQ(ink(page, 314, 0, 340, 150), 0u);
  // Aligned left, the marker follows the text's right end, not the box's edge.
  page = draw(element("text-align: left; margin-right: 27px;", word), 340, 150, 1);
  EXPECT_GT(ink(page, 10, 0, 60, 150), 50u);
  EXPECT_GT(ink(page, 60, 0, 110, 150), 5u);
  EXPECT_EQ(ink(page, 150, 0, 340, 150), 0u);
  // Justified over four lines: every line reaches the right edge, all but the last the left.
  std::string words;
  for (int i = 0; i < 14; ++i) words += (i ? " " : "") + word.substr(0, 2 * (1 + i % 4));
  page = draw("elementType: text\nbounds: [10, 10, 200, 130]\ncontent: {fontSize: 18, color: '#000000', fontFamily: "
              "DejaVu Sans, text: '<p style=\"text-align: justify; direction: rtl;\">" + words + "</p>'}\n",
              240, 150, 1);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;  // ink's left and right of each band of rows
  bool in_band = false;
  for (std::uint32_t y = 0; y < page.height(); ++y) {
    std::optional<std::uint32_t> l, r;
    for (std::uint32_t x = 0; x < page.width(); ++x)
      if (page.pixel(x, y) != Rgba8{255, 255, 255, 255}) {
        l = l.value_or(x);
        r = x;
      }
    if (l && !in_band) lines.push_back({*l, *r});
    if (l) lines.back() = {std::min(lines.back().first, *l), std::max(lines.back().second, *r)};
    in_band = l.has_value();
  }
  ASSERT_GE(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(double(lines[i].second), 209, 2) << i;
    if (i + 1 < lines.size()) EXPECT_NEAR(double(lines[i].first), 10, 2) << i;
  }
  EXPECT_GT(lines.back().first, 40u);
}

TEST_F(PptdTextElement, DrawsAFeaturePage) {
  const Pixmap page = draw(R"(
elementType: text
bounds: [10, 10, 380, 330]
content:
  fontSize: 18
  color: "#202060"
  text: >-
    <p>Plain <b>bold</b> <i>italic</i> <u>underline</u> <s>strike</s> x<sup>2</sup> H<sub>2</sub>O
    <span style="background-color:#ffe08a">marked</span> <span style="font-variant: small-caps">Small Caps</span></p>
    <p style="text-align:center">中文混排 with 😀 emoji and עברית</p>
    <ul style="margin-left:24px"><li style="margin-left:24px">first item</li><li style="margin-left:24px">second item</li></ul>
    <ol><li style="margin-left:24px">one</li><li style="margin-left:24px">two</li></ol>
    <p>Inline \(\frac{a+b}{2}\) and \(x^2\) in a line, \(bad\) kept as text: \(\frac{1}\)</p>
    <p style="text-align:justify">Justified text runs across the whole width of the box so that every line but the last one is stretched.</p>
)", 800, 700, 2, "feature.png");
  EXPECT_GT(ink(page, 20, 20, 780, 60), 500u);  // the first line
  EXPECT_EQ(ink(page, 0, 0, 800, 18), 0u);       // nothing above the box
  // Against the page as looked at (Debian's DejaVu, Noto CJK and Noto Color Emoji).
  const std::string golden = std::string(VEXA_TEST_DIR) + "/text_feature_golden.png";
  const std::vector<std::uint8_t> got = page.rgba_bytes();
  if (std::getenv("VEXA_UPDATE_GOLDEN")) {
    auto bytes = encode_png_rgba(page.width(), page.height(), got);
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  std::ifstream in(golden, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto want = decode_raster(png);
  ASSERT_TRUE(want) << golden;
  ASSERT_EQ(want->width, page.width());
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 3 < got.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(got[i + c]) - int(want->rgba[i + c])));
    if (worst > 8) ++differing;
  }
  EXPECT_LE(differing, got.size() / 4 / 1000);  // 0.1% of the pixels
}

// A centred line wider than its unwrapped box runs out on both sides; neither side is cut.
TEST_F(PptdTextElement, CentredOverflowShowsOnBothSides) {
  const Pixmap page = draw(R"(
elementType: text
bounds: [150, 10, 60, 30]
content:
  fontSize: 20
  wrap: false
  align: [center, top]
  text: <p>MMMMMMMMMMMM</p>
)", 720, 100, 2);
  EXPECT_GT(ink(page, 0, 0, 300, 100), 100u);    // left of the box
  EXPECT_GT(ink(page, 420, 0, 720, 100), 100u);  // right of the box
}

}  // namespace
}  // namespace pptd::render
