#include "internal/client/http_session.hpp"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace vexaim::http {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Undoes a reply's content encoding as its bytes arrive: none, or gzip (an
// intermediary may compress a reply on its own).
class BodyDecoder {
 public:
  BodyDecoder() = default;
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;
  ~BodyDecoder() {
    if (inflating_) inflateEnd(&z_);
  }

  // Chooses the decoding of a reply's Content-Encoding; an encoding it cannot undo is an error.
  base::Result<void> start(std::string_view encoding) {
    if (encoding.empty() || encoding == "identity") return {};
    if (encoding != "gzip" && encoding != "x-gzip")
      return base::fail("unsupported Content-Encoding \"" + std::string(encoding) + "\"", kUndecodable);
    z_ = z_stream{};
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) return base::fail("cannot start gzip decoding", kUndecodable);
    inflating_ = true;
    return {};
  }

  // Hands the decoded bytes of `data` to `deliver`, which gives false to stop.
  base::Result<bool> feed(const char* data, size_t size, const std::function<bool(const char*, size_t)>& deliver) {
    if (!inflating_) return deliver(data, size);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    char out[64 << 10];
    while (z_.avail_in > 0) {
      if (ended_) {
        // Another gzip member follows the last one.
        if (inflateReset(&z_) != Z_OK) return base::fail("malformed gzip reply body", kUndecodable);
        ended_ = false;
      }
      z_.next_out = reinterpret_cast<Bytef*>(out);
      z_.avail_out = sizeof out;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return base::fail("malformed gzip reply body", kUndecodable);
      const size_t produced = sizeof out - z_.avail_out;
      if (produced > 0 && !deliver(out, produced)) return false;
      if (rc == Z_STREAM_END) ended_ = true;
      if (rc == Z_BUF_ERROR && produced == 0) break;
    }
    return true;
  }

  // A gzip body that stopped before its end is an error.
  base::Result<void> finish() const {
    if (inflating_ && !ended_) return base::fail("gzip reply body ends early", kUndecodable);
    return {};
  }

 private:
  z_stream z_{};
  bool inflating_ = false;
  bool ended_ = false;
};

struct Transfer {
  CURL* curl = nullptr;
  const Sink* sink = nullptr;
  const Request* request = nullptr;
  Response* response = nullptr;
  std::optional<base::Error> callbackError;
  std::string contentEncoding;
  std::optional<BodyDecoder> decoder;
  bool stoppedReading = false;  // an error reply's body was cut
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each reply (an interim one, a proxy's CONNECT answer) starts with its status line.
  if (line.rfind("HTTP/", 0) == 0) {
    t->contentEncoding.clear();
    return line.size();
  }
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos && lowered(trimmed(line.substr(0, colon))) == "content-encoding") {
    if (!t->contentEncoding.empty()) t->contentEncoding += ", ";
    t->contentEncoding += lowered(trimmed(line.substr(colon + 1)));
  }
  return line.size();
}

// Takes decoded bytes: into the sink, into the bounded body, or the first bytes of an error.
bool deliver(Transfer* t, long status, const char* data, size_t n) {
  if (status == 200 && t->sink != nullptr && *t->sink) {
    auto written = (*t->sink)(data, n);
    if (!written) {
      t->callbackError = written.failure();
      return false;
    }
    return true;
  }
  std::string& body = t->response->body;
  if (status == 200) {
    if (n > t->request->maxBody - std::min(t->request->maxBody, body.size())) {
      t->callbackError = base::fail("reply body is larger than " + std::to_string(t->request->maxBody >> 20) + " MiB",
                                    kReplyTooLarge);
      return false;
    }
    body.append(data, n);
    return true;
  }
  const size_t room = kErrorBodyKept - std::min(kErrorBodyKept, body.size());
  body.append(data, std::min(room, n));
  if (n > room) {
    t->response->truncated = true;
    t->stoppedReading = true;
    return false;
  }
  return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (!t->decoder) {
    t->decoder.emplace();
    if (auto started = t->decoder->start(t->contentEncoding); !started) {
      t->callbackError = started.failure();
      return 0;
    }
  }
  auto fed = t->decoder->feed(data, n, [&](const char* d, size_t k) { return deliver(t, status, d, k); });
  if (!fed) {
    t->callbackError = fed.failure();
    return 0;
  }
  return *fed ? n : 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  auto got = t->request->bodyStream(buffer, size * count);
  if (!got) {
    t->callbackError = got.failure();
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

const char* environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// Loopback peers are never reached through a proxy.
std::string noProxyList() {
  std::string list;
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = environment(name)) {
      list = v;
      break;
    }
  }
  if (list == "*") return list;
  if (!list.empty()) list += ',';
  return list + "localhost,127.0.0.1,::1";
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

base::Result<std::string> schemeOf(const std::string& url) {
  CURLU* u = curl_url();
  char* scheme = nullptr;
  const CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_OK) curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
  std::string out = scheme != nullptr ? scheme : "";
  curl_free(scheme);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return base::fail(std::string("invalid URL: ") + curl_url_strerror(rc));
  return out;
}

}  // namespace

std::string statusLine(long status) {
  static const std::pair<long, const char*> kTexts[] = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"},
      {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {408, "Request Timeout"}, {409, "Conflict"}, {413, "Request Entity Too Large"},
      {415, "Unsupported Media Type"}, {429, "Too Many Requests"}, {500, "Internal Server Error"},
      {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}};
  std::string out = std::to_string(status);
  for (const auto& [code, text] : kTexts)
    if (code == status) return out + " " + text;
  return out;
}

std::string bodyExcerpt(const Response& response) {
  constexpr size_t kShown = 1024;
  const std::string& body = response.body;
  if (body.size() <= kShown && !response.truncated) return body;
  size_t cut = std::min(kShown, body.size());
  // Back up to the start of a UTF-8 sequence so no character is split.
  while (cut > 0 && cut < body.size() && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return body.substr(0, cut) + "\u2026 (cut)";
}

std::string proxyFromEnvironment(std::string_view scheme) {
  const bool cgi = environment("REQUEST_METHOD") != nullptr;
  const char* own = scheme == "https" ? environment("https_proxy") : environment("http_proxy");
  if (own == nullptr) {
    if (scheme == "https")
      own = environment("HTTPS_PROXY");
    else if (!cgi)
      own = environment("HTTP_PROXY");
  }
  if (own == nullptr) own = environment("all_proxy");
  if (own == nullptr) own = environment("ALL_PROXY");
  return own != nullptr ? own : "";
}

base::Result<std::string> originOf(const std::string& url) {
  CURLU* u = curl_url();
  std::string origin;
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    std::string s = scheme ? scheme : "";
    std::string h = host ? host : "";
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    origin = s + "://" + h + ":" + (port ? port : "");
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return base::fail(std::string("invalid URL: ") + curl_url_strerror(rc));
  return origin;
}

Session::Session() {
  static CurlGlobal global;
  curl_ = curl_easy_init();
}

Session::~Session() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

base::Result<Response> Session::perform(const Request& original, const Sink& sink) {
  CURL* curl = static_cast<CURL*>(curl_);
  Request request = original;
  auto firstOrigin = originOf(original.url);
  if (!firstOrigin) return firstOrigin.failure();
  const std::string noProxy = noProxyList();

  for (int redirects = 0;; ++redirects) {
    auto scheme = schemeOf(request.url);
    if (!scheme) return scheme.failure();
    if (*scheme != "http" && *scheme != "https")
      return base::fail("unsupported protocol scheme \"" + *scheme + "\"");

    long timeoutMs = 0;
    if (request.deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*request.deadline - Clock::now());
      if (left.count() <= 0) return base::fail("context deadline exceeded", kDeadlineExceeded);
      timeoutMs = static_cast<long>(left.count());
    }

    // Every option is set on every request: resetting the handle would lose
    // the in-memory cookies (and leaks inside libcurl when they are on).
    Response response;
    Transfer transfer{curl, &sink, &request, &response, std::nullopt, {}, std::nullopt, false};
    // Set on every request: libcurl alone would not read an upper-case HTTP_PROXY.
    const std::string proxy = proxyFromEnvironment(*scheme);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (!cookiesOn_) {
      curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
      cookiesOn_ = true;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    curl_easy_setopt(curl, CURLOPT_READDATA, static_cast<void*>(nullptr));

    struct curl_slist* headers = nullptr;
    const auto sameOrigin = originOf(request.url);
    std::vector<std::string> lines;
    for (const Header& h : request.headers) lines.push_back(h.name + ": " + h.value);
    if (sameOrigin && *sameOrigin == *firstOrigin)
      for (const Header& h : request.originHeaders) lines.push_back(h.name + ": " + h.value);
    lines.emplace_back("Expect:");

    if (request.method == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      if (request.bodyStream) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        lines.emplace_back("Transfer-Encoding: chunked");
      } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      }
      if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    for (const std::string& l : lines) headers = curl_slist_append(headers, l.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (transfer.callbackError) return *transfer.callbackError;
    if (rc == CURLE_OPERATION_TIMEDOUT) return base::fail("context deadline exceeded", kDeadlineExceeded);
    if (rc == CURLE_OK && transfer.decoder)
      if (auto finished = transfer.decoder->finish(); !finished) return finished.failure();
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stoppedReading))
      return base::fail(errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc)));

    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType != nullptr) response.contentType = contentType;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (!isRedirect(response.status) || location == nullptr) return response;

    const bool keepsBody = response.status == 307 || response.status == 308;
    // A streamed body cannot be produced twice: the redirect reply is the answer.
    if (keepsBody && request.bodyStream) return response;
    if (redirects >= 10) return base::fail("stopped after 10 redirects");
    request.url = location;
    if (!keepsBody && request.method != "GET") {
      request.method = "GET";
      request.body.clear();
      request.bodyStream = nullptr;
    }
  }
}

}  // namespace vexaim::http
