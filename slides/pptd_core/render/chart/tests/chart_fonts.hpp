#pragma once
// The run the chart goldens draw with: Debian's DejaVu Sans (regular and bold) loaded
// by file, so the pictures do not depend on the system's font list.

#include "pptd_core/render/render_context.hpp"

namespace pptd::render::testing {

inline RenderContext golden_context(float scale) {
  FontContext fonts;
  for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
    (void)fonts.database.load_file(f);
  }
  fonts.loaded_families["dejavu sans"] = "DejaVu Sans";
  return make_render_context(nullptr, ".", std::move(fonts), scale);
}

}  // namespace pptd::render::testing
