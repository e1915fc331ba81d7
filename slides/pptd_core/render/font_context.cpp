#include <algorithm>
#include <cstdlib>

#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/text_engine.hpp"
#include "pptd_core/render/warnings.hpp"
#include "platform/locale.hpp"

namespace pptd::render {
namespace fdb = platform::fontdb;

namespace {

constexpr std::string_view kTargetFonts = "pptd_core::fonts";

void add_families(FontContext& fonts, const fdb::FaceInfo& face) {
  for (const auto& name : face.families) fonts.loaded_families[lowercase_font_name(name)] = name;
}

bool contains_any(std::string_view name, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (name.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool is_cjk_serif_name(std::string_view lower) { return contains_any(lower, {"宋", "song", "ming", "明朝", "mincho"}); }

// "Source Code Pro", "Fira Code" and "SF Mono" are monospaced; "Arial Unicode MS",
// "Lucida Sans Unicode" and "Monotype Corsiva" only share letters with them.
bool is_monospace_name(std::string_view lower) {
  if (contains_any(lower, {"courier", "consolas", "menlo", "monaco", "typewriter", "console"})) return true;
  for (size_t at = lower.find("mono"); at != std::string_view::npos; at = lower.find("mono", at + 1))
    if (lower.substr(at, 8) != "monotype") return true;
  for (size_t at = lower.find("code"); at != std::string_view::npos; at = lower.find("code", at + 1))
    if (at < 3 || lower.substr(at - 3, 3) != "uni") return true;
  return false;
}

}  // namespace

std::optional<fdb::Generic> generic_class_of(std::string_view lower) {
  if (is_monospace_name(lower)) return fdb::Generic::Monospace;
  if (contains_any(lower, {"sans"})) return std::nullopt;
  if (lower == "serif" || is_cjk_serif_name(lower) ||
      contains_any(lower, {"serif", "times", "georgia", "garamond", "cambria", "palatino", "baskerville", "antiqua",
                           "bodoni", "didot", "century", "minion", "tinos", "gelasio"}))
    return fdb::Generic::Serif;
  return std::nullopt;
}

bool FontContext::is_loaded(std::string_view family) const {
  return loaded_families.count(lowercase_font_name(family)) != 0;
}

std::string font_locale(const std::function<const char*(const char*)>& getenv) {
  const std::vector<std::string> languages = platform::preferred_languages(getenv);
  if (!languages.empty()) return languages.front();
  log_warn(kTargetRender, "failed to get system locale, falling back to en-US");
  return "en-US";
}

FontContext build_font_context(const std::optional<std::string>& font_dir_option) {
  fdb::Database system_fonts;
  system_fonts.load_system_fonts();
  return build_font_context(font_dir_option, std::move(system_fonts));
}

FontContext build_font_context(const std::optional<std::string>& font_dir_option, fdb::Database system_fonts) {
  FontContext fonts;
  fonts.locale = font_locale([](const char* name) { return std::getenv(name); });
  fonts.database = std::move(system_fonts);
  fonts.database.set_generic(fdb::Generic::Serif, "DejaVu Serif");
  fonts.database.set_generic(fdb::Generic::SansSerif, "Open Sans");
  fonts.database.set_generic(fdb::Generic::Monospace, "Noto Sans Mono");
  fonts.database.set_generic(fdb::Generic::Cursive, "Comic Sans MS");
  fonts.database.set_generic(fdb::Generic::Fantasy, "Papyrus");
  auto dir = resolve_font_dir(font_dir_option, [](const std::string& m) { log_warn(kTargetFonts, m); });
  if (dir) {
    const fdb::LoadReport report = fonts.database.load_folder(*dir);
    for (const auto& [file, why] : report.failures) {
      log_warn(kTargetFonts, "failed to load font file " + file.string() + ": " + why);
    }
    fonts.database.set_generic(fdb::Generic::SansSerif, "MiSans");
  }
  for (const auto& face : fonts.database.faces()) add_families(fonts, face);
  for (const auto& entry : font_registry_entries()) {
    auto put = [&](const std::string& name) { fonts.registry_aliases[lowercase_font_name(name)] = entry.family; };
    put(entry.value);
    put(entry.embed);
    put(entry.family);
    for (const auto& alias : entry.aliasList) put(alias);
  }
  return fonts;
}

base::Result<void> register_font_file(FontContext& fonts, std::string_view requested, const std::filesystem::path& path) {
  const std::size_t before = fonts.database.size();
  auto added = fonts.database.load_file(path);
  if (!added) {
    // A file that reads but holds no face is a face problem, not a read problem.
    if (added.errorCode() != 0) return base::fail("failed to load font " + path.string() + ": " + added.error());
  }
  if (fonts.database.size() == before) {
    return base::fail("font " + path.string() + " contains no usable face (family=" + std::string(requested) + ")");
  }
  for (std::size_t i = before; i < fonts.database.size(); ++i) add_families(fonts, fonts.database.faces()[i]);
  const auto& first = fonts.database.faces()[before];
  fonts.registry_aliases[lowercase_font_name(requested)] = first.families.front();
  return {};
}

void register_custom_font(FontContext& fonts, std::string_view family, const std::filesystem::path& path) {
  auto r = register_font_file(fonts, family, path);
  if (!r) log_warn(kTargetRender, "failed to register customFont " + std::string(family) + ", falling back: " + r.error());
}

std::string resolve_font_family(const FontContext& fonts, std::string_view requested) {
  const std::string key = lowercase_font_name(requested);
  if (auto it = fonts.loaded_families.find(key); it != fonts.loaded_families.end()) return it->second;
  if (const FontSubstitution* row = find_font_substitution(requested)) {
    std::string target(row->target);
    if (const FontRegistryEntry* e = find_registry_font(row->target)) target = e->family;
    if (auto it = fonts.loaded_families.find(lowercase_font_name(target)); it != fonts.loaded_families.end())
      return it->second;
    for (std::string_view twin : row->twins) {
      if (auto it = fonts.loaded_families.find(lowercase_font_name(twin)); it != fonts.loaded_families.end())
        return it->second;
    }
  }
  if (auto it = fonts.registry_aliases.find(key); it != fonts.registry_aliases.end() && fonts.is_loaded(it->second))
    return it->second;
  // A serif or monospaced family that is not here (say its download failed) keeps its
  // class: an installed face of the same kind reads far closer than a sans.
  if (const auto generic = generic_class_of(key)) {
    std::vector<std::string> candidates;
    if (*generic == fdb::Generic::Serif && is_cjk_serif_name(key)) {
      for (const char* f : {"Noto Serif CJK SC", "Source Han Serif SC", "Noto Serif SC"}) candidates.emplace_back(f);
    }
    candidates.push_back(fonts.database.generic(*generic));
    const auto more = *generic == fdb::Generic::Serif
                          ? std::vector<std::string>{"DejaVu Serif", "Noto Serif", "Liberation Serif", "Noto Serif CJK SC"}
                          : std::vector<std::string>{"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono",
                                                     "Noto Sans Mono CJK SC"};
    candidates.insert(candidates.end(), more.begin(), more.end());
    for (const std::string& f : candidates) {
      if (auto it = fonts.loaded_families.find(lowercase_font_name(f)); it != fonts.loaded_families.end())
        return it->second;
    }
  }
  for (const char* fallback : {"PingFang SC", "Noto Sans SC", "MiSans"}) {
    if (fonts.is_loaded(fallback)) return fonts.loaded_families.find(lowercase_font_name(fallback))->second;
  }
  return "MiSans";
}

const std::string& resolve_font_family_cached(RenderContext& ctx, std::string_view requested) {
  if (auto it = ctx.family_names.find(requested); it != ctx.family_names.end()) return it->second;
  return ctx.family_names.emplace(std::string(requested), resolve_font_family(ctx.fonts, requested)).first->second;
}

RenderContext make_render_context(const YamlValue* theme, const std::filesystem::path& package_dir, FontContext fonts,
                                  float scale) {
  RenderContext ctx;
  ctx.font_snapshot = std::make_shared<const fdb::Database>(fonts.database);
  ctx.fonts = std::move(fonts);
  ctx.package_dir = package_dir;
  if (auto dir = PackageDir::open(package_dir.string())) ctx.package = std::make_shared<const PackageDir>(std::move(*dir));
  ctx.fetch = fetch_once_per_url(fetch_remote_image);
  ctx.images = make_shared_images(kSharedImageBudget);
  ctx.glyphs = make_shared_glyphs();
  ctx.theme = theme;
  ctx.scale = scale;
  return ctx;
}

RenderContext thread_copy(const RenderContext& context) {
  RenderContext copy = context;
  copy.font_snapshot = std::make_shared<const fdb::Database>(copy.fonts.database);
  copy.image_cache.clear();
  copy.text_fonts.reset();
  copy.chart_fonts.reset();
  return copy;
}

}  // namespace pptd::render
