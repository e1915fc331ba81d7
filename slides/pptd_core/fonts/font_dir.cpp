#include "pptd_core/fonts/font_dir.hpp"

#include <cstdio>
#include <system_error>

#include "pptd_core/fonts/font_messages.hpp"

namespace pptd {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::optional<fs::path> fonts_beside_program() {
  auto exe = executable_path();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path() / "fonts";
}

}  // namespace

void warn_to_stderr(const std::string& message) {
  std::fprintf(stderr, "warning: %s\n", message.c_str());
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::optional<fs::path> resolve_font_dir(const std::optional<std::string>& option, const FontWarn& warn) {
  if (option) {
    if (is_folder(*option)) return fs::path(*option);
    warn(font_messages::font_dir_ignored(*option));
  }
  if (auto env = env_setting("VEXA_SLIDES_FONTS_DIR"); env && is_folder(*env)) return fs::path(*env);
  if (auto beside = fonts_beside_program(); beside && is_folder(*beside)) return beside;
  return std::nullopt;
}

std::optional<fs::path> default_font_dir() {
  if (auto env = env_setting("VEXA_SLIDES_FONTS_DIR")) return fs::path(*env);
  return fonts_beside_program();
}

}  // namespace pptd
