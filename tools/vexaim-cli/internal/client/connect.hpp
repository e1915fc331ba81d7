#pragma once
// Calls over the Connect protocol with binary protobuf messages.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "internal/client/http_session.hpp"

namespace google::protobuf {
class MessageLite;
}

namespace vexaim::connect {

using Deadline = http::Clock::time_point;

// Sees and may change every unary call's request before it is sent.
using UnaryInterceptor = std::function<void(http::Request&)>;

// "code" or "code: message", the text of a failed call.
std::string errorText(std::string_view code, std::string_view message);
// The error code a bare HTTP status stands for.
std::string codeForHttpStatus(long status);

class Transport {
 public:
  Transport(http::Session& session, std::string baseUrl, std::vector<UnaryInterceptor> interceptors,
            std::chrono::milliseconds requestTimeout);

  // The URL of a procedure of the service `service`.
  std::string procedureUrl(std::string_view service, std::string_view procedure) const;

  base::Result<void> unary(const std::string& url, const google::protobuf::MessageLite& request,
                           google::protobuf::MessageLite& response, Deadline deadline);

  // Sends one request and hands each received message's bytes to `onMessage`
  // until the stream ends; `onMessage` returning false stops early.
  base::Result<void> serverStream(const std::string& url, const google::protobuf::MessageLite& request,
                                  const std::function<base::Result<bool>(std::string_view)>& onMessage,
                                  Deadline deadline);

  // Sends the requests one after another and reads the one response.
  base::Result<void> clientStream(const std::string& url,
                                  const std::vector<const google::protobuf::MessageLite*>& requests,
                                  google::protobuf::MessageLite& response, Deadline deadline);

 private:
  http::Request newRequest(const std::string& url, std::string_view contentType, Deadline deadline) const;
  base::Error transportError(const base::Error& failure) const;

  http::Session& session_;
  std::string baseUrl_;
  std::vector<UnaryInterceptor> interceptors_;
  std::chrono::milliseconds requestTimeout_;
};

// Base URL with every trailing "/" removed.
std::string trimTrailingSlashes(std::string_view url);

}  // namespace vexaim::connect
