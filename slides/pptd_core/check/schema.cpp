#include "pptd_core/check/schema.hpp"

#include <algorithm>

namespace pptd::schema {
namespace {

constexpr std::string_view manifest[] = {"version", "title", "customFonts", "theme",
                                         "size", "pages", "pptdFileName"};
constexpr std::string_view page[] = {"pageId", "pageType", "background", "notes",
                                     "elements", "animations", "pagePath"};
constexpr std::string_view theme[] = {"colors", "textStyles", "tableStyles"};

#define PPTD_BASE_KEYS "elementId", "elementType", "bounds", "rotation", "opacity", "flip", "shadow"
constexpr std::string_view base[] = {PPTD_BASE_KEYS};
constexpr std::string_view text[] = {PPTD_BASE_KEYS, "content"};
constexpr std::string_view shape[] = {PPTD_BASE_KEYS, "shapeName", "adjustments", "viewBox",
                                      "path", "arrow", "fill", "border"};
constexpr std::string_view image[] = {PPTD_BASE_KEYS, "src", "cropShape", "fit", "crop", "border",
                                      "recolor"};
constexpr std::string_view icon[] = {PPTD_BASE_KEYS, "iconName", "fill", "border"};
constexpr std::string_view line[] = {PPTD_BASE_KEYS, "viewBox", "points", "curve", "arrow", "border"};
constexpr std::string_view table[] = {PPTD_BASE_KEYS, "columnWidths", "rowHeights", "rows", "style",
                                      "fill"};
constexpr std::string_view chart[] = {PPTD_BASE_KEYS, "data", "series", "seriesDefaults", "xAxis",
                                      "yAxis", "barWidth", "barGap", "categoryGap", "spokeAxis",
                                      "title", "legend", "dataLabels", "fontFamily", "fill", "border"};
#undef PPTD_BASE_KEYS

constexpr std::string_view text_style[] = {
    "text", "color", "fontSize", "bold", "italic", "fontFamily", "lineHeight", "lineHeightPx",
    "letterSpacing", "marginTop", "backgroundColor", "align", "style", "wrap", "textDirection",
    "gradient", "shadow",
    // Text flowed into columns, and the space between them.
    "columns", "columnGap"};
constexpr std::string_view fill[] = {"type", "color", "gradientType", "stops", "angle",
                                     "src", "fit", "crop", "opacity",
                                     // A pattern's name and its ground; a picture's recolourings.
                                     "pattern", "backgroundColor", "recolor"};
constexpr std::string_view patterns[] = {
    "pct5", "pct10", "pct20", "pct25", "pct30", "pct40", "pct50", "pct60", "pct70", "pct75", "pct80",
    "pct90", "horz", "vert", "ltHorz", "ltVert", "dkHorz", "dkVert", "narHorz", "narVert",
    "dashHorz", "dashVert", "cross", "dnDiag", "upDiag", "ltDnDiag", "ltUpDiag", "dkDnDiag",
    "dkUpDiag", "wdDnDiag", "wdUpDiag", "dashDnDiag", "dashUpDiag", "diagCross", "smCheck",
    "lgCheck", "smGrid", "lgGrid", "dotGrid", "smConfetti", "lgConfetti", "horzBrick", "diagBrick",
    "solidDmnd", "openDmnd", "dotDmnd", "plaid", "sphere", "weave", "divot", "shingle", "wave",
    "trellis", "zigZag"};
constexpr std::string_view recolorings[] = {"colorChange", "duotone", "grayscale", "biLevel",
                                            "luminance"};
constexpr std::string_view border[] = {"style", "width", "color"};
constexpr std::string_view animation[] = {"elementId", "effect", "trigger", "direction",
                                          "durationMs", "delayMs", "easing", "repeat",
                                          "path", "color", "amount"};
constexpr std::string_view triggers[] = {"onClick", "withPrevious", "afterPrevious"};
constexpr std::string_view directions[] = {"up", "down", "left", "right"};
constexpr std::string_view easings[] = {"linear", "ease-in", "ease-out", "ease-in-out"};
constexpr std::string_view page_types[] = {"cover", "chapter", "content", "final",
                                           "table_of_contents"};
constexpr std::string_view element_types[] = {"text", "shape", "image", "icon",
                                              "line", "table", "chart"};
constexpr std::string_view effects[] = {
    "appear", "disappear", "fade-in", "fade-out", "fly-in", "fly-out", "float-in", "float-out",
    "zoom-in", "zoom-out", "wipe-in", "wipe-out", "peek-in", "rise-in", "spin", "pulse",
    "teeter", "grow-shrink", "fill-color", "color-pulse", "motion-path", "transparency"};
constexpr std::string_view builtin_theme_names[] = {
    "$dk1", "$lt1", "$dk2", "$lt2", "$hlink", "$folHlink",
    "$accent1", "$accent2", "$accent3", "$accent4", "$accent5", "$accent6"};
constexpr std::string_view arrowheads[] = {"arrow", "oval", "stealth", "diamond"};
constexpr std::string_view border_styles[] = {"solid", "dash", "dot"};

}  // namespace

const Table kManifestKeys = manifest;
const Table kPageKeys = page;
const Table kThemeKeys = theme;
const Table kBaseElementKeys = base;
const Table kTextStyleKeys = text_style;
const Table kFillKeys = fill;
const Table kBorderKeys = border;
const Table kPatterns = patterns;
const Table kRecolorings = recolorings;
const Table kAnimationKeys = animation;
const Table kTriggers = triggers;
const Table kDirections = directions;
const Table kEasings = easings;
const Table kPageTypes = page_types;
const Table kElementTypes = element_types;
const Table kEffects = effects;
const Table kBuiltinThemeNames = builtin_theme_names;
const Table kArrowheads = arrowheads;
const Table kBorderStyles = border_styles;

Table element_keys(std::string_view type) {
  if (type == "text") return text;
  if (type == "shape") return shape;
  if (type == "image") return image;
  if (type == "icon") return icon;
  if (type == "line") return line;
  if (type == "table") return table;
  if (type == "chart") return chart;
  return base;
}

bool contains(Table t, std::string_view value) {
  return std::find(t.begin(), t.end(), value) != t.end();
}

}  // namespace pptd::schema
