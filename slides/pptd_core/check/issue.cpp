#include "pptd_core/check/issue.hpp"

namespace pptd {

std::string_view issue_code_name(IssueCode code) {
  switch (code) {
    case IssueCode::InvalidPPTDFile: return "InvalidPPTDFile";
    case IssueCode::FileNotFound: return "FileNotFound";
    case IssueCode::InvalidYaml: return "InvalidYaml";
    case IssueCode::InvalidField: return "InvalidField";
    case IssueCode::InvalidType: return "InvalidType";
    case IssueCode::OutOfRange: return "OutOfRange";
    case IssueCode::PageNotFound: return "PageNotFound";
    case IssueCode::InvalidTheme: return "InvalidTheme";
    case IssueCode::InvalidElement: return "InvalidElement";
    case IssueCode::BoundsOutside: return "BoundsOutside";
    case IssueCode::UnknownField: return "UnknownField";
    case IssueCode::MissingField: return "MissingField";
    case IssueCode::SrcNotFound: return "SrcNotFound";
  }
  return "";
}

std::string_view severity_word(Severity severity) {
  return severity == Severity::Error ? "Error" : "Warning";
}

}  // namespace pptd
