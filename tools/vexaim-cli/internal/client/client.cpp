#include "internal/client/client.hpp"

#include "internal/client/connect.hpp"
#include "internal/client/im_service_client.hpp"
#include "internal/client/json_fields.hpp"

namespace vexaim {
namespace {

constexpr auto kRpcRequestLimit = std::chrono::seconds(30);
constexpr auto kFileRequestLimit = std::chrono::seconds(180);
constexpr auto kDialLimit = std::chrono::seconds(30);

}  // namespace

FileHttpClient::FileHttpClient(std::string baseUrl, std::string token)
    : baseUrl_(connect::trimTrailingSlashes(baseUrl)), token_(std::move(token)) {}

base::Result<http::Response> FileHttpClient::send(http::Request request, const std::string& path) {
  request.url = baseUrl_ + path;
  request.originHeaders.push_back({"X-Vexa-Bot-Token", token_});
  const auto limit = http::Clock::now() + kFileRequestLimit;
  request.deadline = request.deadline ? std::min(*request.deadline, limit) : limit;
  request.connectTimeout = kDialLimit;
  return session_.perform(request);
}

std::unique_ptr<IMServiceClient> NewIMServiceClient(http::Session& session, const std::string& baseUrl,
                                                    const std::string& botToken) {
  std::vector<connect::UnaryInterceptor> interceptors;
  interceptors.emplace_back([botToken](http::Request& request) {
    request.originHeaders.push_back({"X-Vexa-Bot-Token", botToken});
  });
  return std::make_unique<IMServiceClient>(std::make_unique<connect::Transport>(
      session, connect::trimTrailingSlashes(baseUrl), std::move(interceptors), kRpcRequestLimit));
}

std::unique_ptr<Client> Client::New(const Config& config) {
  std::unique_ptr<Client> client(new Client());
  client->config_ = config;
  client->rpcSession_ = std::make_unique<http::Session>();
  client->imClient_ = NewIMServiceClient(*client->rpcSession_, config.VexaAPIHost, config.BotToken);
  client->fileClient_ = std::make_unique<FileHttpClient>(config.VexaAPIHost, config.BotToken);
  return client;
}

Client::~Client() = default;

base::Result<FileResponse> decodeFileResponse(std::string_view body) {
  jsonfields::Json doc;
  std::string error;
  if (!jsonfields::parse(body, doc, error)) return base::fail(error);
  jsonfields::Reader r(doc);
  FileResponse out;
  out.id = r.string(r.root(), "id", "id");
  const auto* meta = r.object(r.root(), "meta", "meta");
  out.meta.name = r.string(meta, "name", "meta.name");
  out.meta.contentType = r.string(meta, "contentType", "meta.contentType");
  out.meta.sizeBytes = r.integerText(meta, "sizeBytes", "meta.sizeBytes");
  const auto* blob = r.object(r.root(), "blob", "blob");
  out.blob.signUrl = r.string(blob, "signUrl", "blob.signUrl");
  out.blob.previewUrl = r.string(blob, "previewUrl", "blob.previewUrl");
  if (!r.ok()) return base::fail(r.error());
  return out;
}

base::Result<std::string> decodeUploadResponse(std::string_view body) {
  jsonfields::Json doc;
  std::string error;
  if (!jsonfields::parse(body, doc, error)) return base::fail(error);
  jsonfields::Reader r(doc);
  const auto* file = r.object(r.root(), "file", "file");
  std::string id = r.string(file, "id", "file.id");
  if (!r.ok()) return base::fail(r.error());
  return id;
}

}  // namespace vexaim
