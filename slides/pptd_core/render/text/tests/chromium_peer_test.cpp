// Headless Chromium as a peer, with the same font files through @font-face:
// line starts of wrapped Latin and CJK paragraphs, and line-box tops, heights
// and baselines of single-font lines at several sizes and line heights.
// Skipped when no Chromium is installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/text/text_element.hpp"
#include "pptd_core/render/text/tests/test_fonts.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::render {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (fs::exists(p)) return std::string(p);
  return std::nullopt;
}

// Runs the page's script and returns the text it leaves in <pre id=out>.
std::string run_page(const std::string& browser, const std::string& html) {
  const base::testing::TempDir dir("pptd-chromium-");
  std::ofstream(dir / "page.html") << html;
  const std::string cmd = "'" + browser + "' --headless --no-sandbox --disable-gpu --user-data-dir='" +
                          (dir / "profile").string() + "' --virtual-time-budget=5000 --dump-dom 'file://" +
                          (dir / "page.html").string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 4096> buf{};
  while (p && std::fgets(buf.data(), int(buf.size()), p.get())) out += buf.data();
  const auto a = out.find("<pre id=\"out\">"), b = out.find("</pre>");
  if (a == std::string::npos || b == std::string::npos) return "";
  return out.substr(a + 14, b - a - 14);
}

std::string page(const std::string& body, const std::string& script) {
  return std::string("<!doctype html><html><head><style>") +
         "@font-face{font-family:T;src:url('file://" + testing::kDejaVu + "')}" +
         "@font-face{font-family:C;src:url('file://" + testing::kNotoCjk + "')}" +
         "body{margin:0} div{white-space:pre-wrap;overflow-wrap:anywhere}</style></head><body>" + body +
         "<pre id=\"out\"></pre><script>document.fonts.ready.then(()=>{Promise.all([...document.fonts].map(f=>f.load()))"
         ".then(()=>{const r=[];" + script + "document.getElementById('out').textContent=r.join(' ');});});</script>"
         "</body></html>";
}

FontContext peer_fonts() {
  FontContext fonts;
  fonts.database = *testing::test_database();
  testing::list_loaded_families(fonts);
  return fonts;
}

std::vector<double> numbers(const std::string& s) {
  std::vector<double> v;
  std::istringstream in(s);
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

struct StartsCase {
  std::string family, css_family, text;
  float width;
};
const std::vector<StartsCase>& starts_cases() {
  static const std::vector<StartsCase> cases = {
      {"DejaVu Sans", "T", "The quick brown fox jumps over the lazy dog and keeps running far away.", 200},
      {"Noto Sans CJK SC", "C", "敏捷的棕色狐狸跳过了懒狗然后一直跑到很远的地方去了。", 150},
  };
  return cases;
}
const std::vector<float> kSizes = {12, 16, 21, 33.3f};
const std::vector<float> kFactors = {1, 1.2f, 1.5f};

// One browser run for every case (a run costs seconds): per starts case its
// line-start count then the starts; per (size, factor) three lines of
// (top, height, baseline).
const std::vector<double>& peer_results(const std::string& browser) {
  static const std::vector<double> results = [&] {
    std::string body;
    for (std::size_t k = 0; k < starts_cases().size(); ++k) {
      const StartsCase& c = starts_cases()[k];
      body += "<div class=\"p\" style=\"font:16px " + c.css_family + ";line-height:20px;width:" +
              std::to_string(c.width) + "px\">" + c.text + "</div>";
    }
    for (float size : kSizes) {
      for (float factor : kFactors) {
        for (int i = 0; i < 3; ++i)
          body += "<div class=\"b\" style=\"font:" + std::to_string(size) + "px T;line-height:" +
                  std::to_string(size * factor) +
                  "px\"><span style=\"display:inline-block;width:0;height:0\"></span>Line " + std::to_string(i) +
                  "</div>";
      }
    }
    const std::string js =
        "for(const d of document.querySelectorAll('div.p')){const n=d.firstChild;const t=n.textContent;"
        "const s=[];let last=-1e9,b=0;for(const ch of t){const i=t.indexOf(ch,b);const g=document.createRange();"
        "g.setStart(n,i);g.setEnd(n,i+ch.length);const top=g.getClientRects()[0].top;if(top>last+1){s.push(new "
        "TextEncoder().encode(t.slice(0,i)).length);last=top;}b=i+ch.length;}r.push(s.length,...s);}"
        "let y0=null;for(const d of document.querySelectorAll('div.b')){const b=d.getBoundingClientRect();"
        "r.push(b.top,b.height,d.firstChild.getBoundingClientRect().top);}";
    return numbers(run_page(browser, page(body, js)));
  }();
  return results;
}

// One browser run costs seconds, so one test holds both comparisons.
TEST(PptdTextChromiumPeer, LineStartsAndLineBoxes) {
  const auto browser = chromium();
  if (!browser) GTEST_SKIP() << "no chromium";
  const std::vector<double>& all = peer_results(*browser);
  ASSERT_FALSE(all.empty()) << "chromium gave no result";
  std::size_t at = 0;
  RenderContext ctx = make_render_context(nullptr, ".", peer_fonts(), 1);
  for (const StartsCase& c : starts_cases()) {
    const std::size_t n = std::size_t(all.at(at));
    const std::vector<double> peer(all.begin() + long(at) + 1, all.begin() + long(at + 1 + n));
    at += 1 + n;
    TextLayoutParams p;
    p.base.font_family = c.family;
    p.base.font_size = 16;
    p.line_height_px = 20;
    p.box_width = c.width;
    p.paragraphs = text_paragraphs(c.text, p.base);
    const auto groups = layout_text_element(ctx, p);
    // Byte offsets in the paragraph text: engine lines follow one another
    // (rewrap splits at its breaks), and the text begins with a 3-byte mark.
    const TextBuffer& buffer = *groups[0].buffer;
    std::vector<double> line_offset(buffer.line_count(), 0);
    for (std::size_t i = 1; i < buffer.line_count(); ++i)
      line_offset[i] = line_offset[i - 1] + double(buffer.line_text(i - 1).size());
    std::vector<double> ours;
    for (const LayoutLine& l : buffer.layout_lines()) {
      std::uint64_t s = UINT64_MAX;
      for (const LayoutGlyph& g : l.glyphs)
        if (g.w > 0) s = std::min<std::uint64_t>(s, g.start);
      if (s != UINT64_MAX) ours.push_back(line_offset[l.line_index] + double(s) - 3);
    }
    EXPECT_EQ(ours, peer) << c.text;
  }

  // Line boxes: each case's three lines after the starts cases.
  at = 0;
  for (std::size_t k = 0; k < starts_cases().size(); ++k) at += 1 + std::size_t(all.at(at));
  base::testing::ScopedEnv every("PPTD_BLINK_NO_HEURISTIC", "");
  for (float size : kSizes) {
    for (float factor : kFactors) {
      const float lh = size * factor;
      ASSERT_LE(at + 9, all.size());
      // Each case's three lines, from the top of its first.
      std::vector<double> peer(all.begin() + long(at), all.begin() + long(at + 9));
      at += 9;
      const double t0 = peer[0];
      for (std::size_t i = 0; i < 3; ++i) peer[i * 3] -= t0, peer[i * 3 + 2] -= t0;
      TextLayoutParams p;
      p.base.font_family = "DejaVu Sans";
      p.base.font_size = size;
      p.line_height_px = lh;
      p.box_width = 1000;
      p.paragraphs = text_paragraphs("<p>Line 0</p><p>Line 1</p><p>Line 2</p>", p.base);
      const auto groups = layout_text_element(ctx, p);
      const TextGroup& g = groups.at(0);
      ASSERT_EQ(g.line_boxes.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        const LayoutLine& l = g.buffer->layout_lines()[i];
        // Our line height is truncated to 1/64 where the browser rounds it:
        // each line may differ by 1/64 and the tops add that up.
        const double tolerance = double(i + 1) / 64 + 1e-6;
        EXPECT_NEAR(g.line_boxes[i].top, peer[i * 3], tolerance) << size << "/" << lh << " line " << i;
        EXPECT_NEAR(g.line_boxes[i].height, peer[i * 3 + 1], 1 / 64.0 + 1e-6) << size << "/" << lh;
        EXPECT_NEAR(l.baseline + g.line_boxes[i].dy, peer[i * 3 + 2], tolerance) << size << "/" << lh;
      }
    }
  }
}

}  // namespace
}  // namespace pptd::render
