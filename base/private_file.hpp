#pragma once
// Whole-file writes that no reader sees half done and nobody but the owner reads:
// the bytes go to ".rr-write-<UUID>" beside the target (created exclusively,
// close-on-exec, mode 0600, then fchmod 0600 against the umask), which one rename
// puts in place. On every failure the temporary file is removed and the target is
// untouched. The folder must exist. No fsync.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/file_ops.hpp"
#include "base/result.hpp"

namespace base {

inline constexpr std::string_view kPrivateTempPrefix = ".rr-write-";

Result<void> writePrivateFile(const std::string& target, std::string_view data,
                              FileOps& ops = FileOps::system());

// The same for a file anyone may read: the new file is made with `mode` before the
// umask, as a program's ordinary output is. A link, hard link or FIFO in the target's
// place is replaced, never written through or opened.
Result<void> writeFileReplacing(const std::string& target, std::string_view data, mode_t mode = 0666,
                                FileOps& ops = FileOps::system());

}  // namespace base
