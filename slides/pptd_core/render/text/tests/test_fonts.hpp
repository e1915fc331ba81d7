#pragma once
// Fonts of the text tests: Debian's DejaVu Sans, Noto Sans CJK and Noto Color
// Emoji, loaded by file so the tests do not depend on the system's font list.

#include <filesystem>
#include <memory>

#include "platform/fontdb/font_database.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/text_engine.hpp"

namespace pptd::render::testing {

inline const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

inline std::shared_ptr<platform::fontdb::Database> test_database(bool with_fallbacks = true) {
  auto db = std::make_shared<platform::fontdb::Database>();
  for (const char* f : {kDejaVu, kDejaVuBold}) (void)db->load_file(f);
  if (with_fallbacks) {
    for (const char* f : {kNotoCjk, kEmoji}) {
      if (std::filesystem::exists(f)) (void)db->load_file(f);
    }
  }
  return db;
}

inline std::unique_ptr<FontSystem> test_fonts(bool with_fallbacks = true) {
  return std::make_unique<FontSystem>(test_database(with_fallbacks));
}

// Every family of the run's database listed as loaded, under its lower-cased name.
inline void list_loaded_families(FontContext& fonts) {
  for (const auto& face : fonts.database.faces())
    for (const std::string& f : face.families) fonts.loaded_families.emplace(lowercase_font_name(f), f);
}

// The test fonts as a run's fonts, with "MiSans" (the default family) standing for DejaVu Sans.
inline FontContext test_font_context() {
  FontContext fonts;
  fonts.database = *test_database();
  list_loaded_families(fonts);
  fonts.loaded_families["misans"] = "DejaVu Sans";
  return fonts;
}

}  // namespace pptd::render::testing
