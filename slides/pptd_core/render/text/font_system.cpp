#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/unicode_text.hpp"
#include "platform/fontdb/color_glyph.hpp"
#include "pptd_core/render/pixmap.hpp"
#include "pptd_core/render/text/engine_internal.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {

using platform::fontdb::Database;
using platform::fontdb::FaceInfo;
using platform::fontdb::Query;
using platform::fontdb::Style;

namespace engine {

LoadedFace::~LoadedFace() {
  if (hb) hb_font_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(pos);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(pos + k) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(pos + k) & 0x3F);
  }
  pos += len;
  return cp;
}

bool follows_neighbour_face(char32_t cp) {
  if (cp == 0x200D || cp == 0x200C || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF)) return true;
  if (cp >= 0x1F3FB && cp <= 0x1F3FF) return true;  // skin tone modifiers
  if (cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return true;
  const int8_t type = u_charType(static_cast<UChar32>(cp));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

}  // namespace engine

namespace {

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// Private-use code points mean something different in every font that maps them, and
// unassigned or control ones have no glyph anywhere: searching other faces for them
// reads large font files and can only find a wrong glyph.
bool other_faces_can_draw(char32_t c) {
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type != U_UNASSIGNED && type != U_CONTROL_CHAR && type != U_PRIVATE_USE_CHAR && type != U_SURROGATE;
}


FaceMetrics read_metrics(FT_Face ft) {
  FaceMetrics m;
  m.units_per_em = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  m.ascender = ft->ascender;
  m.descender = ft->descender;
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (hhea && (hhea->Ascender != 0 || hhea->Descender != 0)) {
    m.ascender = hhea->Ascender;
    m.descender = hhea->Descender;
  }
  if (os2 && os2->version != 0xFFFF) {
    const bool use_typo = (os2->fsSelection & (1u << 7)) != 0;
    if (use_typo || !hhea || (hhea->Ascender == 0 && hhea->Descender == 0)) {
      m.ascender = os2->sTypoAscender;
      m.descender = os2->sTypoDescender;
    }
    if (os2->yStrikeoutSize > 0) {
      m.strikeout_offset = float(os2->yStrikeoutPosition) / m.units_per_em;
      m.strikeout_thickness = float(os2->yStrikeoutSize) / m.units_per_em;
    }
  }
  if (ft->underline_thickness > 0) {
    m.underline_offset = float(ft->underline_position) / m.units_per_em;
    m.underline_thickness = float(ft->underline_thickness) / m.units_per_em;
  }
  if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0 && m.ascender == 0 && m.descender == 0) {
    m.ascender = 0.95f * m.units_per_em;
    m.descender = -0.25f * m.units_per_em;
  }
  return m;
}

struct GlyphKey {
  FaceId face;
  std::uint32_t glyph;
  std::uint16_t weight;
  std::uint32_t size_bits;
  std::uint8_t bin;
  std::uint32_t flags;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    std::uint64_t h = k.face;
    h = h * 1000003u ^ k.glyph;
    h = h * 1000003u ^ k.weight;
    h = h * 1000003u ^ k.size_bits;
    h = h * 1000003u ^ (std::uint64_t(k.bin) << 8 | k.flags);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// A glyph across font systems: its face by the bytes it is read from, which the shared
// glyphs hold so that no other font's bytes can come to lie at the same address.
struct SharedGlyphKey {
  const void* bytes;
  long face_index;
  GlyphKey glyph;
  bool operator==(const SharedGlyphKey&) const = default;
};

struct SharedGlyphKeyHash {
  std::size_t operator()(const SharedGlyphKey& k) const {
    return GlyphKeyHash{}(k.glyph) ^ (std::hash<const void*>{}(k.bytes) * 31 + std::size_t(k.face_index));
  }
};

}  // namespace

class SharedGlyphs {
 public:
  std::shared_ptr<const GlyphImage> find(const SharedGlyphKey& key) {
    std::lock_guard guard(lock_);
    auto it = images_.find(key);
    return it == images_.end() ? nullptr : it->second;
  }
  void put(const SharedGlyphKey& key, const platform::fontdb::FontBytes& bytes,
           std::shared_ptr<const GlyphImage> image) {
    std::lock_guard guard(lock_);
    if (held_.insert(bytes.get()).second) keep_.push_back(bytes);
    images_.emplace(key, std::move(image));
  }

 private:
  std::mutex lock_;
  std::unordered_map<SharedGlyphKey, std::shared_ptr<const GlyphImage>, SharedGlyphKeyHash> images_;
  std::unordered_set<const void*> held_;
  std::vector<platform::fontdb::FontBytes> keep_;
};

std::shared_ptr<SharedGlyphs> make_shared_glyphs() { return std::make_shared<SharedGlyphs>(); }

SubpixelX split_subpixel_x(float x) {
  const float t = std::trunc(x);
  const float f = x - t;
  const float a = std::fabs(f);
  int whole = static_cast<int>(t);
  std::uint8_t bin;
  if (a < 0.125f) {
    bin = 0;
  } else if (a < 0.375f) {
    bin = 1;
  } else if (a < 0.625f) {
    bin = 2;
  } else if (a < 0.875f) {
    bin = 3;
  } else {
    bin = 0;
    whole += x < 0 ? -1 : 1;
  }
  // Mirrored for negative positions: the bin measures leftwards from `whole`;
  // expressed rightwards from whole - 1 so images always sit at whole + bin/4.
  if (x < 0 && bin != 0) {
    whole -= 1;
    bin = static_cast<std::uint8_t>(4 - bin);
  }
  return {whole, bin};
}

struct FontSystem::Impl {
  std::shared_ptr<const Database> db;
  FT_Library library = nullptr;
  std::unordered_map<FaceId, std::unique_ptr<engine::LoadedFace>> faces;
  std::unordered_map<std::uint64_t, std::optional<FaceId>> fallback;
  std::unordered_map<GlyphKey, std::shared_ptr<const GlyphImage>, GlyphKeyHash> glyphs;  // null: none
  std::shared_ptr<SharedGlyphs> shared;
  // The database never changes under a font system: a run's face, once found, is kept.
  std::map<std::tuple<std::string, std::uint16_t, bool>, std::optional<FaceId>, std::less<>> run_faces;
  // Images of very large glyphs are not kept for the run: only the last one is held,
  // long enough for its caller to paint it.
  std::optional<GlyphImage> oversized;

  ~Impl() {
    faces.clear();
    if (library) FT_Done_FreeType(library);
  }

  engine::LoadedFace* load(FaceId id) {
    if (auto it = faces.find(id); it != faces.end()) return it->second.get();
    std::unique_ptr<engine::LoadedFace> face;
    auto source = db->face_source(id);
    if (library && source) {
      auto lf = std::make_unique<engine::LoadedFace>();
      lf->bytes = source->data;
      const auto& bytes = *lf->bytes;
      if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                             static_cast<FT_Long>(source->index), &lf->ft) == 0) {
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                         nullptr);
        hb_face_t* hf = hb_face_create(blob, source->index);
        lf->hb = hb_font_create(hf);
        hb_face_destroy(hf);
        hb_blob_destroy(blob);
        const int upem = static_cast<int>(hb_face_get_upem(hb_font_get_face(lf->hb)));
        hb_font_set_scale(lf->hb, upem, upem);
        lf->metrics = read_metrics(lf->ft);
        lf->metrics.units_per_em = float(upem > 0 ? upem : lf->metrics.units_per_em);
        lf->scalable = FT_IS_SCALABLE(lf->ft);
        face = std::move(lf);
      }
    }
    return faces.emplace(id, std::move(face)).first->second.get();
  }

  bool has_glyph(FaceId id, char32_t cp) {
    engine::LoadedFace* f = load(id);
    return f && FT_Get_Char_Index(f->ft, cp) != 0;
  }

  // Whether a face's character map may hold the code point, read from its cmap table
  // alone (HarfBuzz reads tables only when asked) instead of opening the whole face:
  // a scan of every installed face for a character few have then opens only the
  // faces that may have it. A face already open answers as has_glyph does.
  bool may_have_glyph(FaceId id, char32_t cp) {
    if (auto it = faces.find(id); it != faces.end()) return it->second && FT_Get_Char_Index(it->second->ft, cp) != 0;
    auto source = db->face_source(id);
    if (!source) return true;  // has_glyph says why not
    const auto& bytes = *source->data;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, source->index);
    hb_font_t* font = hb_font_create(face);
    hb_codepoint_t glyph = 0;
    const bool mapped = hb_font_get_nominal_glyph(font, cp, &glyph) && glyph != 0;
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return mapped;
  }

  std::optional<FaceId> find_fallback(FaceId preferred, char32_t cp) {
    const FaceInfo* info = db->face(preferred);
    const std::uint16_t weight = info ? info->weight : 400;
    const bool italic = info && info->style != Style::Normal;
    const std::uint64_t key = (std::uint64_t(cp) << 20) | (std::uint64_t(weight) << 1) | (italic ? 1 : 0);
    if (auto it = fallback.find(key); it != fallback.end()) return it->second;
    if (!other_faces_can_draw(cp)) return fallback.emplace(key, std::nullopt).first->second;
    std::vector<std::string> families;
    if (base::isEmoji(cp)) families = {"Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji", "Twemoji"};
    if (is_cjk(cp)) {
      for (const char* f : {"PingFang SC", "Noto Sans SC", "Noto Sans CJK SC", "MiSans", "Source Han Sans SC"})
        families.emplace_back(f);
    }
    for (const char* f : {"DejaVu Sans", "Noto Sans", "Noto Sans CJK SC", "Noto Color Emoji"}) families.emplace_back(f);
    std::optional<FaceId> found;
    for (const std::string& family : families) {
      if (!db->has_family(family)) continue;
      Query q;
      q.families = {family};
      q.weight = weight;
      q.style = italic ? Style::Italic : Style::Normal;
      if (auto id = db->query(q); id && has_glyph(*id, cp)) {
        found = id;
        break;
      }
    }
    if (!found) {
      for (const FaceInfo& f : db->faces()) {
        if (f.style == Style::Normal && may_have_glyph(f.id, cp) && has_glyph(f.id, cp)) {
          found = f.id;
          break;
        }
      }
    }
    fallback.emplace(key, found);
    return found;
  }

  std::optional<GlyphImage> rasterise(const GlyphKey& key, float pixel_size) {
    engine::LoadedFace* f = load(key.face);
    if (!f || !(pixel_size > 0) || !std::isfinite(pixel_size)) return std::nullopt;
    FT_Face ft = f->ft;
    const std::optional<float> bitmap_scale = platform::fontdb::set_pixel_size(ft, pixel_size);
    if (!bitmap_scale) return std::nullopt;
    FT_Vector delta{static_cast<FT_Pos>(key.bin) * 16, 0};
    FT_Set_Transform(ft, nullptr, &delta);
    FT_Int32 load = FT_LOAD_COLOR;
    load |= (key.flags & kGlyphNoHinting) ? FT_LOAD_NO_HINTING : FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(ft, key.glyph, load) != 0) return std::nullopt;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // However large the text, a glyph is drawn when its coverage can be had.
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      const double w = std::ceil(double(box.xMax - box.xMin) / 64) + 2, h = std::ceil(double(box.yMax - box.yMin) / 64) + 2;
      if (w > kMaxPixmapSide || h > kMaxPixmapSide || !pixel_area_allowed(std::uint32_t(w), std::uint32_t(h), 1)) {
        warn_once("glyph-alloc", "字形 " + std::to_string(std::lround(pixel_size)) + " 像素过大，无法分配，跳过");
        return std::nullopt;
      }
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return std::nullopt;
    const FT_Bitmap& bm = slot->bitmap;
    GlyphImage img;
    img.left = slot->bitmap_left;
    img.top = slot->bitmap_top;
    img.width = bm.width;
    img.height = bm.rows;
    const std::size_t n = std::size_t(bm.width) * bm.rows;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      img.kind = GlyphImage::Kind::mask;
      img.data.resize(n);
      for (unsigned y = 0; y < bm.rows; ++y)
        std::memcpy(&img.data[std::size_t(y) * bm.width], bm.buffer + std::ptrdiff_t(y) * bm.pitch, bm.width);
    } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      img.kind = GlyphImage::Kind::mask;
      img.data.resize(n);
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x)
          img.data[std::size_t(y) * bm.width + x] =
              (bm.buffer[std::ptrdiff_t(y) * bm.pitch + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    } else if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
      platform::fontdb::RgbaImage rgba = platform::fontdb::color_bitmap(ft, *bitmap_scale);
      img.kind = GlyphImage::Kind::color;
      img.left = rgba.left;
      img.top = rgba.top;
      img.width = rgba.width;
      img.height = rgba.height;
      img.data = std::move(rgba.data);
    } else {
      return std::nullopt;
    }
    return img;
  }
};

FontSystem::FontSystem(std::shared_ptr<const Database> database) : impl_(std::make_unique<Impl>()) {
  impl_->db = database ? std::move(database) : std::make_shared<const Database>();
  if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
}

FontSystem::~FontSystem() = default;

const Database& FontSystem::database() const { return *impl_->db; }

std::optional<FaceId> FontSystem::query(std::string_view family, std::uint16_t weight, bool italic) const {
  if (!impl_->db->has_family(family)) return std::nullopt;
  Query q;
  q.families = {std::string(family)};
  q.weight = weight;
  q.style = italic ? Style::Italic : Style::Normal;
  return impl_->db->query(q);
}

std::optional<FaceId> FontSystem::run_face(std::string_view family, std::uint16_t weight, bool italic) const {
  auto key = std::make_tuple(std::string(family), weight, italic);
  if (auto it = impl_->run_faces.find(key); it != impl_->run_faces.end()) return it->second;
  const std::optional<FaceId> id = find_run_face(family, weight, italic);
  impl_->run_faces.emplace(std::move(key), id);
  return id;
}

std::optional<FaceId> FontSystem::find_run_face(std::string_view family, std::uint16_t weight, bool italic) const {
  std::optional<FaceId> id = query(family, weight, italic);
  if (!id) id = query("sans-serif", weight, italic);
  if (!id) {
    Query q;
    q.families = {"sans-serif"};
    id = impl_->db->query(q);
  }
  // Without the generic face, a common sans face of the run's weight and slant; an
  // arbitrary first face of the database could be a bold or a symbol face.
  for (const char* f : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Noto Sans CJK SC"}) {
    if (id) break;
    id = query(f, weight, italic);
  }
  if (id) return id;
  int best_cost = 0;
  for (const FaceInfo& f : impl_->db->faces()) {
    const int cost = std::abs(int(f.weight) - int(weight)) + ((f.style != Style::Normal) != italic ? 1000 : 0);
    if (!id || cost < best_cost) id = f.id, best_cost = cost;
  }
  return id;
}

std::optional<FaceMetrics> FontSystem::metrics(FaceId face) {
  engine::LoadedFace* f = impl_->load(face);
  if (!f) return std::nullopt;
  return f->metrics;
}

std::optional<FaceId> FontSystem::face_for(FaceId preferred, char32_t cp) {
  // Emoji shown as emoji by default take a colour face before a text face's
  // monochrome glyph, as browsers do.
  if (base::isEmoji(cp) && u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EMOJI_PRESENTATION)) {
    if (auto f = impl_->find_fallback(preferred, cp)) return f;
  }
  if (impl_->has_glyph(preferred, cp)) return preferred;
  return impl_->find_fallback(preferred, cp);
}

const GlyphImage* FontSystem::glyph_image(FaceId face, std::uint32_t glyph, std::uint16_t weight, float pixel_size,
                                          std::uint8_t x_bin, std::uint32_t flags) {
  std::uint32_t bits;
  std::memcpy(&bits, &pixel_size, sizeof bits);
  const GlyphKey key{face, glyph, weight, bits, x_bin, flags};
  auto it = impl_->glyphs.find(key);
  if (it == impl_->glyphs.end()) {
    std::optional<SharedGlyphKey> shared_key;
    std::shared_ptr<const GlyphImage> image;
    engine::LoadedFace* f = impl_->shared ? impl_->load(face) : nullptr;
    if (f && f->bytes) {
      shared_key = SharedGlyphKey{f->bytes.get(), long(f->ft->face_index), key};
      image = impl_->shared->find(*shared_key);
    }
    if (!image) {
      // What cannot be rasterised stays this system's: its warning is said where it failed.
      auto made = impl_->rasterise(key, pixel_size);
      if (made && made->data.size() > kMaxCachedGlyphBytes) {
        impl_->oversized = std::move(made);
        return &*impl_->oversized;
      }
      if (made) {
        image = std::make_shared<const GlyphImage>(std::move(*made));
        if (shared_key) impl_->shared->put(*shared_key, f->bytes, image);
      }
    }
    it = impl_->glyphs.emplace(key, std::move(image)).first;
  }
  return it->second.get();
}

std::size_t FontSystem::cached_glyphs() const { return impl_->glyphs.size(); }

void FontSystem::share_glyphs(std::shared_ptr<SharedGlyphs> shared) { impl_->shared = std::move(shared); }

namespace engine {
LoadedFace* loaded_face(FontSystem& fonts, FaceId face) { return fonts.impl().load(face); }
}  // namespace engine

}  // namespace pptd::render
