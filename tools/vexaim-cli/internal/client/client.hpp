#pragma once
// The two channels to the gateway, built once per run from the configuration.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "internal/client/config.hpp"
#include "internal/client/http_session.hpp"

namespace vexa::chat::v1 {
class Block;
}

namespace vexaim {

class IMServiceClient;

// The HTTP endpoints for files, bound to the base URL and carrying the token.
class FileHttpClient {
 public:
  FileHttpClient(std::string baseUrl, std::string token);

  // `path` begins with "/"; the reply of any status is given back.
  base::Result<http::Response> send(http::Request request, const std::string& path);
  const std::string& baseUrl() const { return baseUrl_; }

 private:
  http::Session session_;
  std::string baseUrl_;
  std::string token_;
};

class Client {
 public:
  static std::unique_ptr<Client> New(const Config& config);
  ~Client();

  IMServiceClient& IMClient() { return *imClient_; }
  FileHttpClient& FileClient() { return *fileClient_; }
  const std::string& BotToken() const { return config_.BotToken; }

 private:
  Client() = default;
  Config config_;
  std::unique_ptr<http::Session> rpcSession_;
  std::unique_ptr<IMServiceClient> imClient_;
  std::unique_ptr<FileHttpClient> fileClient_;
};

// The gateway's IMService client over `session`, for `baseUrl`; used by New and tests.
std::unique_ptr<IMServiceClient> NewIMServiceClient(http::Session& session, const std::string& baseUrl,
                                                    const std::string& botToken);

struct FileResponse {
  std::string id;
  struct {
    std::string name;
    std::string contentType;
    std::string sizeBytes;
  } meta;
  struct {
    std::string signUrl;
    std::string previewUrl;
  } blob;
};

base::Result<FileResponse> decodeFileResponse(std::string_view body);
base::Result<std::string> decodeUploadResponse(std::string_view body);

// Uploads one file into a chat and gives the resource-link block naming it.
base::Result<vexa::chat::v1::Block> uploadFileAndGetBlock(Client& client, const std::string& chatId,
                                                          const std::string& path);
// Uploads the files in order; the first failure ends the run of uploads.
base::Result<std::vector<vexa::chat::v1::Block>> uploadFilesAndGetBlocks(Client& client, const std::string& chatId,
                                                                         const std::vector<std::string>& paths);

// Fetches a file's record and contents; gives the local path written.
base::Result<std::string> downloadFile(Client& client, const std::string& fileId, const std::string& outputPath,
                                       http::Clock::time_point deadline);

// Writes the contents at a signed URL into `path`, replacing it only on success. With
// `maxBytes`, contents longer than that (after any content decoding) fail as they arrive.
base::Result<void> DownloadFromSignURL(const std::string& url, const std::string& path,
                                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                                       std::optional<std::uint64_t> maxBytes = std::nullopt);

// The size a file record gives, when it gives one that is a byte count.
std::optional<std::uint64_t> recordedSize(const FileResponse& record);

}  // namespace vexaim
