#include "platform/fontdb/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

namespace platform::fontdb::detail {

std::vector<std::filesystem::path> list_system_font_files() {
  std::vector<std::filesystem::path> out;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return out;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      FcChar8* format = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch) {
        const std::string f(reinterpret_cast<const char*>(format));
        if (f != "TrueType" && f != "CFF") continue;
      }
      std::filesystem::path p(reinterpret_cast<const char*>(file));
      std::string ext = p.extension().string();
      for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".woff" || ext == ".woff2") continue;
      out.push_back(std::move(p));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace platform::fontdb::detail
