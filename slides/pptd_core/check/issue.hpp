#pragma once
// Findings of the package checker and the report that gathers them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pptd {

enum class Severity { Error, Warning };

enum class IssueCode {
  InvalidPPTDFile,
  FileNotFound,
  InvalidYaml,
  InvalidField,
  InvalidType,
  OutOfRange,
  PageNotFound,
  InvalidTheme,
  InvalidElement,
  BoundsOutside,
  UnknownField,
  MissingField,
  SrcNotFound,
};

// The code's name as printed ("InvalidField").
std::string_view issue_code_name(IssueCode code);
// "Error" or "Warning".
std::string_view severity_word(Severity severity);

struct CheckIssue {
  std::string file;                       // member path, or "." for the package
  std::string message;
  std::optional<std::string> path;        // field path inside the file
  std::optional<std::string> element_id;
  IssueCode code = IssueCode::InvalidField;
  Severity severity = Severity::Error;
  bool fixed = false;
};

struct CheckReport {
  std::string root;
  std::string level;
  std::vector<CheckIssue> issues;         // after the severity filter
  std::optional<std::string> manifest;
  std::size_t total = 0;                  // the counts are taken before the filter
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::size_t fixed = 0;
  bool passed = false;
  bool changed = false;
};

}  // namespace pptd
