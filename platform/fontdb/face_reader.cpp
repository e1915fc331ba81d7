#include "platform/fontdb/face_reader.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "base/utf.hpp"

namespace platform::fontdb::detail {
namespace {

constexpr std::uint16_t kFamilyName = 1;
constexpr std::uint16_t kTypographicFamilyName = 16;

// Mac OS Roman, bytes 0x80..0xFF.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
    0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
    0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
    0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4,
    0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202,
    0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1,
    0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3,
    0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A,
    0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
    0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF,
    0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

struct LibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

bool is_us_english(const FT_SfntName& n) {
  return (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) ||
         (n.platform_id == TT_PLATFORM_MACINTOSH && n.language_id == TT_MAC_LANGID_ENGLISH);
}

std::vector<std::string> family_names(FT_Face face) {
  struct Entry {
    std::uint16_t name_id;
    bool english;
    std::string text;
  };
  std::vector<Entry> entries;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
    if (n.name_id != kFamilyName && n.name_id != kTypographicFamilyName) continue;
    std::string text = decode_name(n.platform_id, n.encoding_id, n.string, n.string_len);
    if (text.empty()) continue;
    entries.push_back({n.name_id, is_us_english(n), std::move(text)});
  }
  // Typographic names group the weights of a family, so they lead; US English first
  // within each kind, then the table's order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.name_id != b.name_id) return a.name_id == kTypographicFamilyName;
    return a.english && !b.english;
  });
  std::vector<std::string> out;
  for (auto& e : entries) {
    if (std::find(out.begin(), out.end(), e.text) == out.end()) out.push_back(std::move(e.text));
  }
  // Fonts without a usable name table (some old Type 1 or bitmap fonts) still carry
  // FreeType's own family name.
  if (out.empty() && face->family_name && *face->family_name) out.emplace_back(face->family_name);
  return out;
}

FaceInfo describe(FT_Face face, std::uint32_t index) {
  FaceInfo info;
  info.index = index;
  info.families = family_names(face);
  if (const char* ps = FT_Get_Postscript_Name(face)) info.post_script_name = ps;
  bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  bool oblique = false;
  info.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) info.weight = os2->usWeightClass;
    if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) info.stretch = static_cast<Stretch>(os2->usWidthClass);
    italic = italic || (os2->fsSelection & 0x0001) != 0;
    oblique = (os2->fsSelection & 0x0200) != 0;
  }
  info.style = oblique ? Style::Oblique : italic ? Style::Italic : Style::Normal;
  info.monospaced = FT_IS_FIXED_WIDTH(face) != 0;
  return info;
}

base::Result<std::vector<FaceInfo>> read_faces(const std::function<FT_Error(FT_Library, FT_Long, FT_Face*)>& open) {
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw) != 0) return base::fail("cannot start the font engine");
  Library lib(raw);
  FT_Face first_raw = nullptr;
  if (FT_Error err = open(lib.get(), 0, &first_raw); err != 0) {
    const char* text = FT_Error_String(err);
    return base::fail(text ? text : "not a font file");
  }
  Face first(first_raw);
  const FT_Long count = std::max<FT_Long>(first->num_faces, 1);
  std::vector<FaceInfo> out;
  out.push_back(describe(first.get(), 0));
  for (FT_Long i = 1; i < count; ++i) {
    FT_Face raw_face = nullptr;
    if (open(lib.get(), i, &raw_face) != 0) continue;
    Face f(raw_face);
    out.push_back(describe(f.get(), static_cast<std::uint32_t>(i)));
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const FaceInfo& f) { return f.families.empty(); }),
            out.end());
  if (out.empty()) return base::fail("no usable face");
  return out;
}

}  // namespace

std::string decode_name(std::uint16_t platform_id, std::uint16_t encoding_id, const std::uint8_t* bytes,
                        std::size_t length) {
  const bool utf16 = platform_id == TT_PLATFORM_APPLE_UNICODE ||
                     (platform_id == TT_PLATFORM_MICROSOFT &&
                      (encoding_id == TT_MS_ID_SYMBOL_CS || encoding_id == TT_MS_ID_UNICODE_CS ||
                       encoding_id == TT_MS_ID_UCS_4));
  std::u16string units;
  if (utf16) {
    for (std::size_t i = 0; i + 1 < length; i += 2) units.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
  } else if (platform_id == TT_PLATFORM_MACINTOSH && encoding_id == TT_MAC_ID_ROMAN) {
    for (std::size_t i = 0; i < length; ++i) units.push_back(bytes[i] < 0x80 ? bytes[i] : kMacRoman[bytes[i] - 0x80]);
  } else {
    return {};
  }
  while (!units.empty() && units.back() == 0) units.pop_back();
  return base::toUtf8(units);
}

base::Result<std::vector<FaceInfo>> read_file_faces(const std::filesystem::path& path) {
  // One mapping serves every face of a collection; opening each face by path would map
  // (and fault in) the file once per face. The failure is the system's word for an
  // unreadable file, told apart from one that is not a font.
  auto data = FontData::map_file(path);
  if (!data) return data.failure();
  const std::string p = path.string();
  auto found = read_memory_faces((*data)->bytes());
  // Opening by path can do more than reading bytes (resource forks); its word is final.
  if (found) return found;
  return read_faces([&](FT_Library lib, FT_Long i, FT_Face* face) { return FT_New_Face(lib, p.c_str(), i, face); });
}

base::Result<std::vector<FaceInfo>> read_memory_faces(std::span<const std::uint8_t> data) {
  return read_faces([&](FT_Library lib, FT_Long i, FT_Face* face) {
    return FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), i, face);
  });
}

}  // namespace platform::fontdb::detail
