#include "platform/fontdb/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

namespace platform::fontdb::detail {

std::vector<std::filesystem::path> list_system_font_files() {
  std::vector<std::filesystem::path> out;
  // The process's current configuration, read once and shared with whatever else asks
  // fontconfig later (the SVG renderer's text): reading it is most of the cost. Only its
  // system fonts are listed, as a configuration of our own would hold.
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return out;
  if (FcFontSet* set = FcConfigGetFonts(config, FcSetSystem)) {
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
  }
  FcConfigDestroy(config);  // our reference only
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace platform::fontdb::detail
