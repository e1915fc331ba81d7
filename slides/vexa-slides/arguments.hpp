#pragma once
// Argument-reading rules shared by the three commands.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pptd::cli {

using Args = std::vector<std::string>;

// Whether any argument is exactly "-h" or "--help", value positions included.
bool wants_help(const Args& args);

// The argument after an option: "Option {} requires a value" when there is none.
base::Result<std::string> option_text(const Args& args, std::size_t index, std::string_view option);

// A non-negative decimal number: "Option {} requires a value" or
// "Option {} requires a non-negative number".
base::Result<double> option_value(const Args& args, std::size_t index, std::string_view option);

// A path beginning with "/" as is; any other joined onto the working folder,
// nothing normalised.
base::Result<std::string> absolute_path(const std::string& path);

// An argument that is not an option: empty, or not beginning with "-".
inline bool is_plain(const std::string& arg) { return arg.empty() || arg.front() != '-'; }

base::Error unknown_option(std::string_view arg);
base::Error missing_input();

}  // namespace pptd::cli
