#include "platform/desktop/settings_application.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace platform::desktop {

namespace {

struct SettingsProgram {
  std::string_view desktop;  // as XDG_CURRENT_DESKTOP names it
  std::string_view entryId;
};

// Newer entry names first within a desktop.
constexpr SettingsProgram kSettingsPrograms[] = {
    {"GNOME", "org.gnome.Settings"},       {"GNOME", "gnome-control-center"},
    {"XFCE", "xfce-settings-manager"},     {"XFCE", "xfce4-settings-manager"},
    {"KDE", "systemsettings"},             {"KDE", "kdesystemsettings"},
    {"X-Cinnamon", "cinnamon-settings"},   {"MATE", "matecc"},
    {"MATE", "mate-control-center"},       {"Budgie", "budgie-control-center"},
    {"LXQt", "lxqt-config"},               {"Unity", "unity-control-center"},
};

}  // namespace

const DesktopEntry* settingsApplication(const DesktopEntryIndex& index, std::string_view currentDesktops) {
  for (std::size_t start = 0; start < currentDesktops.size();) {
    std::size_t end = currentDesktops.find(':', start);
    if (end == std::string_view::npos) end = currentDesktops.size();
    const std::string_view desktop = currentDesktops.substr(start, end - start);
    for (const auto& p : kSettingsPrograms)
      if (p.desktop == desktop)
        if (const DesktopEntry* e = index.byId(p.entryId)) return e;
    start = end + 1;
  }
  for (const auto& p : kSettingsPrograms)
    if (const DesktopEntry* e = index.byId(p.entryId)) return e;
  return nullptr;
}

bool launchDesktopEntry(const std::string& entryPath) {
  std::vector<std::string> args{"gio", "launch", entryPath};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // gio's own complaints are not ours to print.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "gio", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // gio returns once the program runs; the program is not its child for long.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform::desktop
