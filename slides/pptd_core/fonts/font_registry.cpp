#include "pptd_core/fonts/font_registry.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "pptd_core/fonts/font_messages.hpp"
#include "pptd_core/fonts/font_registry_data.hpp"
#include "pptd_core/log/embedded_table.hpp"

namespace pptd {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kYaHei[] = {"Microsoft YaHei"sv, "MS YaHei"sv};
constexpr std::string_view kDengXian[] = {"DengXian"sv};
constexpr std::string_view kHeiTi[] = {"SimHei"sv, "Hei"sv};
constexpr std::string_view kSongTi[] = {"SimSun"sv, "中易宋体"sv};
constexpr std::string_view kStHeiti[] = {"STHeiti"sv, "Heiti SC"sv};
constexpr std::string_view kStSong[] = {"STSong"sv};
constexpr std::string_view kSourceHanSans[] = {"Source Han Sans"sv, "Source Han Sans SC"sv,
                                               "Noto Sans CJK SC"sv, "Noto Sans SC"sv};
constexpr std::string_view kFangSong[] = {"FangSong"sv, "仿宋体"sv, "仿宋_GB2312"sv};
constexpr std::string_view kKaiTi[] = {"KaiTi"sv, "楷体_GB2312"sv};
constexpr std::string_view kXiaoBiaoSong[] = {"方正小标宋"sv, "FZXiaoBiaoSong-B05S"sv};
constexpr std::string_view kTimes[] = {"Times"sv, "TNR"sv};
constexpr std::string_view kCourier[] = {"Courier"sv};
// The metric-compatible families fontconfig aliases these to.
constexpr std::string_view kSansTwins[] = {"Liberation Sans"sv, "Arimo"sv};
constexpr std::string_view kSerifTwins[] = {"Liberation Serif"sv, "Tinos"sv};
constexpr std::string_view kMonoTwins[] = {"Liberation Mono"sv, "Cousine"sv};

const FontSubstitution kSubstitutions[] = {
    {"微软雅黑", kYaHei, "MiSans", false},
    {"等线", kDengXian, "MiSans", false},
    {"黑体", kHeiTi, "Noto Sans SC", false},
    {"宋体", kSongTi, "思源宋体", false},
    {"华文黑体", kStHeiti, "MiSans", false},
    {"华文宋体", kStSong, "思源宋体", false},
    {"思源黑体", kSourceHanSans, "Noto Sans SC", false},
    {"仿宋", kFangSong, "LXGW Bright", false},
    {"楷体", kKaiTi, "LXGW Bright", false},
    {"方正小标宋简体", kXiaoBiaoSong, "思源宋体", true},
    {"Calibri", {}, "Carlito", false},
    {"Calibri Light", {}, "Carlito", false},
    {"Cambria", {}, "Caladea", false},
    {"Arial", {}, "Arimo", false, kSansTwins},
    {"Helvetica", {}, "Arimo", false, kSansTwins},
    {"Helvetica Neue", {}, "Arimo", false, kSansTwins},
    {"Times New Roman", kTimes, "Tinos", false, kSerifTwins},
    {"Courier New", kCourier, "Cousine", false, kMonoTwins},
    {"Georgia", {}, "Gelasio", false},
};

std::string required_string(const nlohmann::json& obj, const char* key) {
  return obj.at(key).get<std::string>();
}

std::vector<FontRegistryEntry> parse_registry() {
  try {
    auto doc = nlohmann::json::parse(kFontRegistryJson);
    std::vector<FontRegistryEntry> out;
    for (const auto& item : doc) {
      FontRegistryEntry e;
      e.value = required_string(item, "value");
      e.aliasList = item.at("aliasList").get<std::vector<std::string>>();
      e.embed = required_string(item, "embed");
      e.file = required_string(item, "file");
      e.ttf = required_string(item, "ttf");
      e.family = required_string(item, "family");
      out.push_back(std::move(e));
    }
    return out;
  } catch (const nlohmann::json::exception&) {
    stop_on_bad_table("font_registry.json", {});
  }
}

// An entry's names lower-cased once, so lookups only lower-case the request.
struct LoweredEntry {
  std::string value, embed, family;
  std::vector<std::string> aliases;
};

struct Registry {
  std::vector<FontRegistryEntry> entries;
  std::vector<LoweredEntry> lowered;
};

const Registry& registry() {
  static const Registry r = [] {
    Registry out;
    out.entries = parse_registry();
    for (const auto& e : out.entries) {
      LoweredEntry l{lowercase_font_name(e.value), lowercase_font_name(e.embed),
                     lowercase_font_name(e.family), {}};
      for (const auto& a : e.aliasList) l.aliases.push_back(lowercase_font_name(a));
      out.lowered.push_back(std::move(l));
    }
    return out;
  }();
  return r;
}

}  // namespace

std::string lowercase_font_name(std::string_view name) {
  auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

const std::vector<FontRegistryEntry>& load_font_registry() { return registry().entries; }

const FontRegistryEntry* find_registry_font(std::string_view name) {
  const auto& r = registry();
  const std::string key = lowercase_font_name(name);
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    const auto& l = r.lowered[i];
    if (l.value == key || l.embed == key || l.family == key) return &r.entries[i];
    for (const auto& a : l.aliases)
      if (a == key) return &r.entries[i];
  }
  return nullptr;
}

std::span<const FontSubstitution> font_substitutions() { return kSubstitutions; }

bool family_matches_entry(const FontSubstitution& row, std::string_view name) {
  const std::string key = lowercase_font_name(name);
  if (lowercase_font_name(row.name) == key) return true;
  for (auto a : row.aliases)
    if (lowercase_font_name(a) == key) return true;
  return false;
}

const FontSubstitution* find_font_substitution(std::string_view name) {
  // Every run of every table cell asks: the table's names are lowered once.
  static const std::vector<std::vector<std::string>> lowered = [] {
    std::vector<std::vector<std::string>> out;
    for (const auto& row : kSubstitutions) {
      std::vector<std::string> names{lowercase_font_name(row.name)};
      for (auto a : row.aliases) names.push_back(lowercase_font_name(a));
      out.push_back(std::move(names));
    }
    return out;
  }();
  const std::string key = lowercase_font_name(name);
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    for (const std::string& n : lowered[i])
      if (n == key) return &kSubstitutions[i];
  }
  return nullptr;
}

}  // namespace pptd
