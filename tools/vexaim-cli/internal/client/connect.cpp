#include "internal/client/connect.hpp"

#include <google/protobuf/message_lite.h>

#include <nlohmann/json.hpp>

namespace vexaim::connect {
namespace {

constexpr unsigned char kEndStreamFlag = 0x02;

bool isKnownCode(std::string_view code) {
  static constexpr std::string_view kCodes[] = {
      "canceled", "unknown", "invalid_argument", "deadline_exceeded", "not_found", "already_exists",
      "permission_denied", "resource_exhausted", "failed_precondition", "aborted", "out_of_range",
      "unimplemented", "internal", "unavailable", "data_loss", "unauthenticated"};
  for (std::string_view c : kCodes)
    if (c == code) return true;
  return false;
}

// The Connect error a JSON object describes, when it is one. A code this client
// does not know (or none) takes the one the HTTP status stands for, and the
// gateway's message is kept.
std::optional<base::Error> parseErrorJson(const nlohmann::json& j, std::string_view fallbackCode) {
  if (!j.is_object()) return std::nullopt;
  std::string message;
  if (const auto m = j.find("message"); m != j.end() && m->is_string()) message = m->get<std::string>();
  const auto code = j.find("code");
  const bool known = code != j.end() && code->is_string() && isKnownCode(code->get<std::string>());
  if (!known && message.empty()) return std::nullopt;
  return base::fail(errorText(known ? code->get<std::string>() : std::string(fallbackCode), message));
}

base::Error httpError(const http::Response& response) {
  const std::string code = codeForHttpStatus(response.status);
  if (response.contentType.rfind("application/json", 0) == 0 && !response.truncated) {
    const auto j = nlohmann::json::parse(response.body, nullptr, false);
    if (auto e = parseErrorJson(j, code)) return *e;
  }
  return base::fail(errorText(code, "HTTP status " + http::statusLine(response.status)));
}

std::string envelope(unsigned char flags, const std::string& payload) {
  std::string out;
  out += static_cast<char>(flags);
  const auto n = static_cast<uint32_t>(payload.size());
  out += static_cast<char>(n >> 24);
  out += static_cast<char>(n >> 16);
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(n);
  out += payload;
  return out;
}

std::string timeoutHeader(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - http::Clock::now()).count();
  if (left < 1) left = 1;
  return std::to_string(left);
}

// Splits a stream of enveloped messages as the bytes arrive.
class EnvelopeReader {
 public:
  // Gives each complete envelope to `onEnvelope`, which may stop the stream.
  base::Result<void> feed(const char* data, size_t size,
                          const std::function<base::Result<bool>(unsigned char, std::string_view)>& onEnvelope) {
    buffer_.append(data, size);
    size_t pos = 0;
    while (!stopped_ && buffer_.size() - pos >= 5) {
      const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + pos);
      const uint32_t n = (uint32_t(p[1]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 8) | uint32_t(p[4]);
      if (n > http::Request::kDefaultMaxBody)
        return base::fail("message of " + std::to_string(n) + " bytes is larger than the limit of " +
                              std::to_string(http::Request::kDefaultMaxBody >> 20) + " MiB",
                          http::kReplyTooLarge);
      if (buffer_.size() - pos - 5 < n) break;
      auto go = onEnvelope(p[0], std::string_view(buffer_).substr(pos + 5, n));
      if (!go) return go.failure();
      if (!*go) stopped_ = true;
      pos += 5 + n;
    }
    buffer_.erase(0, pos);
    return {};
  }
  bool pending() const { return !buffer_.empty(); }
  bool stopped() const { return stopped_; }

 private:
  std::string buffer_;
  bool stopped_ = false;
};

// The end-of-stream message: an error, or nothing.
base::Result<void> endOfStream(std::string_view payload) {
  const auto j = nlohmann::json::parse(payload, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return base::fail(errorText("internal", "malformed end-of-stream message"));
  if (const auto e = j.find("error"); e != j.end() && !e->is_null()) {
    if (auto err = parseErrorJson(*e, "unknown")) return *err;
    return base::fail(errorText("unknown", ""));
  }
  return {};
}

}  // namespace

std::string errorText(std::string_view code, std::string_view message) {
  std::string out(code);
  if (!message.empty()) {
    out += ": ";
    out += message;
  }
  return out;
}

std::string codeForHttpStatus(long status) {
  switch (status) {
    case 400: return "internal";
    case 401: return "unauthenticated";
    case 403: return "permission_denied";
    case 404: return "unimplemented";
    case 429:
    case 502:
    case 503:
    case 504: return "unavailable";
    default: return "unknown";
  }
}

std::string trimTrailingSlashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

Transport::Transport(http::Session& session, std::string baseUrl, std::vector<UnaryInterceptor> interceptors,
                     std::chrono::milliseconds requestTimeout)
    : session_(session),
      baseUrl_(trimTrailingSlashes(baseUrl)),
      interceptors_(std::move(interceptors)),
      requestTimeout_(requestTimeout) {}

std::string Transport::procedureUrl(std::string_view service, std::string_view procedure) const {
  return baseUrl_ + "/" + std::string(service) + "/" + std::string(procedure);
}

http::Request Transport::newRequest(const std::string& url, std::string_view contentType, Deadline deadline) const {
  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", std::string(contentType)},
                     {"Connect-Protocol-Version", "1"},
                     {"Connect-Timeout-Ms", timeoutHeader(deadline)},
                     {"User-Agent", "vexaim-cli/0.0.1"}};
  request.deadline = std::min(deadline, http::Clock::now() + requestTimeout_);
  return request;
}

base::Error Transport::transportError(const base::Error& failure) const {
  if (failure.code == http::kDeadlineExceeded) return base::fail(errorText("deadline_exceeded", failure.message));
  if (failure.code == http::kReplyTooLarge) return base::fail(errorText("resource_exhausted", failure.message));
  if (failure.code == http::kUndecodable) return base::fail(errorText("internal", failure.message));
  return base::fail(errorText("unavailable", failure.message));
}

base::Result<void> Transport::unary(const std::string& url, const google::protobuf::MessageLite& request,
                                    google::protobuf::MessageLite& response, Deadline deadline) {
  http::Request http = newRequest(url, "application/proto", deadline);
  if (!request.SerializeToString(&http.body)) return base::fail(errorText("internal", "marshal request"));
  for (const auto& intercept : interceptors_) intercept(http);
  auto reply = session_.perform(http);
  if (!reply) return transportError(reply.failure());
  if (reply->status != 200) return httpError(*reply);
  if (reply->contentType.rfind("application/proto", 0) != 0)
    return base::fail(errorText("internal", "invalid content-type: \"" + reply->contentType +
                                                "\"; expecting \"application/proto\""));
  if (!response.ParseFromString(reply->body))
    return base::fail(errorText("internal", "unmarshal into " + response.GetTypeName() + ": invalid wire format"));
  return {};
}

base::Result<void> Transport::serverStream(const std::string& url, const google::protobuf::MessageLite& request,
                                           const std::function<base::Result<bool>(std::string_view)>& onMessage,
                                           Deadline deadline) {
  http::Request http = newRequest(url, "application/connect+proto", deadline);
  // A stream may outlive a single request's time limit; only its deadline bounds it.
  http.deadline = deadline;
  std::string payload;
  if (!request.SerializeToString(&payload)) return base::fail(errorText("internal", "marshal request"));
  http.body = envelope(0, payload);

  EnvelopeReader reader;
  bool ended = false;
  base::Result<void> endResult;
  // A message the receiver could not take ends the stream with its own error (already a
  // Connect error text), not the transport's.
  std::optional<base::Error> messageFailure;
  auto onEnvelope = [&](unsigned char flags, std::string_view body) -> base::Result<bool> {
    if (flags & kEndStreamFlag) {
      ended = true;
      endResult = endOfStream(body);
      return false;
    }
    auto go = onMessage(body);
    if (!go) messageFailure = go.failure();
    return go;
  };
  auto reply = session_.perform(http, [&](const char* data, size_t size) -> base::Result<void> {
    if (reader.stopped()) return base::fail("stream closed");
    return reader.feed(data, size, onEnvelope);
  });
  if (messageFailure) return *messageFailure;
  if (!reply) {
    if (reader.stopped() && !ended) return {};
    if (ended) return endResult;
    return transportError(reply.failure());
  }
  if (reply->status != 200) return httpError(*reply);
  if (!ended) return base::fail(errorText("internal", "stream ended without an end-of-stream message"));
  return endResult;
}

base::Result<void> Transport::clientStream(const std::string& url,
                                           const std::vector<const google::protobuf::MessageLite*>& requests,
                                           google::protobuf::MessageLite& response, Deadline deadline) {
  http::Request http = newRequest(url, "application/connect+proto", deadline);
  for (const auto* message : requests) {
    std::string payload;
    if (!message->SerializeToString(&payload)) return base::fail(errorText("internal", "marshal request"));
    http.body += envelope(0, payload);
  }
  auto reply = session_.perform(http);
  if (!reply) return transportError(reply.failure());
  if (reply->status != 200) return httpError(*reply);

  EnvelopeReader reader;
  int messages = 0;
  base::Result<void> endResult = base::fail(errorText("internal", "stream ended without an end-of-stream message"));
  auto fed = reader.feed(reply->body.data(), reply->body.size(),
                         [&](unsigned char flags, std::string_view body) -> base::Result<bool> {
                           if (flags & kEndStreamFlag) {
                             endResult = endOfStream(body);
                             return false;
                           }
                           ++messages;
                           if (!response.ParseFromString(std::string(body)))
                             return base::fail(errorText("internal", "unmarshal into " + response.GetTypeName()));
                           return true;
                         });
  if (!fed) return fed;
  if (!endResult) return endResult;
  if (messages != 1) return base::fail(errorText("unimplemented", "unary stream has " + std::to_string(messages) + " messages"));
  return {};
}

}  // namespace vexaim::connect
