// vexaim-cli: one command against the IM gateway per run.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/commands.hpp"
#include "internal/formatter/log.hpp"

int main(int argc, char** argv) {
  // A peer closing a TLS connection must fail the call, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  vexaim::log::setup(std::getenv("DEBUG"));
  std::vector<std::string> args(argv + 1, argv + argc);
  auto result = vexaim::runProgram(args);
  if (!result) {
    const std::string line = vexaim::log::scrub("Error: " + result.error() + "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  return 0;
}
