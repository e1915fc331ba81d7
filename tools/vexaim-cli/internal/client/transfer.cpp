// Uploads into resource-link blocks, and downloads by file id.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "internal/client/client.hpp"
#include "internal/fileutil/mime_sniff.hpp"
#include "internal/fileutil/paths.hpp"
#include "internal/fileutil/replacing_file.hpp"
#include "internal/formatter/log.hpp"
#include "internal/formatter/quote.hpp"
#include "vexa/chat/v1/message_block.pb.h"

namespace vexaim {
namespace {

constexpr auto kUploadLimit = std::chrono::seconds(60);

// A backslash or double quote in a multipart header value is escaped; a line
// break is percent-encoded, as browsers do, so a name cannot end the header.
std::string escapeQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "%0D";
      continue;
    }
    if (c == '\n') {
      out += "%0A";
      continue;
    }
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string randomBoundary() {
  unsigned char random[30];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(i * 37 + 11);
  }
  std::string out;
  char hex[3];
  for (unsigned char c : random) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Produces the multipart body while it is sent: header, the file's bytes, trailer.
class MultipartStream {
 public:
  MultipartStream(int fd, std::string head, std::string tail) : fd_(fd), head_(std::move(head)), tail_(std::move(tail)) {}

  base::Result<size_t> read(char* buffer, size_t capacity) {
    size_t written = 0;
    while (written < capacity) {
      if (stage_ == 0 || stage_ == 2) {
        const std::string& text = stage_ == 0 ? head_ : tail_;
        const size_t n = std::min(capacity - written, text.size() - offset_);
        std::copy_n(text.data() + offset_, n, buffer + written);
        written += n;
        offset_ += n;
        if (offset_ == text.size()) {
          ++stage_;
          offset_ = 0;
        }
      } else if (stage_ == 1) {
        const ssize_t n = ::read(fd_, buffer + written, capacity - written);
        if (n < 0) {
          if (errno == EINTR) continue;
          return base::fail(std::string("read: ") + std::strerror(errno));
        }
        if (n == 0) ++stage_;
        written += static_cast<size_t>(n);
      } else {
        break;
      }
    }
    return written;
  }

 private:
  int fd_;
  std::string head_;
  std::string tail_;
  int stage_ = 0;
  size_t offset_ = 0;
};

base::Result<vexa::chat::v1::Block> uploadOne(Client& client, const std::string& chatId, const std::string& rawPath) {
  const std::string path = fileutil::trimSpace(rawPath);
  if (path.empty()) return base::fail("empty file path");
  const auto deadline = http::Clock::now() + kUploadLimit;
  log::debug("uploading file", {{"file_path", path}});

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return base::fail("failed to stat file: " + fileutil::fileError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return base::fail("cannot upload directory");
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return base::fail("failed to open file: " + fileutil::fileError("open", path, errno));

  std::string head(fileutil::kSniffLength, '\0');
  ssize_t got = 0;
  while ((got = ::pread(fd.get(), head.data(), head.size(), 0)) < 0 && errno == EINTR) {
  }
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);

  const std::string fileName = fileutil::baseName(path);
  const std::string boundary = randomBoundary();
  std::string partHead = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                         escapeQuotes(fileName) + "\"\r\n" + "Content-Type: " + fileutil::sniffContentType(head) +
                         "\r\n\r\n";
  MultipartStream body(fd.get(), std::move(partHead), "\r\n--" + boundary + "--\r\n");

  http::Request request;
  request.method = "POST";
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                     {"User-Agent", "vexaim-cli/0.0.1"}};
  request.bodyStream = [&body](char* buffer, size_t capacity) { return body.read(buffer, capacity); };
  request.deadline = deadline;
  const std::string target = "/im/files:upload?chat_id=" + fileutil::escapeQueryValue(chatId);
  auto reply = client.FileClient().send(std::move(request), target);
  if (!reply)
    return base::fail("failed to upload file: Post " + quoted(client.FileClient().baseUrl() + target) + ": " +
                      reply.error());
  if (reply->status != 200)
    return base::fail("failed to upload file: status=" + std::to_string(reply->status) +
                      ", body=" + http::bodyExcerpt(*reply));
  auto id = decodeUploadResponse(reply->body);
  if (!id) return base::fail("failed to decode response: " + id.error());

  vexa::chat::v1::Block block;
  auto* link = block.mutable_resource_link();
  link->set_uri("vexa-file://" + *id);
  link->set_title(fileName);
  return block;
}

}  // namespace

base::Result<vexa::chat::v1::Block> uploadFileAndGetBlock(Client& client, const std::string& chatId,
                                                          const std::string& path) {
  return uploadOne(client, chatId, path);
}

base::Result<std::vector<vexa::chat::v1::Block>> uploadFilesAndGetBlocks(Client& client, const std::string& chatId,
                                                                         const std::vector<std::string>& paths) {
  std::vector<vexa::chat::v1::Block> blocks;
  for (const std::string& path : paths) {
    auto block = uploadFileAndGetBlock(client, chatId, path);
    if (!block) return base::fail("failed to upload file " + path + ": " + block.error());
    blocks.push_back(std::move(*block));
  }
  return blocks;
}

base::Result<std::string> downloadFile(Client& client, const std::string& fileId, const std::string& outputPath,
                                       http::Clock::time_point deadline) {
  http::Request request;
  request.headers = {{"User-Agent", "vexaim-cli/0.0.1"}};
  request.deadline = deadline;
  const std::string target = "/im/files/" + fileutil::escapePathSegment(fileId);
  auto reply = client.FileClient().send(std::move(request), target);
  if (!reply)
    return base::fail("failed to download file: Get " + quoted(client.FileClient().baseUrl() + target) + ": " +
                      reply.error());
  if (reply->status != 200)
    return base::fail("failed to download file: status=" + std::to_string(reply->status) +
                      ", body=" + http::bodyExcerpt(*reply));
  auto record = decodeFileResponse(reply->body);
  if (!record) return base::fail("failed to decode response: " + record.error());

  const std::string localName = fileutil::baseName(record->meta.name.empty() ? fileId : record->meta.name);
  std::string localPath;
  bool usesName = true;
  struct stat st {};
  if (outputPath.empty()) {
    localPath = localName;
  } else if (::stat(outputPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    localPath = fileutil::joinPath(outputPath, localName);
  } else {
    localPath = outputPath;
    usesName = false;
  }
  // The name comes from the gateway: it must not step out of the chosen folder.
  if (usesName && !fileutil::isSafeLocalName(localName))
    return base::fail("invalid file name " + quoted(localName) + " in file record");

  log::debug("downloading file content", {{"output_path", localPath}});
  if (record->blob.signUrl.empty()) return base::fail("failed to download file content: file record has no signed URL");
  auto done = DownloadFromSignURL(record->blob.signUrl, localPath, std::chrono::seconds(30), recordedSize(*record));
  if (!done) return base::fail("failed to download file content: " + done.error());
  log::info("file downloaded", {{"output_path", localPath}});
  return localPath;
}

std::optional<std::uint64_t> recordedSize(const FileResponse& record) {
  const std::string& text = record.meta.sizeBytes;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

base::Result<void> DownloadFromSignURL(const std::string& url, const std::string& path,
                                       std::chrono::milliseconds limit, std::optional<std::uint64_t> maxBytes) {
  const auto deadline = http::Clock::now() + limit;
  // The signed URL is a credential: no error text repeats it.
  if (auto origin = http::originOf(url); !origin) return base::fail("failed to create request: " + origin.error());

  http::Request request;
  request.url = url;
  request.deadline = deadline;
  request.headers = {{"User-Agent", "vexaim-cli/0.0.1"}};
  std::optional<fileutil::ReplacingFile> file;
  std::uint64_t received = 0;
  auto reply = http::Session().perform(request, [&](const char* data, size_t size) -> base::Result<void> {
    // The record's size bounds the file: more is refused as it arrives, decoded or not.
    received += size;
    if (maxBytes && received > *maxBytes)
      return base::fail("file content is longer than the " + std::to_string(*maxBytes) +
                        " bytes its file record gives");
    if (!file) {
      auto created = fileutil::ReplacingFile::create(path);
      if (!created) return created.failure();
      file.emplace(std::move(*created));
    }
    return file->write(data, size);
  });
  if (!reply) return reply.failure();
  if (reply->status != 200) return base::fail("unexpected status code: " + std::to_string(reply->status));
  if (!file) {
    auto created = fileutil::ReplacingFile::create(path);
    if (!created) return created.failure();
    file.emplace(std::move(*created));
  }
  return file->commit();
}

}  // namespace vexaim
