#include "pptd_core/fonts/http_fetch.hpp"

#include <curl/curl.h>

#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/fonts/font_messages.hpp"
#include "pptd_core/fonts/http_fetch_testing.hpp"
#include "platform/on_demand_library.hpp"

namespace pptd {
namespace {

// libcurl and the nearly thirty libraries under it (TLS, HTTP/2, LDAP, Kerberos...) are opened
// with the first request: runs that download nothing start without mapping them.
platform::OnDemandLibrary& curl_library() {
  static platform::OnDemandLibrary library("libcurl.so.4");
  return library;
}
#define VEXA_CURL(name) \
  const platform::OnDemandFunction<decltype(::name)> name##_{curl_library(), #name};
VEXA_CURL(curl_url)
VEXA_CURL(curl_url_set)
VEXA_CURL(curl_url_get)
VEXA_CURL(curl_url_cleanup)
VEXA_CURL(curl_free)
VEXA_CURL(curl_global_init)
VEXA_CURL(curl_easy_init)
VEXA_CURL(curl_easy_cleanup)
VEXA_CURL(curl_easy_reset)
VEXA_CURL(curl_easy_setopt)
VEXA_CURL(curl_easy_getinfo)
VEXA_CURL(curl_easy_perform)
VEXA_CURL(curl_easy_strerror)
#undef VEXA_CURL

bool valid_proxy_address(const std::string& value) {
  CURLU* u = curl_url_();
  bool ok = false;
  if (curl_url_set_(u, CURLUPART_URL, value.c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get_(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get_(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
      static constexpr const char* kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
      for (const char* s : kSchemes)
        if (std::strcmp(scheme, s) == 0) ok = true;
    }
    curl_free_(scheme);
    curl_free_(host);
  }
  curl_url_cleanup_(u);
  return ok;
}

// In the order they are taken: the first usable one wins.
constexpr const char* kProxyVariables[] = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY",
                                           "https_proxy", "HTTP_PROXY", "http_proxy"};

std::optional<std::string> proxy_from_environment() {
  for (const char* name : kProxyVariables) {
    auto v = env_setting(name);
    if (v && valid_proxy_address(*v)) return v;
  }
  return std::nullopt;
}

std::optional<std::string> no_proxy_from_environment() {
  if (env_is_set_as_text("NO_PROXY")) return env_setting("NO_PROXY");
  return env_setting("no_proxy");
}

// One easy handle reused for every request, so connections are kept between requests.
class HttpAgent {
 public:
  explicit HttpAgent(const HttpAgentTestSettings& test) : handle_(curl_easy_init_()), test_(test) {
    proxy_ = proxy_from_environment();
    no_proxy_ = no_proxy_from_environment();
  }
  ~HttpAgent() { curl_easy_cleanup_(handle_); }
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  base::Result<Bytes> get(const std::string& url, const std::optional<std::string>& user_agent);

 private:
  struct Transfer {
    CURL* handle;
    Bytes body;
    long status = 0;
    bool saw_location = false;
    bool response_arrived = false;  // headers of the response that is not followed
    bool bad_status = false;
    bool too_big = false;
  };

  static size_t on_header(char* data, size_t size, size_t count, void* user);
  static size_t on_body(char* data, size_t size, size_t count, void* user);
  void configure(const std::string& url, const std::optional<std::string>& user_agent, Transfer& t,
                 char* error_buffer);

  CURL* handle_;
  HttpAgentTestSettings test_;
  std::optional<std::string> proxy_;
  std::optional<std::string> no_proxy_;
};

size_t HttpAgent::on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t.saw_location = false;
    curl_easy_getinfo_(t.handle, CURLINFO_RESPONSE_CODE, &t.status);
  } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    t.saw_location = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = t.status < 200;
    const bool followed = t.status >= 300 && t.status < 400 && t.saw_location;
    if (!interim && !followed) t.response_arrived = true;
  }
  return n;
}

size_t HttpAgent::on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  curl_easy_getinfo_(t.handle, CURLINFO_RESPONSE_CODE, &t.status);
  t.response_arrived = true;
  if (t.status < 200 || t.status > 299) {
    t.bad_status = true;
    return 0;  // the body of a refused response is never needed
  }
  if (t.body.size() + n > kMaxResponseBytes) {
    t.too_big = true;
    return 0;
  }
  t.body.insert(t.body.end(), data, data + n);
  return n;
}

void HttpAgent::configure(const std::string& url, const std::optional<std::string>& user_agent, Transfer& t,
                          char* error_buffer) {
  CURL* h = handle_;
  curl_easy_reset_(h);
  curl_easy_setopt_(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt_(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt_(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt_(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt_(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt_(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt_(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt_(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt_(h, CURLOPT_TIMEOUT_MS, test_.timeout_ms > 0 ? test_.timeout_ms : kRequestTimeoutMs);
  curl_easy_setopt_(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt_(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!test_.ca_file.empty()) curl_easy_setopt_(h, CURLOPT_CAINFO, test_.ca_file.c_str());
  // Explicit values keep libcurl from consulting the proxy variables by its own rules.
  curl_easy_setopt_(h, CURLOPT_PROXY, proxy_ ? proxy_->c_str() : "");
  curl_easy_setopt_(h, CURLOPT_NOPROXY, no_proxy_ ? no_proxy_->c_str() : "");
  curl_easy_setopt_(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (user_agent) curl_easy_setopt_(h, CURLOPT_USERAGENT, user_agent->c_str());
  curl_easy_setopt_(h, CURLOPT_HEADERFUNCTION, &HttpAgent::on_header);
  curl_easy_setopt_(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt_(h, CURLOPT_WRITEFUNCTION, &HttpAgent::on_body);
  curl_easy_setopt_(h, CURLOPT_WRITEDATA, &t);
}

base::Result<Bytes> HttpAgent::get(const std::string& url, const std::optional<std::string>& user_agent) {
  if (handle_ == nullptr) return base::fail(font_messages::request_failed(url, "could not create the HTTP agent"));
  Transfer t{handle_};
  char error_buffer[CURL_ERROR_SIZE] = {0};
  configure(url, user_agent, t, error_buffer);
  const CURLcode rc = curl_easy_perform_(handle_);
  const std::string why = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror_(rc);

  if (rc == CURLE_OK) curl_easy_getinfo_(handle_, CURLINFO_RESPONSE_CODE, &t.status);
  if (t.bad_status || (rc == CURLE_OK && (t.status < 200 || t.status > 299)))
    return base::fail(font_messages::request_failed_status(t.status, url));
  if (t.too_big)
    return base::fail(font_messages::response_too_large(kMaxResponseMiB, url));
  if (rc != CURLE_OK) {
    if (t.response_arrived) {
      if (t.status < 200 || t.status > 299)
        return base::fail(font_messages::request_failed_status(t.status, url));
      return base::fail(font_messages::read_failed(url, why));
    }
    return base::fail(font_messages::request_failed(url, why));
  }
  return std::move(t.body);
}

// The host of a plain http(s) address ("https://host[:port]/..."), or none for any other
// form (user info, an IPv6 literal, unusual characters), which libcurl alone reads.
std::optional<std::string> plain_host(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!url.starts_with(scheme)) continue;
    std::string_view rest = url.substr(scheme.size());
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority.substr(0, authority.find(':'));
    if (host.empty()) return std::nullopt;
    for (char c : host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return std::nullopt;
    return std::string(host);
  }
  return std::nullopt;
}

bool proxy_variable_set() {
  for (const char* name : kProxyVariables)
    if (env_setting(name)) return true;
  return false;
}

// Offline, a run asking for a registry font would open libcurl and the libraries under it
// only to learn that the host has no address. Before libcurl is open, a host that the
// system's resolver (the one libcurl uses) does not know fails here with libcurl's words.
std::atomic<bool> g_http_opened{false};
std::optional<std::string> unresolved_host(std::string_view url) {
  if (g_http_opened.load(std::memory_order_acquire) || proxy_variable_set()) return std::nullopt;
  auto host = plain_host(url);
  if (!host) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host->c_str(), nullptr, &hints, &found);
  if (found) ::freeaddrinfo(found);
  if (rc == EAI_NONAME || rc == EAI_AGAIN || rc == EAI_FAIL || rc == EAI_NODATA)
    return "Could not resolve host: " + *host;
  return std::nullopt;
}

std::mutex g_agent_mutex;
std::unique_ptr<HttpAgent> g_agent;
HttpAgentTestSettings g_test_settings;

// Opens and initialises libcurl once; false when it cannot be opened.
bool http_library_ready() {
  if (!curl_library().load()) return false;
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init_(CURL_GLOBAL_DEFAULT); });
  g_http_opened.store(true, std::memory_order_release);
  return true;
}

HttpAgent& agent() {
  if (!g_agent) g_agent = std::make_unique<HttpAgent>(g_test_settings);
  return *g_agent;
}

}  // namespace

void reset_http_agent_for_testing(const std::optional<HttpAgentTestSettings>& settings) {
  std::lock_guard lock(g_agent_mutex);
  g_agent.reset();
  g_test_settings = settings.value_or(HttpAgentTestSettings{});
}

void prepare_http() { http_library_ready(); }

base::Result<Bytes> http_get_bytes(std::string_view url, const std::optional<std::string>& user_agent) {
  if (auto why = unresolved_host(url)) return base::fail(font_messages::request_failed(url, *why));
  if (!http_library_ready()) return base::fail(font_messages::request_failed(url, curl_library().error()));
  std::lock_guard lock(g_agent_mutex);
  return agent().get(std::string(url), user_agent);
}

bool has_font_signature(const Bytes& b) {
  if (b.size() < 4) return false;
  return (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || std::memcmp(b.data(), "OTTO", 4) == 0 ||
         std::memcmp(b.data(), "true", 4) == 0;
}

base::Result<Bytes> download_font_file(std::string_view url) {
  auto body = http_get_bytes(url);
  if (!body) return body;
  if (!has_font_signature(*body))
    return base::fail(font_messages::not_a_font(url));
  return body;
}

}  // namespace pptd
