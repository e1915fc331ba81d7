#pragma once
// One HTTP connection pool over libcurl, used by the gateway clients.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vexaim::http {

using Clock = std::chrono::steady_clock;

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  // Credentials: sent to the origin of `url` only, never to another origin
  // that a redirect names.
  std::vector<Header> originHeaders;
  std::string body;
  // A body of unknown length produced while it is sent (chunked); gives 0 at
  // its end. Such a request is not sent again on a redirect that keeps the body.
  std::function<base::Result<size_t>(char* buffer, size_t capacity)> bodyStream;
  std::optional<Clock::time_point> deadline;
  std::chrono::milliseconds connectTimeout{0};
};

struct Response {
  long status = 0;
  std::string contentType;
  std::string body;
};

// Receives the body of a 200 reply piece by piece instead of `Response::body`.
using Sink = std::function<base::Result<void>(const char* data, size_t size)>;

// Error code of a request that ran out of time.
inline constexpr int kDeadlineExceeded = 110;

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends the request, following up to ten redirects to http or https URLs.
  // A failure's text is the transport's reason ("context deadline exceeded"
  // when the deadline passed).
  base::Result<Response> perform(const Request& request, const Sink& sink = {});

 private:
  void* curl_;
  bool cookiesOn_ = false;
};

// "200 OK" style text of a status code.
std::string statusLine(long status);

// Scheme, host and port of an absolute http(s) URL, or an error.
base::Result<std::string> originOf(const std::string& url);

}  // namespace vexaim::http
