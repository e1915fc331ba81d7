#include "vexa-slides/convert_command.hpp"

namespace pptd::cli {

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

base::Result<void> run_convert_command(const ConvertOptions&) {
  return base::fail("convert is not available in this build: the PPTX converter is not built in yet");
}

}  // namespace pptd::cli
