#pragma once
// Who an application is on a Linux desktop, decided in one place for the recorder and the
// add-ons alike. An application's bundle identifier is its desktop-entry id (the entry's
// path under an "applications" folder with "/" turned into "-", without ".desktop", as in
// "org.gnome.Nautilus" or "chromium"), its bundle path is the entry's file and its launch
// date the start time of its process. The entry is found, in this order, from a sandbox's
// application id (Flatpak, Snap), the application id the toolkit publishes on its windows
// when an installed entry carries it, the windows' class (WM_CLASS) against the entries' StartupWMClass and ids, and the
// program the process runs against the programs the entries start.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

struct DesktopEntry {
  std::string id;  // "org.gnome.Nautilus", without ".desktop"
  std::string path;
  std::optional<std::string> name;            // Name
  std::optional<std::string> startupWMClass;  // StartupWMClass
  std::optional<std::string> program;         // the file name of what Exec runs, "env" and its settings passed over
  bool terminal = false;                      // Terminal: runs inside a terminal emulator's window
  std::optional<std::string> command;         // what Exec runs, as written (a path or a name to find on PATH)
  std::optional<std::string> tryExec;         // TryExec
};

// Whether the entry's program can be started: what Exec runs (and TryExec, when given)
// is an executable file, named by its path or found on $PATH.
bool programFound(const DesktopEntry& entry);

// The application entry a file holds, wherever it lies: a regular ".desktop" file of
// type Application, not hidden; its id is the file's name without ".desktop".
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file);

// The installed application entries of a list of folders, the earlier folder winning for
// an id (a hidden entry there hides the id altogether).
class DesktopEntryIndex {
 public:
  explicit DesktopEntryIndex(std::vector<std::filesystem::path> folders);

  // $XDG_DATA_HOME then $XDG_DATA_DIRS, each with "applications", then the autostart
  // folders of $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS (where agents such as the
  // authentication prompts have their only entry).
  static std::vector<std::filesystem::path> systemFolders();
  // The index of systemFolders(), shared by the process and read again when a folder
  // changes or the variables name other folders.
  static std::shared_ptr<const DesktopEntryIndex> system();

  const std::vector<DesktopEntry>& entries() const { return entries_; }
  const DesktopEntry* byId(std::string_view id) const;
  // StartupWMClass equal to the class, else an id equal to it ignoring case.
  const DesktopEntry* byWindowClass(std::string_view windowClass) const;
  // An entry that starts the program in a window of its own: one run in a terminal (an
  // interpreter's, say) owns no window, and its program runs many applications' scripts.
  const DesktopEntry* byProgram(std::string_view program) const;

 private:
  std::vector<DesktopEntry> entries_;
};

// What an application's windows and process tell about it.
struct ApplicationClues {
  int32_t pid = 0;
  std::optional<std::string> applicationId;   // _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE
  std::optional<std::string> windowClass;     // WM_CLASS class
  std::optional<std::string> windowInstance;  // WM_CLASS instance
};

struct ApplicationIdentity {
  std::optional<std::string> bundleIdentifier;  // the desktop-entry id
  std::optional<std::string> bundlePath;        // the desktop entry's file
  std::optional<std::string> name;              // the entry's Name
  std::optional<int64_t> launchDateMs;          // the process's start, epoch milliseconds
};

// The files of running processes: /proc, or a copy laid out the same way in tests.
struct ProcessFiles {
  std::filesystem::path root = "/proc";

  // Boot time plus the process's start in clock ticks: the same answer for one launch on
  // every call, another for a new process with the same id.
  std::optional<int64_t> startTimeMs(int32_t pid) const;
  // The Flatpak application id ("org.gnome.Calculator"), or a Snap's desktop-entry id
  // ("firefox_firefox"); absent for a process outside a sandbox.
  std::optional<std::string> sandboxApplicationId(int32_t pid) const;
  // The file names of the program the process runs: argv[0]'s, then the executable's.
  std::vector<std::string> programNames(int32_t pid) const;
  // The executable's path; absent for another user's process.
  std::optional<std::string> executable(int32_t pid) const;
};

ApplicationIdentity identifyApplication(const ApplicationClues& clues, const DesktopEntryIndex& index,
                                        const ProcessFiles& processes);
// Against the installed entries and /proc.
ApplicationIdentity identifyApplication(const ApplicationClues& clues);

}  // namespace platform::desktop
