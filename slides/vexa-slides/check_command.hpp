#pragma once
// The "check" command: options, the driver and its finding lines.

#include <cstdio>
#include <string>

#include "base/result.hpp"
#include "pptd_core/check/check_options.hpp"
#include "pptd_core/check/issue.hpp"
#include "vexa-slides/arguments.hpp"

namespace pptd::cli {

base::Result<CheckOptions> parse_check_options(const Args& args);

// [fixed: {}][{}:{}] {} id="{}" {} — the message on one line.
std::string finding_line(const CheckIssue& issue);

// Prints one line per finding on out; returns the passed flag.
base::Result<bool> run_check_command(const CheckOptions& options, std::FILE* out);

}  // namespace pptd::cli
