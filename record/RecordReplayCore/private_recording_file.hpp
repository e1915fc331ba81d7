#pragma once
// PrivateRecordingFile::write: the only way whole recording files are created or
// replaced (owner-only, never seen half-written; see base/private_file.hpp).

#include <string>
#include <string_view>

#include "base/file_ops.hpp"
#include "base/private_file.hpp"
#include "base/result.hpp"

namespace rr::PrivateRecordingFile {

inline base::Result<void> write(std::string_view data, const std::string& target,
                                base::FileOps& ops = base::FileOps::system()) {
  return base::writePrivateFile(target, data, ops);
}

}  // namespace rr::PrivateRecordingFile
