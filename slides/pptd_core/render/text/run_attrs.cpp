#include "pptd_core/render/text/run_attrs.hpp"

#include <unicode/uchar.h>

#include <cmath>
#include <cstdio>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/colors.hpp"
#include "pptd_core/render/text/line_breaking.hpp"

namespace pptd::render {

using platform::fontdb::Style;

FontSystem& text_font_system(RenderContext& context) {
  if (!context.text_fonts || context.text_fonts->database().size() != context.fonts.database.size()) {
    context.text_fonts =
        std::make_shared<FontSystem>(std::make_shared<const platform::fontdb::Database>(context.fonts.database));
    if (context.glyphs) context.text_fonts->share_glyphs(context.glyphs);
  }
  return *context.text_fonts;
}

float LineHeightRule::at(double size) const {
  if (css_px) return *css_px;
  if (css_multiplier) return float(size * *css_multiplier);
  if (element_px) return float(*element_px);
  return float(size * factor);
}

bool is_cjk_code_point(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x2FA1F);
}

namespace {

bool loaded(const RenderContext& context, std::string_view family) {
  return context.fonts.loaded_families.count(lowercase_font_name(family)) > 0;
}

bool face_has_family(const platform::fontdb::FaceInfo& face, std::string_view family) {
  for (const std::string& f : face.families)
    if (f == family) return true;
  return false;
}

}  // namespace

bool substitution_wants_bold(const RenderContext& context, std::string_view requested) {
  if (loaded(context, requested)) return false;
  const FontSubstitution* row = find_font_substitution(requested);
  if (!row || !row->bold) return false;
  std::string target(row->target);
  if (const FontRegistryEntry* e = find_registry_font(row->target)) target = e->family;
  return loaded(context, target);
}

std::uint16_t family_default_weight(const platform::fontdb::Database& faces, std::string_view family) {
  std::optional<std::uint16_t> best;
  for (const auto& face : faces.faces()) {
    if (face.style != Style::Normal || !face_has_family(face, family)) continue;
    if (!best || std::abs(int(face.weight) - 400) < std::abs(int(*best) - 400)) best = face.weight;
  }
  return best.value_or(400);
}

std::pair<std::string, std::optional<std::string>> split_family_list(std::string_view text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    std::string item = base::trimWhiteSpace(text.substr(pos, comma - pos));
    if (!item.empty()) items.push_back(std::move(item));
    pos = comma + 1;
  }
  if (items.empty()) return {"MiSans", std::nullopt};
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i] != items[0]) return {items[0], items[i]};
  return {items[0], std::nullopt};
}

std::string primary_font_family(const YamlValue* value) {
  if (!value) return "MiSans";
  const YamlValue& v = value->untagged();
  if (v.is_string()) return split_family_list(v.as_string()).first;
  if (v.is_mapping()) {
    if (const std::string* latin = yaml_get_str(v, "latin")) return *latin;
    if (const std::string* ea = yaml_get_str(v, "ea")) return *ea;
  }
  return "MiSans";
}

std::optional<std::string> east_asian_font_family(const YamlValue* value) {
  if (!value) return std::nullopt;
  const YamlValue& v = value->untagged();
  if (v.is_string()) return split_family_list(v.as_string()).second;
  if (v.is_mapping()) {
    if (const std::string* ea = yaml_get_str(v, "ea")) return *ea;
  }
  return std::nullopt;
}

std::vector<ScriptRun> split_cjk_runs(std::string_view text) {
  std::vector<ScriptRun> runs;
  const std::vector<char32_t> cps = base::decodeUtf8(text);
  for (char32_t c : cps) {
    const bool cjk = is_cjk_code_point(c);
    if (runs.empty() || runs.back().cjk != cjk) runs.push_back({"", cjk});
    base::appendUtf8(runs.back().text, c);
  }
  return runs;
}

std::string run_attrs_debug_line(std::string_view family, std::uint16_t weight, bool bold, bool has_bold,
                                 std::optional<bool> italic) {
  const std::string it = italic ? std::string("Some(") + (*italic ? "true" : "false") + ")" : "None";
  return "run_attrs: family=" + std::string(family) + " resolved_weight=" + std::to_string(weight) +
         " bold=" + (bold ? "true" : "false") + " has_bold=" + (has_bold ? "true" : "false") + " italic=" + it +
         "\n";
}

namespace {

// Looked up once per family: scanning every face for every run was a fifth of laying
// out a table's cells.
const RenderContext::RunFamilyFacts& run_family_facts(RenderContext& context, std::string_view family) {
  const auto& db = context.fonts.database;
  const std::pair<std::size_t, std::size_t> fonts{db.size(), context.fonts.loaded_families.size()};
  if (context.run_family_fonts != fonts) {
    context.run_family_facts.clear();
    context.run_family_fonts = fonts;
  }
  if (auto it = context.run_family_facts.find(family); it != context.run_family_facts.end()) return it->second;
  RenderContext::RunFamilyFacts facts;
  facts.substitution_bold = substitution_wants_bold(context, family);
  const std::string& resolved = resolve_font_family_cached(context, family);
  // Weight and slant are chosen on the family that is drawn: the resolved family, or the
  // face the engine falls back to when that family is not here.
  std::string drawn = resolved;
  if (!db.has_family(resolved)) {
    FontSystem& fonts = text_font_system(context);
    if (auto face = fonts.run_face(resolved, 400, false))
      if (const auto* info = fonts.database().face(*face); info && !info->families.empty()) drawn = info->families.front();
  }
  facts.default_weight = family_default_weight(db, drawn);
  for (const auto& face : db.faces()) {
    if (!face_has_family(face, drawn)) continue;
    if (face.weight >= 650) facts.has_bold = true;
    if (face.style != Style::Normal) facts.has_italic = true;
  }
  return context.run_family_facts.emplace(std::string(family), facts).first->second;
}

}  // namespace

RunAttrs make_run_attrs(RenderContext& context, const RunStyle& style, const LineHeightRule& rule,
                        std::string_view family) {
  RunAttrs a;
  const RenderContext::RunFamilyFacts& facts = run_family_facts(context, family);
  const bool bold = style.bold || facts.substitution_bold;
  const std::string& resolved = resolve_font_family_cached(context, family);
  const bool has_bold = facts.has_bold, has_italic = facts.has_italic;
  const std::uint16_t default_weight = facts.default_weight;
  a.family = resolved;
  a.weight = bold && has_bold ? 700 : default_weight;
  if (env_switch_set("PPTD_TEXT_DEBUG")) {
    const std::string line = run_attrs_debug_line(resolved, a.weight, bold, has_bold, style.italic);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  a.italic = style.italic.value_or(false) && has_italic;
  a.wants_bold = bold;
  a.wants_italic = style.italic.value_or(false);
  a.underline = style.underline;
  a.strike = style.strike;
  const bool shifted = style.vertical_shift != VerticalShift::none;
  if (style.vertical_shift == VerticalShift::superscript) a.metadata |= kMetaSuperscript;
  if (style.vertical_shift == VerticalShift::subscript) a.metadata |= kMetaSubscript;
  if (bold && !has_bold) a.metadata |= kMetaSyntheticBold;
  if (style.italic.value_or(false) && !a.italic) a.metadata |= kMetaSyntheticItalic;
  if (style.color) {
    if (auto c = parse_color(*style.color, context.theme)) {
      auto byte = [](float v) { return std::min<std::uint32_t>(255, std::uint32_t(std::lround(v * 255))); };
      a.color = byte(c->a) << 24 | byte(c->r) << 16 | byte(c->g) << 8 | byte(c->b);
    }
  }
  const double s = style.font_size;
  a.font_size = float(shifted ? 0.75 * s : s);
  a.line_height = shifted ? 0.0f : rule.at(s);
  if (style.letter_spacing && s != 0) a.letter_spacing = float(*style.letter_spacing / s);
  return a;
}

}  // namespace pptd::render
