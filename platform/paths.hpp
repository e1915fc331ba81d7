#pragma once
// Where the user's per-application data lives (the Application Support folder of the
// systems the recorder was first written for).

#include <filesystem>
#include <optional>

namespace platform {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; absent when no home
// folder can be found. Nothing is created.
std::optional<std::filesystem::path> applicationSupportDirectory();

}  // namespace platform
