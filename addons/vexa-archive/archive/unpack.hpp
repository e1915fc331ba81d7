#pragma once
// Writes one tar entry inside a destination folder. Nothing is written outside it or
// through a link out of it: ".." entries are skipped, root parts dropped, parents reached
// through symbolic links must resolve inside it, a hard link's source must lie inside it,
// and device entries are skipped. A symbolic link is made with the archive's link text,
// wherever it points: it is only ever replaced, never written through. Permission bits
// are the header's, masked to 0o777, with no umask.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/folder_walk.hpp"
#include "archive/tar_reader.hpp"

namespace addons::archive {

struct UnpackContext {
  std::string destination;  // canonical: absolute, every symbolic link resolved
  // The process's file mode mask when known: a file whose bits it leaves alone is created
  // with them, saving the change of mode after the data.
  std::optional<mode_t> umask;
};

// The file mode mask as /proc tells it (reading it with umask(2) would change it for
// every thread a moment); nullopt when it cannot be read.
std::optional<mode_t> current_umask();

enum class Unpacked { written, skipped };

// `walk` is the calling thread's: it reaches the entry's folder from the last one's.
IoResult<Unpacked> unpack_entry(TarReader& reader, const TarEntry& entry, const UnpackContext& context,
                                FolderWalk& walk);

// Splits an entry path into its parts the way unpacking reads it: "" and "." parts are
// dropped; `rooted` and `has_parent_ref` say whether a leading "/" or a ".." was seen.
struct EntryPathParts {
  std::vector<std::string_view> parts;
  bool rooted = false;
  bool has_parent_ref = false;
};
EntryPathParts split_entry_path(std::string_view path);

// `path` equals `root` or lies below it, comparing whole components.
bool path_within(std::string_view path, std::string_view root);

// realpath(3) as an IoResult carrying the system error.
IoResult<std::string> canonicalize(const std::string& path);

IoError outside_destination(const UnpackContext& context);
IoError failed_to_create(const std::string& dir, int err);

}  // namespace addons::archive
