#include "morvel-unicode-font/system_fonts.hpp"

#include <algorithm>
#include <cctype>

#include "platform/locale.hpp"

namespace morvel {

namespace {
using Group = std::vector<std::string_view>;
const Group kLatin = {"Noto Sans", "Segoe UI", "Arial", "SF Pro Text", "Helvetica Neue", "DejaVu Sans",
                      "Liberation Sans", "Roboto"};
const Group kKorean = {"Noto Sans KR", "Noto Sans CJK KR", "Malgun Gothic", "Apple SD Gothic Neo", "NanumGothic"};
const Group kSimplified = {"Noto Sans SC", "Noto Sans CJK SC", "Microsoft YaHei", "PingFang SC", "SimHei", "SimSun"};
const Group kTraditional = {"Noto Sans TC", "Noto Sans CJK TC", "Microsoft JhengHei", "PingFang TC"};
const Group kJapanese = {"Noto Sans JP", "Noto Sans CJK JP", "Yu Gothic", "Hiragino Sans", "Meiryo"};
const Group kGeneral = {"Noto Sans", "DejaVu Sans", "Segoe UI", "Arial", "Tahoma", "Times New Roman"};

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

std::string_view script_class_name(ScriptClass c) {
  switch (c) {
    case ScriptClass::Korean: return "Korean";
    case ScriptClass::Japanese: return "Japanese";
    case ScriptClass::SimplifiedChinese: return "SimplifiedChinese";
    case ScriptClass::TraditionalChinese: return "TraditionalChinese";
    case ScriptClass::Cyrillic: return "Cyrillic";
    case ScriptClass::Latin: return "Latin";
    case ScriptClass::Unknown: break;
  }
  return "Unknown";
}

ScriptClass classify_locale(std::string_view locale) {
  std::string t(trim(locale));
  for (auto& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
  }
  if (auto dot = t.find('.'); dot != std::string::npos) t.resize(dot);
  auto has = [&](std::string_view s) { return t.find(s) != std::string::npos; };
  if (has("-cyrl")) return ScriptClass::Cyrillic;
  if (has("-latn")) return ScriptClass::Latin;
  if (t.size() <= 1) return ScriptClass::Unknown;
  const std::string_view two = std::string_view(t).substr(0, 2);
  if (two == "ko") return ScriptClass::Korean;
  if (two == "ja") return ScriptClass::Japanese;
  if (two == "zh")
    return has("hant") || has("-tw") || has("-hk") || has("-mo") ? ScriptClass::TraditionalChinese
                                                                  : ScriptClass::SimplifiedChinese;
  for (std::string_view c : {"ru", "uk", "be", "bg", "mk", "sr", "kk", "ky", "tg", "mn"})
    if (two == c) return ScriptClass::Cyrillic;
  if (two == "en" || two == "fr" || two == "de") return ScriptClass::Latin;
  return ScriptClass::Unknown;
}

std::vector<std::string_view> locale_family_order(ScriptClass c) {
  std::vector<const Group*> groups;
  switch (c) {
    case ScriptClass::Korean: groups = {&kKorean, &kJapanese, &kSimplified, &kTraditional, &kLatin}; break;
    case ScriptClass::Japanese: groups = {&kJapanese, &kKorean, &kSimplified, &kTraditional, &kLatin}; break;
    case ScriptClass::SimplifiedChinese: groups = {&kSimplified, &kTraditional, &kKorean, &kJapanese, &kLatin}; break;
    case ScriptClass::TraditionalChinese: groups = {&kTraditional, &kSimplified, &kKorean, &kJapanese, &kLatin}; break;
    case ScriptClass::Cyrillic: groups = {&kGeneral, &kLatin, &kKorean, &kSimplified, &kTraditional, &kJapanese}; break;
    default: groups = {&kLatin, &kGeneral, &kKorean, &kSimplified, &kTraditional, &kJapanese}; break;
  }
  std::vector<std::string_view> out;
  for (const Group* g : groups)
    for (std::string_view family : *g)
      if (std::find(out.begin(), out.end(), family) == out.end()) out.push_back(family);
  return out;
}

const platform::fontdb::Database& shared_font_database() {
  static const platform::fontdb::Database db = [] {
    platform::fontdb::Database d;
    d.load_system_fonts();
    return d;
  }();
  return db;
}

std::pair<ScriptClass, std::vector<SystemFontCandidate>> locale_fallback_fonts(std::string_view locale) {
  const ScriptClass cls = classify_locale(locale);
  const auto& db = shared_font_database();
  std::vector<SystemFontCandidate> out;
  for (std::string_view family : locale_family_order(cls)) {
    platform::fontdb::Query q;
    q.families = {std::string(family)};
    const auto id = db.query(q);
    if (!id) continue;
    const auto* face = db.face(*id);
    if (!face) continue;
    SystemFontCandidate c{std::string(family), face->path.string(), nullptr, face->index};
    if (c.path.empty()) {
      auto source = db.face_source(*id);
      if (!source.ok() || !source->data) continue;
      c.bytes = source->data;
    }
    out.push_back(std::move(c));
  }
  return {cls, std::move(out)};
}

std::pair<ScriptClass, std::vector<SystemFontCandidate>> system_fallback_fonts() {
  std::string locale = platform::preferred_language().value_or("");
  if (trim(locale).empty()) locale = "en-US";
  return locale_fallback_fonts(locale);
}

}  // namespace morvel
