#pragma once
// Writes one tar entry inside a destination folder. Nothing an entry does leaves the
// destination: ".." entries are skipped, root parts dropped, parents reached through
// symbolic links must resolve inside it, links may not point out of it, and device
// entries are skipped. Permission bits pass through the process umask.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "archive/tar_reader.hpp"

namespace addons::archive {

struct UnpackContext {
  std::string destination;  // canonical: absolute, every symbolic link resolved
  mode_t umask = 022;
};

enum class Unpacked { written, skipped };

// The folder the last entry went into. A file worker keeps one for the files of one
// batch, which only add files and folders, so a folder checked once stays good.
struct ParentCache {
  std::string relative;
  std::string resolved;
};

IoResult<Unpacked> unpack_entry(TarReader& reader, const TarEntry& entry, const UnpackContext& context,
                                ParentCache* cache = nullptr);

// The process umask, read without changing it.
mode_t current_umask();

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

}  // namespace addons::archive
