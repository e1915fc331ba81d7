#include "pptd_core/convert/output_guard.hpp"

#include <cmath>

#include "pptd_core/check/page_checks.hpp"
#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {
namespace {

// The extent, in points, a page element without one is given: positive, as a
// page needs, and too thin to show where its writer meant nothing to show.
constexpr double kMinimumExtent = 0.1;

void add_names(const YamlValue* theme, std::string_view key, NameSet& names) {
  const YamlValue* m = theme ? theme->untagged().find(key) : nullptr;
  if (!m || !m->untagged().is_mapping()) return;
  for (const YamlPair& p : m->untagged().pairs())
    if (p.key.is_string()) names.insert(p.key.as_string());
}

// A width or height that is not positive becomes the smallest extent; the
// element keeps its place.
std::size_t mend_extents(YamlValue& page) {
  YamlValue* elements = page.untagged().find("elements");
  if (!elements || !elements->untagged().is_sequence()) return 0;
  std::size_t mended = 0;
  for (YamlValue& element : elements->untagged().items()) {
    YamlValue& e = element.untagged();
    YamlValue* bounds = e.is_mapping() ? e.find("bounds") : nullptr;
    if (!bounds || !bounds->untagged().is_sequence() || bounds->untagged().items().size() != 4) continue;
    auto& items = bounds->untagged().items();
    for (std::size_t k = 2; k < 4; ++k) {
      YamlValue& v = items[k].untagged();
      if (!v.is_number()) continue;
      double d = v.as_number().as_f64();
      if (!std::isfinite(d) || d > 0) continue;
      // Nothing shows of such an extent, so it is mended without a word.
      v = number_value(kMinimumExtent);
      ++mended;
    }
  }
  return mended;
}

}  // namespace

std::size_t guard_page_for_check(YamlValue& page, std::string_view page_path, const GuardContext& context) {
  std::size_t findings = mend_extents(page);
  ThemeNames names;
  const YamlValue* theme = context.theme ? &*context.theme : nullptr;
  add_names(theme, "colors", names.colors);
  add_names(theme, "textStyles", names.text_styles);
  add_names(theme, "tableStyles", names.table_styles);
  Issues issues;
  check_page(issues, page_path, page, context.members, PageSize{context.width, context.height}, names);
  for (const CheckIssue& issue : issues) {
    if (issue.severity != Severity::Error) continue;
    ++findings;
    std::string where = issue.path ? " at " + *issue.path : "";
    log_warning(kLogTarget, std::string(page_path) + where + ": " + issue.message);
  }
  return findings;
}

}  // namespace pptd::convert
