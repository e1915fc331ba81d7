#pragma once
// Family resolution for text runs and the text-engine attributes of a span:
// weight and slant chosen from the faces the database holds, bold and italic
// synthesised when they are missing, sizes and line heights.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/render/text/rich_text.hpp"
#include "pptd_core/render/text/text_engine.hpp"
#include "pptd_core/render/text/text_group.hpp"

namespace pptd::render {

// The one text engine font system of a run, built from the run's fonts on
// first use (and again when fonts were registered since).
FontSystem& text_font_system(RenderContext& context);

struct ScriptRun {
  std::string text;
  bool cjk = false;
  bool operator==(const ScriptRun&) const = default;
};

// Line height of a span of size s: CSS px, else s × CSS multiplier, else the
// element's px line height, else s × its factor.
struct LineHeightRule {
  std::optional<float> css_px;
  std::optional<float> css_multiplier;
  std::optional<double> element_px;
  double factor = 1.2;
  float at(double size) const;
};

bool is_cjk_code_point(char32_t c);
bool substitution_wants_bold(const RenderContext& context, std::string_view requested);
std::uint16_t family_default_weight(const platform::fontdb::Database& faces, std::string_view family);
std::pair<std::string, std::optional<std::string>> split_family_list(std::string_view text);
std::string primary_font_family(const YamlValue* value);
// The East Asian family a `fontFamily` value names: a list's second family, a mapping's `ea`.
std::optional<std::string> east_asian_font_family(const YamlValue* value);
std::vector<ScriptRun> split_cjk_runs(std::string_view text);
RunAttrs make_run_attrs(RenderContext& context, const RunStyle& style, const LineHeightRule& rule,
                        std::string_view family);

// "run_attrs: ..." line of PPTD_TEXT_DEBUG.
std::string run_attrs_debug_line(std::string_view family, std::uint16_t weight, bool bold, bool has_bold,
                                 std::optional<bool> italic);

}  // namespace pptd::render
