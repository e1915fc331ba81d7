#pragma once
// Inside the text engine only: the FreeType and HarfBuzz objects of a face.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <string_view>

#include "pptd_core/render/text/text_engine.hpp"

namespace pptd::render::engine {

struct LoadedFace {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  platform::fontdb::FontBytes bytes;
  FaceMetrics metrics;
  bool scalable = true;
  ~LoadedFace();
};

// The opened face, none when its bytes do not open.
LoadedFace* loaded_face(FontSystem& fonts, FaceId face);

// One code point decoded at `pos`; advances `pos`. Invalid bytes give U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Code points that take the face of their neighbours (marks, joiners,
// variation selectors, bidi controls).
bool follows_neighbour_face(char32_t cp);

}  // namespace pptd::render::engine
