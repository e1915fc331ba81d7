#pragma once
// The file-manager steps of a selection capture: find the file manager's own Copy item
// through accessibility, press it, wait for the pasteboard to change, read the file URLs
// it put there, and put back what the pasteboard held before, marked as transient.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/file_manager.hpp"

namespace addons::file_manager_selection::macos {

// The file managers by bundle identifier; on Linux desktops, the ids of the GTK file
// managers: the application id their toolkit publishes and their desktop-entry id.
inline constexpr std::string_view kFileManagerBundles[] = {
    "com.apple.finder", "org.gnome.Nautilus", "org.xfce.Thunar", "thunar", "org.Nemo", "nemo",
    "org.mate.Caja",    "caja",               "caja-browser",    "pcmanfm"};
inline constexpr std::string_view kTransientType = "org.nspasteboard.TransientType";
inline constexpr std::string_view kFileUrlType = "public.file-url";
// The X clipboard's form: one item whose URI list holds every file, one per line.
inline constexpr std::string_view kUriListType = "text/uri-list";

struct Foreground {
  int32_t pid = 0;
  uint32_t readDeadlineMs = 3000;
  bool needsKeylessPresent = true;
};

struct Timing {
  std::chrono::milliseconds changeWait{400};
  std::chrono::milliseconds poll{20};
  std::chrono::milliseconds readWait{1000};
  // How long the pasteboard's earlier contents may take to read; what is not whole by then
  // is not pressed over.
  std::chrono::milliseconds snapshotWait{3000};
};

struct CapturedSelection {
  std::vector<std::string> paths;
  std::optional<std::string> folder;
  std::string diag;
};

// The file manager when it is the frontmost application, otherwise nothing.
std::optional<Foreground> foregroundFileManager(platform::desktop::FileManagerDesktop& desktop);

// Runs one capture. `pressDone` is called exactly once: right after the Copy was pressed,
// or at the end when the capture gave up without pressing. The Copy is not pressed when
// the pasteboard's contents could not be kept whole first: `diag` then ends with the part
// "pasteboard=" and the reason. Captures of one process run one
// at a time, so one capture never restores over another's Copy.
CapturedSelection captureSelection(platform::desktop::FileManagerDesktop& desktop, int32_t pid, uint32_t maxItems,
                                   const std::function<void()>& pressDone, const Timing& timing = {});

// The path of a file URL text, or nothing when the text is not a file URL.
std::optional<std::string> fileUrlPath(std::string_view text);

}  // namespace addons::file_manager_selection::macos
