#include "pptd_core/check/selection.hpp"

#include <charconv>
#include <unordered_set>

#include "pptd_core/document/text_space.hpp"

namespace pptd {
namespace {

// A range longer than this is refused rather than expanded page by page.
constexpr std::uint64_t kMaxRangeSpan = 100000;

std::vector<std::string_view> split_trimmed(std::string_view spec) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t comma = spec.find(',');
    std::string_view part = trim_unicode_space(spec.substr(0, comma));
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string_view::npos) break;
    spec.remove_prefix(comma + 1);
  }
  return parts;
}

std::optional<std::int64_t> digits_value(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::size_t>> select_pages(Issues& out, std::string_view manifest,
                                                     const std::optional<std::string>& spec,
                                                     std::size_t count) {
  std::vector<std::size_t> all;
  if (!spec || spec->empty() || *spec == "all") {
    for (std::size_t i = 0; i < count; ++i) all.push_back(i);
    return all;
  }
  // Positions wrap like unsigned numbers: page 0 is position -1, reported as 0.
  std::vector<std::uint64_t> wanted;
  for (std::string_view part : split_trimmed(*spec)) {
    std::size_t dash = part.find('-');
    if (dash != std::string_view::npos) {
      auto a = digits_value(part.substr(0, dash));
      auto b = digits_value(part.substr(dash + 1));
      if (a && b) {
        if (*b < *a || static_cast<std::uint64_t>(*b - *a) >= kMaxRangeSpan) {
          add_issue(out, manifest, "Invalid page range: " + std::string(part), std::nullopt,
                    std::nullopt, IssueCode::OutOfRange, Severity::Error);
          return std::nullopt;
        }
        for (std::int64_t n = *a; n <= *b; ++n) wanted.push_back(static_cast<std::uint64_t>(n) - 1);
        continue;
      }
    } else if (auto n = digits_value(part)) {
      wanted.push_back(static_cast<std::uint64_t>(*n) - 1);
      continue;
    }
    add_issue(out, manifest, "Invalid page spec: " + std::string(part), std::nullopt, std::nullopt,
              IssueCode::InvalidType, Severity::Error);
    return std::nullopt;
  }
  std::unordered_set<std::uint64_t> seen;
  std::vector<std::size_t> positions;
  for (std::uint64_t p : wanted) {
    if (!seen.insert(p).second) continue;
    if (p >= count) {
      add_issue(out, manifest, "Page " + std::to_string(p + 1) + " is out of range", std::nullopt,
                std::nullopt, IssueCode::PageNotFound, Severity::Warning);
      continue;
    }
    positions.push_back(static_cast<std::size_t>(p));
  }
  return positions;
}

std::vector<CheckIssue> filter_by_severity(std::vector<CheckIssue> issues,
                                           const std::optional<std::string>& spec) {
  if (!spec || spec->empty() || *spec == "all") return issues;
  std::vector<std::string> words;
  for (std::string_view part : split_trimmed(*spec)) {
    std::string w = ascii_lower(part);
    if (w == "all") return issues;
    words.push_back(std::move(w));
  }
  std::vector<CheckIssue> kept;
  for (CheckIssue& issue : issues) {
    std::string severity = ascii_lower(severity_word(issue.severity));
    std::string code = ascii_lower(issue_code_name(issue.code));
    for (const std::string& w : words) {
      if (w == severity || w == code) {
        kept.push_back(std::move(issue));
        break;
      }
    }
  }
  return kept;
}

}  // namespace pptd
