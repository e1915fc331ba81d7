#include "internal/client/http_session.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vexaim::http {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct Transfer {
  CURL* curl = nullptr;
  const Sink* sink = nullptr;
  const Request* request = nullptr;
  Response* response = nullptr;
  std::optional<base::Error> callbackError;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 200 && t->sink != nullptr && *t->sink) {
    auto written = (*t->sink)(data, n);
    if (!written) {
      t->callbackError = written.failure();
      return 0;
    }
    return n;
  }
  t->response->body.append(data, n);
  return n;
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

// Loopback peers are never reached through a proxy.
std::string noProxyList() {
  std::string list;
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') {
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
    Transfer transfer{curl, &sink, &request, &response, std::nullopt};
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
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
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
    if (rc != CURLE_OK)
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
