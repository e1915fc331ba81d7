#include "morvel-font-loader/math_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <cstdio>
#include <exception>
#include <set>

#include "morvel-font/font_metrics.hpp"
#include "morvel-katex-fonts/katex_fonts.hpp"

namespace morvel {

FontKey font_key(FontId id) {
  switch (id) {
    case 19: return {FontKey::Source::fallback19, id};
    case 20: return {FontKey::Source::fallback20, id};
    case 21: return {FontKey::Source::fallback21, id};
    default: return {FontKey::Source::embedded, id};
  }
}

MathFaceCache::MathFaceCache(FallbackSources sources) : sources_(std::move(sources)) {}

std::optional<MathFace> MathFaceCache::fetch(FontId id) {
  if (id < kKatexFaceCount) {
    auto bytes = embedded_font_file("KaTeX_" + std::string(font_name(id)) + ".ttf");
    if (!bytes) return std::nullopt;
    return MathFace{std::make_shared<const platform::fontdb::FontData>(std::vector<std::uint8_t>(bytes->begin(), bytes->end())), 0};
  }
  FallbackFont found;
  if (id == 19 && sources_.unicode) found = sources_.unicode();
  if (id == 20 && sources_.system_unicode) found = sources_.system_unicode();
  if (id == 21 && sources_.emoji) found = sources_.emoji();
  if (!found || !found->bytes) return std::nullopt;
  return MathFace{found->bytes, found->face_index};
}

bool MathFaceCache::collect(const std::vector<FontId>& wanted, MathFontSet& out) const {
  bool complete = true;
  for (FontId id : wanted) {
    auto it = entries_.find(font_key(id));
    if (it == entries_.end()) {
      complete = false;
      continue;
    }
    if (it->second) out[id] = *it->second;
  }
  return complete;
}

base::Result<MathFontSet> MathFaceCache::load(std::span<const DisplayItem> items) {
  std::set<FontId> required;
  bool fallback = false;
  for (const auto& item : items) {
    const auto* glyph = std::get_if<GlyphItem>(&item);
    if (!glyph) continue;
    const FontId id = font_id_from_name(glyph->font_name);
    if (id == kNoFont) continue;
    required.insert(id);
    if (id >= kKatexFaceCount)
      fallback = true;
    else if (glyph->code_point >= 0x80 && !char_metrics(id, glyph->code_point))
      fallback = true;
  }
  required.insert(7);
  std::vector<FontId> wanted(required.begin(), required.end());
  if (fallback)
    for (FontId id : {FontId{19}, FontId{20}, FontId{21}})
      if (!required.count(id)) wanted.push_back(id);

  MathFontSet set;
  bool complete;
  {
    std::shared_lock read(lock_.mutex);
    if (lock_.poisoned()) return base::fail(kFontCachePoisoned);
    complete = collect(wanted, set);
  }
  if (!complete) {
    std::unique_lock write(lock_.mutex);
    if (lock_.poisoned()) return base::fail(kFontCachePoisoned);
    try {
      for (FontId id : wanted)
        if (!entries_.count(font_key(id))) entries_.emplace(font_key(id), fetch(id));
    } catch (...) {
      // A loader that failed half-way leaves the cache unknown: nobody uses it again.
      lock_.poison();
      return base::fail(kFontCachePoisoned);
    }
    set.clear();
    collect(wanted, set);
  }
  std::string missing_fallbacks;
  for (FontId id : required) {
    if (set.count(id)) continue;
    if (id < kKatexFaceCount) {
      std::string message = kMissingRequiredFont;
      message.replace(message.find("{}"), 2, font_name(id));
      return base::fail(std::move(message));
    }
    // A missing fallback face does not cost the formula: its glyphs go down
    // the renderer's fallback chain.
    missing_fallbacks += missing_fallbacks.empty() ? "" : ", ";
    missing_fallbacks += font_name(id);
  }
  if (!missing_fallbacks.empty()) {
    std::call_once(warned_, [&] {
      std::fprintf(stderr, "%.*sno font for %s: those characters are drawn from the other math faces\n",
                   static_cast<int>(kUnicodeFontLogPrefix.size()), kUnicodeFontLogPrefix.data(),
                   missing_fallbacks.c_str());
    });
  }
  return set;
}

base::Result<MathFontSet> load_math_fonts(std::span<const DisplayItem> items) {
  static MathFaceCache cache;
  return cache.load(items);
}

namespace {
struct OutlineCache {
  std::shared_mutex mutex;
  std::map<std::pair<FontId, std::uint16_t>, SharedOutline> entries;
};
OutlineCache& outline_cache() {
  static OutlineCache cache;
  return cache;
}
}  // namespace

SharedOutline cached_outline(FontId face, std::uint16_t glyph,
                             const std::function<std::optional<GlyphOutline>()>& build) {
  auto& cache = outline_cache();
  const auto key = std::make_pair(face, glyph);
  {
    std::shared_lock read(cache.mutex);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  }
  auto built = build();
  if (!built) return nullptr;
  auto outline = std::make_shared<const GlyphOutline>(std::move(*built));
  std::unique_lock write(cache.mutex);
  return cache.entries.emplace(key, std::move(outline)).first->second;
}

struct MathFaceReader::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FontBytes data;  // FreeType reads from these bytes while the face is open
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

MathFaceReader::MathFaceReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MathFaceReader::~MathFaceReader() = default;

std::unique_ptr<MathFaceReader> MathFaceReader::open(const MathFace& face) {
  if (!face.data || face.data->empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->data = face.data;
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Memory_Face(impl->library, impl->data->data(), static_cast<FT_Long>(impl->data->size()),
                         static_cast<FT_Long>(face.face_index), &impl->face) != 0)
    return nullptr;
  // A variable face is drawn at the regular weight.
  FT_MM_Var* mm = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(impl->face) && FT_Get_MM_Var(impl->face, &mm) == 0) {
    std::vector<FT_Fixed> coords(mm->num_axis);
    bool has_weight = false;
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
      const auto& axis = mm->axis[i];
      coords[i] = axis.def;
      if (axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
        has_weight = true;
        const FT_Fixed w400 = 400 << 16;
        if (axis.minimum <= w400 && w400 <= axis.maximum) coords[i] = w400;
      }
    }
    if (has_weight) FT_Set_Var_Design_Coordinates(impl->face, mm->num_axis, coords.data());
    FT_Done_MM_Var(impl->library, mm);
  }
  return std::unique_ptr<MathFaceReader>(new MathFaceReader(std::move(impl)));
}

std::uint16_t MathFaceReader::glyph_index(std::uint32_t cp) const {
  FT_Face f = impl_->face;
  for (FT_Int i = 0; i < f->num_charmaps; ++i) {
    if (FT_Set_Charmap(f, f->charmaps[i]) != 0) continue;
    if (f->charmaps[i]->encoding != FT_ENCODING_UNICODE && f->charmaps[i]->encoding != FT_ENCODING_MS_SYMBOL) continue;
    const FT_UInt g = FT_Get_Char_Index(f, cp);
    if (g != 0) return static_cast<std::uint16_t>(g);
  }
  return 0;
}

std::uint16_t MathFaceReader::units_per_em() const { return impl_->face->units_per_EM; }

namespace {
struct Decomposer {
  GlyphOutline curves;
  OutlinePoint at;
  static OutlinePoint pt(const FT_Vector* v) { return {static_cast<float>(v->x), static_cast<float>(v->y)}; }
  static int move(const FT_Vector* to, void* user) {
    static_cast<Decomposer*>(user)->at = pt(to);
    return 0;
  }
  static int line(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->curves.push_back({OutlineCurve::line, d->at, pt(to), {}, {}});
    d->at = pt(to);
    return 0;
  }
  static int conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->curves.push_back({OutlineCurve::quad, d->at, pt(to), pt(c), {}});
    d->at = pt(to);
    return 0;
  }
  static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->curves.push_back({OutlineCurve::cubic, d->at, pt(to), pt(c1), pt(c2)});
    d->at = pt(to);
    return 0;
  }
};
}  // namespace

std::optional<GlyphOutline> MathFaceReader::outline(std::uint16_t glyph) const {
  FT_Face f = impl_->face;
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Decomposer::move;
  funcs.line_to = &Decomposer::line;
  funcs.conic_to = &Decomposer::conic;
  funcs.cubic_to = &Decomposer::cubic;
  Decomposer d;
  if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &d) != 0) return std::nullopt;
  return std::move(d.curves);
}

std::optional<platform::fontdb::RgbaImage> MathFaceReader::color_glyph(std::uint16_t glyph, float pixel_size) const {
  FT_Face f = impl_->face;
  if (!FT_HAS_COLOR(f) || !(pixel_size > 0) || pixel_size > 4096) return std::nullopt;
  const auto scale = platform::fontdb::set_pixel_size(f, pixel_size);
  if (!scale) return std::nullopt;
  if (FT_Load_Glyph(f, glyph, FT_LOAD_COLOR) != 0) return std::nullopt;
  if (f->glyph->format != FT_GLYPH_FORMAT_BITMAP || f->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)
    return std::nullopt;
  platform::fontdb::RgbaImage image = platform::fontdb::color_bitmap(f, *scale);
  if (image.width == 0 || image.height == 0) return std::nullopt;
  return image;
}

}  // namespace morvel
