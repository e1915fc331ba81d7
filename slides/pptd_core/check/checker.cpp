#include "pptd_core/check/checker.hpp"

#include <algorithm>
#include <new>

#include "pptd_core/check/page_checks.hpp"
#include "pptd_core/check/repair.hpp"
#include "pptd_core/check/selection.hpp"
#include "pptd_core/document/archive_path.hpp"
#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd {
namespace {

bool ends_with_pptd(std::string_view path) {
  if (path.size() < 5) return false;
  std::string tail(path.substr(path.size() - 5));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".pptd";
}

// The manifest's own checks; returns the page size when `size` is usable.
std::optional<PageSize> check_manifest(Issues& out, const std::string& file, const YamlValue& root,
                                       ThemeNames& theme) {
  check_unknown_fields(out, file, std::nullopt, root, schema::kManifestKeys, std::nullopt);
  if (const YamlValue* v = yaml_lookup(root, "version"); v && !v->is_string()) {
    add_issue(out, file, "version must be a string", "version", std::nullopt, IssueCode::InvalidField,
              Severity::Error);
  }
  if (const YamlValue* t = yaml_lookup(root, "theme")) {
    if (!t->is_mapping()) {
      add_issue(out, file, "theme must be an object", "theme", std::nullopt, IssueCode::InvalidTheme,
                Severity::Error);
    } else {
      check_unknown_fields(out, file, std::string("theme"), *t, schema::kThemeKeys, std::nullopt);
      check_theme(out, file, *t, "colors", true, theme.colors);
      check_theme(out, file, *t, "textStyles", false, theme.text_styles);
      check_theme(out, file, *t, "tableStyles", false, theme.table_styles);
    }
  }
  auto size = read_number_array(yaml_lookup(root, "size"), 2);
  if (!size) {
    add_issue(out, file, "size must contain two finite numbers", "size", std::nullopt,
              IssueCode::InvalidType, Severity::Error);
    return std::nullopt;
  }
  if ((*size)[0] <= 0 || (*size)[1] <= 0) {
    add_issue(out, file, "Page size must be positive", "size", std::nullopt, IssueCode::OutOfRange,
              Severity::Error);
  }
  return PageSize{(*size)[0], (*size)[1]};
}

base::Result<void> check_pages(Issues& out, const PackageDir& dir, const std::string& manifest,
                 const YamlValue& root, const NameSet& members, const CheckOptions& options,
                 const std::optional<PageSize>& size, const ThemeNames& theme) {
  const auto* pages = yaml_get_seq(root, "pages");
  if (!pages) {
    add_issue(out, manifest, "pages must be an array", "pages", std::nullopt, IssueCode::InvalidField,
              Severity::Error);
    return {};
  }
  auto positions = select_pages(out, manifest, options.page_spec, pages->size());
  if (!positions) return {};
  for (std::size_t i : *positions) {
    std::string path = index_path("pages", i);
    const YamlValue& entry = (*pages)[i].untagged();
    if (!entry.is_string()) {
      add_issue(out, manifest, "Page path must be a string", path, std::nullopt,
                IssueCode::InvalidField, Severity::Error);
      continue;
    }
    auto member = normalize_archive_path(entry.as_string());
    if (!member.ok()) {
      add_issue(out, manifest, "Page path is unsafe", path, std::nullopt, IssueCode::InvalidField,
                Severity::Error);
      continue;
    }
    if (!members.count(*member)) {
      add_issue(out, manifest, "Page file not found: " + *member, path, std::nullopt,
                IssueCode::PageNotFound, Severity::Error);
      continue;
    }
    // A page too large to hold fails the check at that page, as it fails a screenshot.
    try {
      auto page = load_yaml_checked(dir, *member, out);
      if (!page) continue;
      if (!page->untagged().is_mapping()) {
        add_issue(out, *member, "PPTD page must be an object", std::nullopt, std::nullopt,
                  IssueCode::InvalidField, Severity::Error);
        continue;
      }
      check_page(out, *member, page->untagged(), members, size, theme);
    } catch (const std::bad_alloc&) {
      return base::fail("not enough memory to check " + *member);
    }
  }
  return {};
}

}  // namespace

std::optional<YamlValue> load_yaml_checked(const PackageDir& dir, const std::string& member,
                                           Issues& out) {
  auto bytes = dir.read_file(member);
  if (bytes.ok() && !is_valid_utf8(*bytes)) bytes = base::fail("stream did not contain valid UTF-8");
  if (!bytes.ok()) {
    add_issue(out, member, bytes.error(), std::nullopt, std::nullopt, IssueCode::FileNotFound,
              Severity::Error);
    return std::nullopt;
  }
  auto tree = parse_yaml(*bytes);
  if (!tree.ok()) {
    add_issue(out, member, tree.error(), std::nullopt, std::nullopt, IssueCode::InvalidYaml,
              Severity::Error);
    return std::nullopt;
  }
  return std::move(tree).value();
}

base::Result<CheckReport> check_pptd_dir(const std::string& folder, const CheckOptions& options) {
  std::string level = options.level.empty() ? "keep" : options.level;
  if (level != "keep" && level != "auto") return base::fail("Invalid checker level: " + options.level);

  auto dir = PackageDir::open(folder);
  if (!dir.ok()) return base::fail(dir.error());
  auto files = dir->regular_files();
  if (!files.ok()) return base::fail(files.error());

  NameSet members;
  std::vector<std::string> manifests;
  for (const std::string& file : *files) {
    auto member = normalize_archive_path(utf8_lossy(file));
    if (!member.ok()) return base::fail(member.error());
    members.insert(*member);
    if (ends_with_pptd(*member)) manifests.push_back(*member);
  }
  std::sort(manifests.begin(), manifests.end());

  Issues out;
  CheckReport report;
  report.root = folder;
  report.level = level;
  if (manifests.empty()) {
    add_issue(out, ".", "Missing .pptd file", std::nullopt, std::nullopt, IssueCode::InvalidPPTDFile,
              Severity::Error);
  } else {
    if (manifests.size() > 1) {
      add_issue(out, ".", "Expected exactly one .pptd file", std::nullopt, std::nullopt,
                IssueCode::InvalidPPTDFile, Severity::Error);
    }
    const std::string& manifest = manifests.front();
    report.manifest = manifest;
    if (level == "auto") {
      auto fixes = repair_pptd_pages(*dir, manifest, members);
      if (!fixes.ok()) return base::fail(fixes.error());
      out.insert(out.end(), fixes->begin(), fixes->end());
    }
    if (auto root = load_yaml_checked(*dir, manifest, out)) {
      const YamlValue& m = root->untagged();
      if (!m.is_mapping()) {
        add_issue(out, manifest, "PPTD metadata must be an object", std::nullopt, std::nullopt,
                  IssueCode::InvalidField, Severity::Error);
      } else {
        ThemeNames theme;
        auto size = check_manifest(out, manifest, m, theme);
        if (auto pages = check_pages(out, *dir, manifest, m, members, options, size, theme); !pages.ok())
          return base::fail(pages.error());
      }
    }
  }

  std::size_t unfixed_errors = 0;
  for (const CheckIssue& issue : out) {
    ++report.total;
    if (issue.severity == Severity::Error) {
      ++report.errors;
      if (!issue.fixed) ++unfixed_errors;
    }
    if (issue.fixed) ++report.fixed;
  }
  report.warnings = report.total - report.errors;
  report.passed = unfixed_errors == 0;
  report.changed = report.fixed > 0;
  report.issues = filter_by_severity(std::move(out), options.severity_spec);
  return report;
}

}  // namespace pptd
