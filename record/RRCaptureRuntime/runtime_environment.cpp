#include "RRCaptureRuntime/runtime_environment.hpp"

#include <unistd.h>

#include "RecordReplayCore/session_store.hpp"

namespace rr {

RecordingRuntimeEnvironment::FilterLoad RecordingRuntimeEnvironment::defaultLoadFilter() {
  return RecordFilter::load(SessionStore::defaultRoot().parent_path() / "capture-filter.json");
}

void RecordingRuntimeEnvironment::defaultLog(const std::string& line) {
  std::string out = line + "\n";
  // One write so lines from several threads do not interleave.
  ssize_t r = ::write(STDERR_FILENO, out.data(), out.size());
  (void)r;
}

}  // namespace rr
