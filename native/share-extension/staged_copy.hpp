#pragma once
// Copies into the staging folder: a file, or a folder with its contents, private from the
// first byte (files 0600, folders 0700), streamed rather than read whole, and given up as
// soon as `stop` is set (the program is ending); what was begun is the caller's to remove.

#include <atomic>
#include <filesystem>
#include <functional>

#include "base/result.hpp"

namespace share {

// Links inside a folder are copied as links, so a link to an enclosing folder cannot make
// the copy endless. Anything but files, folders and links would block the copy or never
// end it (a FIFO, a device, a socket): shared by itself it is refused; inside a shared
// folder it is left out and named to `leftOut` (its path below the shared folder), and
// the folder is copied with everything else it holds.
using LeftOut = std::function<void(const std::filesystem::path& relative)>;
base::Result<void> copyStaged(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::atomic<bool>& stop, const LeftOut& leftOut = {});

// Whether the path names a regular file (after links), without opening it.
base::Result<void> checkRegularFile(const std::filesystem::path& path);

}  // namespace share
