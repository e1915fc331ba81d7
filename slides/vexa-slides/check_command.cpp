#include "vexa-slides/check_command.hpp"

#include "pptd_core/check/checker.hpp"
#include "pptd_core/document/text_space.hpp"

namespace pptd::cli {

base::Result<CheckOptions> parse_check_options(const Args& args) {
  CheckOptions o;
  bool have_input = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto take = [&]() { return option_text(args, ++i, a); };
    auto number = [&](std::optional<double>& field) -> base::Result<void> {
      auto v = option_value(args, ++i, a);
      if (!v.ok()) return base::fail(v.error());
      field = *v;
      return {};
    };
    base::Result<void> step;
    if (a == "-i" || a == "--input") {
      auto v = take();
      if (!v.ok()) return base::fail(v.error());
      o.input = *v;
      have_input = true;
    } else if (a == "-p" || a == "--page") {
      auto v = take();
      if (!v.ok()) return base::fail(v.error());
      o.page_spec = *v;
    } else if (a == "-s" || a == "--severity") {
      auto v = take();
      if (!v.ok()) return base::fail(v.error());
      o.severity_spec = *v;
    } else if (a == "--level") {
      auto v = take();
      if (!v.ok()) return base::fail(v.error());
      if (*v != "keep" && *v != "auto") return base::fail("Invalid checker level: " + *v);
      o.level = *v;
    } else if (a == "--text-overflow-width-ratio") {
      step = number(o.text_overflow_width_ratio);
    } else if (a == "--text-overflow-height-ratio") {
      step = number(o.text_overflow_height_ratio);
    } else if (a == "--text-overflow-min-overflow-px") {
      step = number(o.text_overflow_min_overflow_px);
    } else if (is_plain(a) && !have_input) {
      o.input = a;
      have_input = true;
    } else {
      return unknown_option(a);
    }
    if (!step.ok()) return base::fail(step.error());
  }
  if (!have_input) return missing_input();
  return o;
}

std::string finding_line(const CheckIssue& issue) {
  return "[fixed: " + std::string(issue.fixed ? "true" : "false") + "][" +
         std::string(severity_word(issue.severity)) + ":" + std::string(issue_code_name(issue.code)) +
         "] " + issue.file + " id=\"" + issue.element_id.value_or("unknown") + "\" " +
         collapse_unicode_space(issue.message);
}

base::Result<bool> run_check_command(const CheckOptions& options, std::FILE* out) {
  auto folder = absolute_path(options.input);
  if (!folder.ok()) return base::fail(folder.error());
  auto report = check_pptd_dir(*folder, options);
  if (!report.ok()) return base::fail(report.error());
  for (const CheckIssue& issue : report->issues) {
    std::string line = finding_line(issue) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return report->passed;
}

}  // namespace pptd::cli
