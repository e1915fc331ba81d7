#include "vexa-slides/convert_command.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "pptd_core/convert/converter.hpp"

namespace pptd::cli {
namespace {

std::string last_component(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text after the last "." of the last component; none for ".name" and "..".
std::string extension_of(const std::string& path) {
  std::string name = last_component(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot + 1);
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

base::Result<ConvertOptions> parse_convert_options(const Args& args) {
  ConvertOptions o;
  bool have_input = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      auto v = option_text(args, ++i, a);
      if (!v.ok()) return base::fail(v.error());
      o.output = *v;
    } else if (a == "--native-charts") {
      o.native_charts = true;
    } else if (a == "--no-embed-font") {
      o.no_embed_font = true;
    } else if (is_plain(a) && !have_input) {
      o.input = a;
      have_input = true;
    } else {
      return unknown_option(a);
    }
  }
  if (!have_input) return missing_input();
  return o;
}

base::Result<void> run_convert_command(const ConvertOptions& options, std::FILE* out) {
  auto input = absolute_path(options.input);
  if (!input.ok()) return base::fail(input.error());
  struct stat st;
  if (lower_ascii(extension_of(*input)) != "pptx" || ::stat(input->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return base::fail("convert only supports .pptx input");
  }
  std::string output;
  if (options.output) {
    auto abs = absolute_path(*options.output);
    if (!abs.ok()) return base::fail(abs.error());
    output = *abs;
  } else {
    std::string name = last_component(*input);
    std::string stem = name.substr(0, name.rfind('.'));
    output = input->substr(0, input->size() - name.size()) + stem;
  }
  if (lower_ascii(extension_of(output)) == "pptd") return base::fail("output must be a directory, not a .pptd file");
  auto done = convert::convert_pptx_to_pptd(*input, output, nullptr, kConversionThreads);
  if (!done.ok()) return done;
  std::fprintf(out, "Converted %s to %s\n", input->c_str(), output.c_str());
  std::fflush(out);
  return {};
}

}  // namespace pptd::cli
