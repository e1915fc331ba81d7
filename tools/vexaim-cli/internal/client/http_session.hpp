#pragma once
// One HTTP connection pool over libcurl, used by the gateway clients.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  // The most a successful reply held in `Response::body` may be; a larger one fails
  // with kReplyTooLarge instead of filling memory. A reply given to a sink is not bounded.
  size_t maxBody = kDefaultMaxBody;

  static constexpr size_t kDefaultMaxBody = size_t{64} << 20;
};

struct Response {
  long status = 0;
  std::string contentType;
  // The decoded body. Of a reply other than 200 only the first kErrorBodyKept bytes
  // are read, and `truncated` says whether more was sent.
  std::string body;
  bool truncated = false;
};

// How much of an error reply's body is read: enough for any error document.
inline constexpr size_t kErrorBodyKept = size_t{64} << 10;

// Receives the body of a 200 reply piece by piece instead of `Response::body`.
using Sink = std::function<base::Result<void>(const char* data, size_t size)>;

// Error code of a request that ran out of time.
inline constexpr int kDeadlineExceeded = 110;
// Error code of a successful reply larger than its request's `maxBody`.
inline constexpr int kReplyTooLarge = 111;
// Error code of a reply whose content encoding cannot be decoded.
inline constexpr int kUndecodable = 112;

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

// An error reply's body as an error message shows it: at most 1 KiB, cut at a
// character boundary and marked when there was more.
std::string bodyExcerpt(const Response& response);

// The proxy the environment names for a URL scheme ("http" or "https"), as the usual
// clients read it: the scheme's variable in lower or upper case, then ALL_PROXY.
// HTTP_PROXY in upper case is not read under CGI (REQUEST_METHOD set), where a
// request's "Proxy" header would arrive as that variable. Empty: no proxy.
std::string proxyFromEnvironment(std::string_view scheme);

// Scheme, host and port of an absolute http(s) URL, or an error.
base::Result<std::string> originOf(const std::string& url);

}  // namespace vexaim::http
