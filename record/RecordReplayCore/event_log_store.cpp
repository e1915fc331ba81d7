#include "RecordReplayCore/event_log_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "RecordReplayCore/event_projector.hpp"
#include "RecordReplayCore/persisted_event.hpp"
#include "RecordReplayCore/private_recording_file.hpp"
#include "base/json_read.hpp"

namespace rr {

base::Result<std::string> JSONLStore::encodePersisted(const RecordedEvent& event) {
  base::json::WriteOptions options;
  options.sortKeys = true;
  return base::json::write(toJson(EventProjector::project(event)), options);
}

base::Result<RecordedEvent> JSONLStore::decodeLine(std::string_view line) {
  auto doc = base::json::parse(line);
  if (doc && doc->is_object() && doc->contains("schemaVersion")) {
    auto persisted = fromJson<PersistedEvent>(*doc);
    if (!persisted) return persisted.failure();
    return EventProjector::restore(*persisted);
  }
  if (doc) return fromJson<RecordedEvent>(*doc);
  return decodePlainEvent(line);  // not JSON: the plain reader reports it
}

base::Result<uint64_t> JSONLStore::append(const RecordedEvent& event) const {
  auto encoded = encodePersisted(event);
  if (!encoded) return encoded.failure();
  std::string line = std::move(*encoded);
  line += '\n';

  // Opened as it is, never followed through a link; only a file that is not there yet
  // is created, whole, beside it.
  int fd = ops_->open(url_, O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0 && errno != ENOENT) return base::posixError(errno, "open " + url_);
  if (fd >= 0) {
    auto result = [&]() -> base::Result<uint64_t> {
      if (ops_->fchmod(fd, 0600) != 0) return base::posixError(errno, "set mode of " + url_);
      off_t end = ops_->lseek(fd, 0, SEEK_END);
      if (end < 0) return base::posixError(errno, "seek " + url_);
      auto w = base::writeAll(*ops_, fd, line, "write " + url_);
      if (!w) return w.failure();
      return static_cast<uint64_t>(end) + line.size();
    }();
    ops_->close(fd);  // a failed close does not undo a complete append
    return result;
  }

  auto dirs = base::makeDirectories(*ops_, base::parentPath(url_));
  if (!dirs) return dirs.failure();
  auto w = PrivateRecordingFile::write(line, url_, *ops_);
  if (!w) return w.failure();
  return static_cast<uint64_t>(line.size());
}

base::Result<void> JSONLStore::truncate(uint64_t offset) const {
  int fd = ops_->open(url_, O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) return base::posixError(errno, "open " + url_);
  base::Result<void> result;
  if (offset > static_cast<uint64_t>(INT64_MAX) || ops_->ftruncate(fd, static_cast<off_t>(offset)) != 0)
    result = base::posixError(offset > static_cast<uint64_t>(INT64_MAX) ? EINVAL : errno, "truncate " + url_);
  ops_->close(fd);
  return result;
}

base::Result<void> JSONLStore::truncateToZero() const { return PrivateRecordingFile::write("", url_, *ops_); }

base::Result<std::vector<uint64_t>> JSONLStore::replaceAll(const std::vector<RecordedEvent>& events) const {
  auto dirs = base::makeDirectories(*ops_, base::parentPath(url_));
  if (!dirs) return dirs.failure();
  std::string buffer;
  std::vector<uint64_t> offsets;
  offsets.reserve(events.size());
  for (const auto& e : events) {
    auto encoded = encodePersisted(e);
    if (!encoded) return encoded.failure();
    buffer += *encoded;
    buffer += '\n';
    offsets.push_back(buffer.size());
  }
  auto w = PrivateRecordingFile::write(buffer, url_, *ops_);
  if (!w) return w.failure();
  return offsets;
}

base::Result<std::vector<RecordedEvent>> JSONLStore::readAll() const {
  int fd = ops_->open(url_, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0 && errno == ENOENT) return std::vector<RecordedEvent>{};
  if (fd < 0) return base::posixError(errno, "open " + url_);
  std::string bytes;
  char buf[65536];
  while (true) {
    ssize_t n = ops_->read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ops_->close(fd);
      return base::posixError(err, "read " + url_);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ops_->close(fd);

  std::vector<RecordedEvent> events;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string::npos ? bytes.size() : nl;
    if (end > start) {
      auto e = decodeLine(std::string_view(bytes).substr(start, end - start));
      if (!e) return e.failure();
      events.push_back(std::move(*e));
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return events;
}

}  // namespace rr
