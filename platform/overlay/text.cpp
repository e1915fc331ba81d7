#include "platform/overlay/text.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/fontdb/font_database.hpp"
#include "platform/overlay/canvas.hpp"

namespace platform::overlay {

namespace {

struct FaceEntry {
  fontdb::FontBytes bytes;
  FT_Face ft = nullptr;
  hb_face_t* hb = nullptr;
  hb_font_t* hbFont = nullptr;  // unscaled: positions come in font units
  cairo_font_face_t* cairo = nullptr;
  double unitsPerEm = 1000;
};

// The faces text is set in: the first family found of a sans list, then faces tried for
// characters it lacks. Loaded once, kept for the life of the process.
class Fonts {
 public:
  static Fonts& get() {
    static auto* f = new Fonts();
    return *f;
  }

  // The faces for a weight: the primary first, then faces tried for characters it lacks.
  // Fallbacks are opened only when asked for (a CJK collection is large to read).
  struct Chain {
    FaceEntry* primary = nullptr;
    std::vector<fontdb::FaceId> fallbacks;
  };

  const Chain& chain(FontWeight weight) {
    auto it = chains_.find(weight);
    if (it != chains_.end()) return it->second;
    Chain chain;
    std::uint16_t w = weight == FontWeight::regular ? 400 : weight == FontWeight::medium ? 500
                      : weight == FontWeight::semibold ? 600 : 700;
    const std::vector<std::vector<std::string>> lists = {
        {"Noto Sans", "DejaVu Sans", "Liberation Sans", "sans-serif"},  // the first found sets Latin text
        {"Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK JP", "WenQuanYi Zen Hei"},
        {"DejaVu Sans"}};
    for (const auto& families : lists) {
      fontdb::Query q;
      q.families = families;
      q.weight = w;
      auto id = db_.query(q);
      if (!id) continue;
      if (!chain.primary) {
        chain.primary = open(*id);
      } else if (std::find(chain.fallbacks.begin(), chain.fallbacks.end(), *id) == chain.fallbacks.end()) {
        chain.fallbacks.push_back(*id);
      }
    }
    return chains_.emplace(weight, std::move(chain)).first->second;
  }

  FaceEntry* open(fontdb::FaceId id) {
    auto it = faces_.find(id);
    if (it != faces_.end()) return it->second;
    FaceEntry* entry = nullptr;
    auto src = db_.face_source(id);
    if (src && src->data && library_) {
      auto e = new FaceEntry();
      e->bytes = src->data;
      if (FT_New_Memory_Face(library_, e->bytes->data(), FT_Long(e->bytes->size()), FT_Long(src->index), &e->ft) == 0) {
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(e->bytes->data()),
                                         static_cast<unsigned>(e->bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        e->hb = hb_face_create(blob, src->index);
        hb_blob_destroy(blob);
        e->hbFont = hb_font_create(e->hb);
        e->unitsPerEm = std::max(1u, hb_face_get_upem(e->hb));
        hb_font_set_scale(e->hbFont, int(e->unitsPerEm), int(e->unitsPerEm));
        e->cairo = cairo_ft_font_face_create_for_ft_face(e->ft, 0);
        entry = e;
      } else {
        delete e;
      }
    }
    faces_[id] = entry;
    return entry;
  }

 private:
  Fonts() {
    FT_Init_FreeType(&library_);
    // Only the files of the families text is set in: reading every installed font would
    // cost most of a second at the first text drawn.
    for (const auto& path : filesOf(kFamilies)) (void)db_.load_file(path);
    if (db_.size() == 0) (void)db_.load_system_fonts();
  }

  static inline const std::vector<std::string> kFamilies = {
      "Noto Sans", "DejaVu Sans", "Liberation Sans", "Noto Sans CJK SC", "Noto Sans CJK TC",
      "Noto Sans CJK JP", "WenQuanYi Zen Hei"};

  // The font files fontconfig lists for the families.
  static std::vector<std::string> filesOf(const std::vector<std::string>& families) {
    std::set<std::string> files;
    if (!FcInit()) return {};
    for (const auto& family : families) {
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
      if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
          FcChar8* file = nullptr;
          if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            files.insert(reinterpret_cast<const char*>(file));
          }
        }
        FcFontSetDestroy(set);
      }
      FcObjectSetDestroy(objects);
      FcPatternDestroy(pattern);
    }
    return {files.begin(), files.end()};
  }

  FT_Library library_ = nullptr;
  fontdb::Database db_;
  std::map<fontdb::FaceId, FaceEntry*> faces_;
  std::map<FontWeight, Chain> chains_;
};

// The next code point of UTF-8 text and its length; malformed bytes read as U+FFFD.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, n};
}

bool covers(const FaceEntry* f, char32_t cp) {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(f->hbFont, cp, &g) && g != 0;
}

}  // namespace

namespace detail {
struct TextAccess {
  using Shaped = TextLine::Shaped;
  static const Shaped& shaped(const TextLine& line) { return *line.shaped_; }
};
}  // namespace detail

struct TextLine::Shaped {
  struct Glyph {
    const FaceEntry* face;
    unsigned long index;
    double x;
    double y;
    double advance;
    std::size_t cluster;  // byte offset of the character it came from
  };
  std::string text;
  Font font;
  std::vector<Glyph> glyphs;
  double width = 0;
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  Rect ink{};
};

namespace {

std::shared_ptr<detail::TextAccess::Shaped> shape(std::string_view text, const Font& font) {
  auto out = std::make_shared<detail::TextAccess::Shaped>();
  out->text = std::string(text);
  out->font = font;
  Fonts& fonts = Fonts::get();
  const auto& chain = fonts.chain(font.weight);
  double size = font.size > 0 && std::isfinite(font.size) ? font.size : 0;
  if (!chain.primary) {
    // No fonts at all: an estimate, so layout still works.
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += decode(text, i).second) ++n;
    out->width = 0.55 * size * double(n);
    out->ascent = 0.8 * size;
    out->descent = 0.2 * size;
    out->ink = n ? Rect{0, 0, out->width, 0.7 * size} : Rect{};
    return out;
  }
  const FaceEntry* primary = chain.primary;
  hb_font_extents_t ext{};
  hb_font_get_h_extents(primary->hbFont, &ext);
  double k = size / primary->unitsPerEm;
  out->ascent = ext.ascender * k;
  out->descent = -ext.descender * k;
  out->leading = std::max(0.0, ext.line_gap * k);

  // Runs of characters set in one face.
  struct Run {
    const FaceEntry* face;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, n] = decode(text, i);
    const FaceEntry* face = primary;
    if (!covers(primary, cp)) {
      for (fontdb::FaceId id : chain.fallbacks) {
        const FaceEntry* f = fonts.open(id);
        if (f && covers(f, cp)) {
          face = f;
          break;
        }
      }
    }
    if (!runs.empty() && runs.back().face == face) runs.back().end = i + n;
    else runs.push_back({face, i, i + n});
    i += n;
  }

  hb_feature_t tnum{HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  double x = 0;
  for (const Run& r : runs) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), unsigned(r.begin), int(r.end - r.begin));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(r.face->hbFont, buf, font.monospacedDigits ? &tnum : nullptr, font.monospacedDigits ? 1 : 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    double rk = size / r.face->unitsPerEm;
    for (unsigned g = 0; g < count; ++g) {
      double adv = pos[g].x_advance * rk;
      out->glyphs.push_back({r.face, info[g].codepoint, x + pos[g].x_offset * rk, pos[g].y_offset * rk, adv, info[g].cluster});
      x += adv;
    }
    hb_buffer_destroy(buf);
  }
  out->width = x;

  // Ink: the union of the glyphs' extents.
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& g : out->glyphs) {
    hb_glyph_extents_t e{};
    if (!hb_font_get_glyph_extents(g.face->hbFont, hb_codepoint_t(g.index), &e) || e.width == 0 || e.height == 0) continue;
    double gk = size / g.face->unitsPerEm;
    double gx0 = g.x + e.x_bearing * gk, gx1 = gx0 + e.width * gk;
    double gy1 = g.y + e.y_bearing * gk, gy0 = gy1 + e.height * gk;  // height is negative going down
    if (!any) {
      x0 = gx0, x1 = gx1, y0 = gy0, y1 = gy1;
      any = true;
    } else {
      x0 = std::min(x0, gx0), x1 = std::max(x1, gx1), y0 = std::min(y0, gy0), y1 = std::max(y1, gy1);
    }
  }
  if (any) out->ink = {x0, y0, x1 - x0, y1 - y0};
  return out;
}

}  // namespace

TextLine::TextLine(std::string_view text, const Font& font) : shaped_(shape(text, font)) {}

const std::string& TextLine::text() const { return shaped_->text; }
const Font& TextLine::font() const { return shaped_->font; }
double TextLine::width() const { return shaped_->width; }
double TextLine::ascent() const { return shaped_->ascent; }
double TextLine::descent() const { return shaped_->descent; }
double TextLine::leading() const { return shaped_->leading; }
Rect TextLine::inkBounds() const { return shaped_->ink; }

Size TextLine::fittingSize() const {
  return {std::ceil(shaped_->width), std::ceil(shaped_->ascent + shaped_->descent + shaped_->leading)};
}

TextLine TextLine::truncated(double width, std::string_view mark) const {
  if (shaped_->width <= width + 1e-9) return *this;
  const std::string& t = shaped_->text;
  // Longest prefix (whole characters) that fits with the mark.
  std::vector<std::size_t> ends{0};
  for (std::size_t i = 0; i < t.size(); i += decode(t, i).second) ends.push_back(i + decode(t, i).second);
  ends.pop_back();  // the whole text does not fit
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    TextLine candidate(t.substr(0, *it) + std::string(mark), shaped_->font);
    if (candidate.width() <= width + 1e-9 || *it == 0) return candidate;
  }
  return TextLine(mark, shaped_->font);
}

namespace detail {

void drawLine(cairo_t* cr, const TextLine& line, Point origin, Rgba colour) {
  const auto& s = TextAccess::shaped(line);
  if (s.glyphs.empty()) return;
  cairo_save(cr);
  cairo_translate(cr, origin.x, origin.y);
  cairo_scale(cr, 1, -1);
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, opts);
  cairo_font_options_destroy(opts);
  cairo_set_font_size(cr, s.font.size);
  std::size_t i = 0;
  while (i < s.glyphs.size()) {
    const FaceEntry* face = s.glyphs[i].face;
    std::vector<cairo_glyph_t> run;
    for (; i < s.glyphs.size() && s.glyphs[i].face == face; ++i) {
      run.push_back({s.glyphs[i].index, s.glyphs[i].x, -s.glyphs[i].y});
    }
    cairo_set_font_face(cr, face->cairo);
    cairo_show_glyphs(cr, run.data(), int(run.size()));
  }
  cairo_restore(cr);
}

}  // namespace detail

void TextLine::draw(Bitmap& target, double scale, Point origin, Rgba colour) const {
  if (target.empty()) return;
  cairo_surface_t* s = detail::surfaceFromBitmap(target);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, 0, target.height / scale);
  cairo_scale(cr, 1, -1);
  detail::drawLine(cr, *this, origin, colour);
  cairo_destroy(cr);
  target = detail::bitmapFromSurface(s);
  cairo_surface_destroy(s);
}

}  // namespace platform::overlay
