#pragma once
// The vexaim-cli command tree and its entry.

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "cmd/command_line.hpp"

namespace vexaim {

// send-message's escapes: \" \\ \n \r \t; any other backslash stays as it is.
std::string unescapeContent(std::string_view text);

std::unique_ptr<cli::Command> buildRootCommand();

// Runs one command line (without the program name); gives the error to print.
base::Result<void> runProgram(const std::vector<std::string>& args);

}  // namespace vexaim
