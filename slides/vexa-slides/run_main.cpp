#include "vexa-slides/run_main.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "vexa-slides/check_command.hpp"
#include "vexa-slides/convert_command.hpp"
#include "vexa-slides/screenshot_options.hpp"
#include "vexa-slides/stderr_logger.hpp"
#include "vexa-slides/usage_texts.hpp"

namespace pptd::cli {
namespace {

void print(std::FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

int fail(const std::string& message) {
  print(stderr, message + "\n");
  return 1;
}

int status_of(const base::Result<bool>& passed) {
  if (!passed.ok()) return fail(passed.error());
  return *passed ? 0 : 1;
}

int run_check(const Args& args) {
  if (wants_help(args)) return print(stdout, kCheckUsage), 0;
  auto options = parse_check_options(args);
  if (!options.ok()) return fail(options.error());
  auto passed = run_check_command(*options, stdout);
  std::fflush(stdout);
  return status_of(passed);
}

int run_convert(const Args& args) {
  if (wants_help(args)) return print(stdout, kConvertUsage), 0;
  auto options = parse_convert_options(args);
  if (!options.ok()) return fail(options.error());
  auto done = run_convert_command(*options, stdout);
  return done.ok() ? 0 : fail(done.error());
}

int run_screenshot(const Args& args) {
  if (wants_help(args)) return print(stdout, kScreenshotUsage), 0;
  auto options = parse_screenshot_options(args);
  if (!options.ok()) return fail(options.error());
  return status_of(run_screenshot_command(*options));
}

}  // namespace

int run_main(int argc, char** argv) {
  set_logger(std::make_unique<StderrLogger>());
  set_max_level(LogLevel::Warning);

  Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty() || args[0].empty() || args[0] == "-h" || args[0] == "--help") {
    print(stdout, kMainUsage);
    return 0;
  }
  if (args[0] == "-v" || args[0] == "--version") {
    print(stdout, std::string(kVersion) + "\n");
    return 0;
  }
  Args rest(args.begin() + 1, args.end());
  if (args[0] == "check") return run_check(rest);
  if (args[0] == "convert") return run_convert(rest);
  if (args[0] == "screenshot") return run_screenshot(rest);
  return fail("Unknown command: " + args[0]);
}

}  // namespace pptd::cli
