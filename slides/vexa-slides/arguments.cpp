#include "vexa-slides/arguments.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace pptd::cli {

bool wants_help(const Args& args) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

base::Result<std::string> option_text(const Args& args, std::size_t index, std::string_view option) {
  if (index >= args.size()) return base::fail("Option " + std::string(option) + " requires a value");
  return args[index];
}

base::Result<double> option_value(const Args& args, std::size_t index, std::string_view option) {
  auto text = option_text(args, index, option);
  if (!text.ok()) return base::fail(text.error());
  std::string_view s = *text;
  // One leading "+" is allowed; from_chars takes the rest (digits, exponent, inf, nan).
  if (!s.empty() && s.front() == '+' && (s.size() == 1 || s[1] != '-')) s.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  bool parsed = !s.empty() && ptr == s.data() + s.size() &&
                (ec == std::errc() || ec == std::errc::result_out_of_range);
  if (ec == std::errc::result_out_of_range) {
    // Overflow is infinity and underflow zero, as a float reader gives them.
    std::string copy(s);
    v = std::strtod(copy.c_str(), nullptr);
  }
  if (!parsed || v < 0) {
    return base::fail("Option " + std::string(option) + " requires a non-negative number");
  }
  return v;
}

base::Result<std::string> absolute_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string cwd;
  for (std::size_t size = 256;; size *= 2) {
    cwd.resize(size);
    if (::getcwd(cwd.data(), size)) break;
    if (errno != ERANGE) return base::fail(std::strerror(errno));
  }
  cwd.resize(std::strlen(cwd.c_str()));
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

base::Error unknown_option(std::string_view arg) {
  return base::fail("Unknown option: " + std::string(arg));
}

base::Error missing_input() { return base::fail("Missing required input path"); }

}  // namespace pptd::cli
