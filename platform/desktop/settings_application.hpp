#pragma once
// The desktop's settings application, where the user grants what the system's privacy
// settings grant elsewhere, and starting an installed desktop entry as the desktop's own
// launcher does.

#include <string>
#include <string_view>

#include "platform/desktop/app_identity.hpp"

namespace platform::desktop {

// The settings program of the running desktop ($XDG_CURRENT_DESKTOP, a colon-separated
// list) when installed, else the first installed of the known desktops' ones; none when
// no desktop's settings are installed.
const DesktopEntry* settingsApplication(const DesktopEntryIndex& index, std::string_view currentDesktops);

// Starts the entry's program through `gio launch`, which reads the entry as the desktop
// does (field codes, Path, Terminal). True once it was started; false when the entry
// cannot be started or gio is missing.
bool launchDesktopEntry(const std::string& entryPath);

}  // namespace platform::desktop
