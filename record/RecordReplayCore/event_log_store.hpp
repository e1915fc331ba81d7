#pragma once
// JSONLStore: a session's events.jsonl. Writes schema-2 lines (projected, redacted,
// sorted keys, "\/", raw UTF-8, one line feed each); reads schema-2 and legacy
// plain lines. Keeps no state between calls; the caller keeps the line ends.
// File calls go through a base::FileOps seam so tests can inject failures.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/recorded_event.hpp"
#include "base/file_ops.hpp"
#include "base/result.hpp"

namespace rr {

class JSONLStore {
 public:
  explicit JSONLStore(std::string url, base::FileOps* ops = &base::FileOps::system())
      : url_(std::move(url)), ops_(ops) {}

  const std::string& url() const { return url_; }

  // Returns the file length after the append (the end of the new line).
  base::Result<uint64_t> append(const RecordedEvent& event) const;
  base::Result<void> truncate(uint64_t offset) const;
  base::Result<void> truncateToZero() const;
  // Returns the end offset of every line, in order.
  base::Result<std::vector<uint64_t>> replaceAll(const std::vector<RecordedEvent>& events) const;
  base::Result<std::vector<RecordedEvent>> readAll() const;

  // One event as its line bytes (no line feed), and one line back to an event.
  static base::Result<std::string> encodePersisted(const RecordedEvent& event);
  static base::Result<RecordedEvent> decodeLine(std::string_view line);

 private:
  std::string url_;
  base::FileOps* ops_;
};

}  // namespace rr
