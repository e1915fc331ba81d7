// The only translation unit that includes Boost.Beast.
#include "RRDesktopBridge/notification_client.hpp"

// First: the OpenSSL functions Boost calls are looked up once a secure connection is made.
#include "RRDesktopBridge/openssl_on_demand.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json_read.hpp"
#include "base/url.hpp"

namespace rr {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = base::json::Json;
using SteadyClock = std::chrono::steady_clock;

base::Error unavailable() { return base::fail(std::string(RecordingNotificationError::kUnavailable)); }
base::Error invalidReply() { return base::fail(std::string(RecordingNotificationError::kInvalidReply)); }
base::Error ambiguous() { return base::fail(std::string(RecordingNotificationError::kAmbiguousWorkspace)); }

std::int64_t uptimeMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

std::string resolvedPath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(path).lexically_normal(), ec);
  std::string s = ec ? std::filesystem::path(path).lexically_normal().string() : p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

struct Endpoint {
  bool secure = false;
  std::string host;  // without IPv6 brackets
  std::string port;
  std::string target;  // path and query
  std::string token;
};

base::Result<Endpoint> readEndpoint(const std::string& statePath) {
  if (statePath.empty() || statePath[0] != '/') return unavailable();
  std::ifstream in(statePath, std::ios::binary);
  if (!in) return unavailable();
  std::stringstream buf;
  buf << in.rdbuf();
  auto parsed = base::json::parse(buf.str());
  if (!parsed || !parsed->is_object()) return unavailable();
  const Json& root = *parsed;
  auto walk = [&](std::initializer_list<const char*> keys) -> const Json* {
    const Json* v = &root;
    for (const char* k : keys) {
      if (!v->is_object()) return nullptr;
      auto it = v->find(k);
      if (it == v->end()) return nullptr;
      v = &*it;
    }
    return v->is_string() ? v : nullptr;
  };
  const Json* url = walk({"control", "endpoint", "url"});
  const Json* token = walk({"control", "auth", "token"});
  if (!url || !token) return unavailable();
  auto parts = base::parseUrl(url->get<std::string>());
  if (!parts || !parts->scheme || !parts->host || parts->user || parts->password || parts->fragment) {
    return unavailable();
  }
  Endpoint e;
  if (*parts->scheme == "ws") {
    e.secure = false;
  } else if (*parts->scheme == "wss") {
    e.secure = true;
  } else {
    return unavailable();
  }
  const std::string& host = *parts->host;
  if (host != "127.0.0.1" && host != "localhost" && host != "::1" && host != "[::1]") return unavailable();
  e.host = host == "[::1]" ? "::1" : host;
  e.port = parts->port && !parts->port->empty() ? *parts->port : (e.secure ? "443" : "80");
  e.target = parts->path.empty() ? "/" : parts->path;
  if (parts->query) e.target += "?" + *parts->query;
  e.token = token->get<std::string>();
  if (e.token.empty() || e.token.find_first_of("\r\n") != std::string::npos) return unavailable();
  return e;
}

// One WebSocket connection with numbered requests. The connection is made during the
// first request, inside its time budget.
class NotificationRPCConnection {
 public:
  explicit NotificationRPCConnection(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

  ~NotificationRPCConnection() { close(); }

  base::Result<Json> request(const std::string& method, const base::json::Value& params) {
    const auto deadline =
        SteadyClock::now() + std::chrono::milliseconds(static_cast<int>(
                                 VexaWorkNotificationClient::kRequestTimeoutSeconds * 1000));
    if (!connected_) {
      if (broken_ || !connect(deadline)) return unavailable();
    }
    const std::int64_t id = ++nextID_;
    base::json::Value req = base::json::Value::object();
    req.set("jsonrpc", "2.0");
    req.set("id", id);
    req.set("method", method);
    req.set("params", params);
    auto text = base::json::write(req);
    if (!text) return text.failure();
    auto sent = withDeadline(deadline, [&](auto& ws, auto done) {
      ws.text(true);
      ws.async_write(asio::buffer(*text), [done](beast::error_code ec, std::size_t) { done(ec); });
    });
    if (sent) return unavailable();
    for (;;) {
      beast::flat_buffer buffer;
      auto got = withDeadline(deadline, [&](auto& ws, auto done) {
        ws.async_read(buffer, [done](beast::error_code ec, std::size_t) { done(ec); });
      });
      if (got) return unavailable();
      auto frame = base::json::parse(beast::buffers_to_string(buffer.data()));
      if (!frame || !frame->is_object()) return invalidReply();
      auto idIt = frame->find("id");
      if (idIt == frame->end() || !idIt->is_number_integer() || idIt->get<std::int64_t>() != id) continue;
      auto version = frame->find("jsonrpc");
      auto result = frame->find("result");
      if (version == frame->end() || *version != "2.0" || frame->contains("error") || result == frame->end() ||
          !result->is_object()) {
        return invalidReply();
      }
      return Json(*result);
    }
  }

  void close() {
    if (!connected_ || broken_) {
      shutdownSocket();
      return;
    }
    const auto deadline = SteadyClock::now() + std::chrono::seconds(1);
    withDeadline(deadline, [&](auto& ws, auto done) {
      ws.async_close(websocket::close_code::going_away, [done](beast::error_code ec) { done(ec); });
    });
    connected_ = false;
    shutdownSocket();
  }

 private:
  using PlainWS = websocket::stream<beast::tcp_stream>;
  using SecureWS = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

  void shutdownSocket() {
    beast::error_code ec;
    if (plain_) beast::get_lowest_layer(*plain_).socket().close(ec);
    if (secure_) beast::get_lowest_layer(*secure_).socket().close(ec);
    broken_ = true;
  }

  // Runs one asynchronous step until it completes or the deadline passes; past the
  // deadline the socket is closed, which ends the step. Returns its error.
  template <typename Start>
  beast::error_code withDeadline(SteadyClock::time_point deadline, Start start) {
    std::optional<beast::error_code> result;
    auto done = [&result](beast::error_code ec) { result = ec; };
    if (secure_) {
      start(*secure_, done);
    } else if (plain_) {
      start(*plain_, done);
    } else {
      return asio::error::not_connected;
    }
    return run(deadline, result);
  }

  beast::error_code run(SteadyClock::time_point deadline, std::optional<beast::error_code>& result) {
    ioc_.restart();
    while (!result && SteadyClock::now() < deadline) {
      if (ioc_.run_one_until(deadline) == 0 && ioc_.stopped()) break;
    }
    if (!result) {
      shutdownSocket();
      resolver_.cancel();
      ioc_.restart();
      ioc_.run();  // lets the cancelled step finish before `result` goes away
      return asio::error::timed_out;
    }
    return *result;
  }

  bool connect(SteadyClock::time_point deadline) {
    std::optional<beast::error_code> result;
    tcp::resolver::results_type endpoints;
    resolver_.async_resolve(endpoint_.host, endpoint_.port,
                            [&](beast::error_code ec, tcp::resolver::results_type r) {
                              endpoints = std::move(r);
                              result = ec;
                            });
    if (run(deadline, result)) return false;
    if (endpoint_.secure) {
      // Without OpenSSL on this machine a secure endpoint cannot be reached.
      if (!openssl::load()) return false;
      tls_.emplace(asio::ssl::context::tls_client);
      tls_->set_default_verify_paths();
      tls_->set_verify_mode(asio::ssl::verify_peer);
      secure_ = std::make_unique<SecureWS>(ioc_, *tls_);
    } else {
      plain_ = std::make_unique<PlainWS>(ioc_);
    }
    auto connected = withDeadline(deadline, [&](auto& ws, auto done) {
      beast::get_lowest_layer(ws).async_connect(
          endpoints, [done](beast::error_code ec, const tcp::endpoint&) { done(ec); });
    });
    if (connected) return false;
    if (secure_) {
      auto& ssl = secure_->next_layer();
      if (!SSL_set_tlsext_host_name(ssl.native_handle(), endpoint_.host.c_str())) return false;
      ssl.set_verify_callback(asio::ssl::host_name_verification(endpoint_.host));
      std::optional<beast::error_code> tlsResult;
      ssl.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code ec) { tlsResult = ec; });
      if (run(deadline, tlsResult)) return false;
    }
    const std::string authorization = "Bearer " + endpoint_.token;
    const std::string hostHeader =
        (endpoint_.host.find(':') != std::string::npos ? "[" + endpoint_.host + "]" : endpoint_.host) + ":" +
        endpoint_.port;
    auto handshaken = withDeadline(deadline, [&](auto& ws, auto done) {
      ws.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& req) {
        req.set(beast::http::field::authorization, authorization);
      }));
      ws.async_handshake(hostHeader, endpoint_.target, [done](beast::error_code ec) { done(ec); });
    });
    if (handshaken) return false;
    connected_ = true;
    return true;
  }

  Endpoint endpoint_;
  asio::io_context ioc_;
  std::optional<asio::ssl::context> tls_;
  tcp::resolver resolver_{ioc_};
  std::unique_ptr<PlainWS> plain_;
  std::unique_ptr<SecureWS> secure_;
  std::int64_t nextID_ = 0;
  bool connected_ = false;
  bool broken_ = false;
};

base::Result<Json> parseResult(const base::Result<std::string>& text) {
  if (!text) return text.failure();
  auto parsed = base::json::parse(*text);
  if (!parsed || !parsed->is_object()) return invalidReply();
  return *parsed;
}

bool nonEmptyString(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() && !it->get<std::string>().empty();
}

bool stringEquals(const Json& o, const char* key, const std::string& value) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() && it->get<std::string>() == value;
}

}  // namespace

VexaWorkNotificationClient::VexaWorkNotificationClient(std::optional<std::string> runnerStatePath, RPC rpc, Log log)
    : runnerStatePath_(std::move(runnerStatePath)), rpc_(std::move(rpc)), log_(std::move(log)) {}

std::optional<std::string> VexaWorkNotificationClient::runnerPath(const std::map<std::string, std::string>& env) {
  if (auto it = env.find("VEXA_SHARE_DIR"); it != env.end()) {
    const std::string& v = it->second;
    if (v.empty() || v[0] != '/' || v.find('\n') != std::string::npos || v.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    return (std::filesystem::path(v) / "varnik/agents/main/runner.state.json").string();
  }
  if (auto it = env.find("VEXA_VARNIK_RUNNER_STATE"); it != env.end()) {
    const std::string& v = it->second;
    if (v.empty() || v[0] != '/' || v.find('\n') != std::string::npos) return std::nullopt;
    return v;
  }
  if (auto it = env.find("RR_PLUGIN_ROOT"); it != env.end() && !it->second.empty() && it->second[0] == '/') {
    const std::string resolved = resolvedPath(it->second);
    for (const char* name : {"vexa-desktop-beta", "vexa-desktop"}) {
      const std::string marker = std::string("/") + name + "/varnik-share/varnik/";
      auto at = resolved.find(marker);
      if (at != std::string::npos) return resolved.substr(0, at) + marker + "agents/main/runner.state.json";
    }
  }
  return std::nullopt;
}

base::Result<std::string> VexaWorkNotificationClient::request(const std::string& runnerStatePath,
                                                              const std::string& method,
                                                              const base::json::Value& params) {
  auto endpoint = readEndpoint(runnerStatePath);
  if (!endpoint) return endpoint.failure();
  NotificationRPCConnection connection(std::move(*endpoint));
  auto result = connection.request(method, params);
  connection.close();
  if (!result) return result.failure();
  return result->dump();
}

base::Result<RecordingNotificationTarget> VexaWorkNotificationClient::resolve(const std::string& workspacePath) {
  if (!runnerStatePath_) return unavailable();
  if (workspacePath.empty() || workspacePath[0] != '/' || workspacePath.find('\n') != std::string::npos) {
    return unavailable();
  }
  const std::string workspace = resolvedPath(workspacePath);
  base::json::Value params = base::json::Value::object();
  params.set("workspacePath", workspace);
  params.set("limit", 2);
  params.set("includeTemporary", false);
  auto text = rpc_ ? rpc_(*runnerStatePath_, "conversations.list", params)
                   : request(*runnerStatePath_, "conversations.list", params);
  if (!text) return text.failure();
  auto result = parseResult(text);
  if (!result) return ambiguous();
  const Json& r = *result;
  auto conversations = r.find("conversations");
  auto page = r.find("page");
  if (conversations == r.end() || !conversations->is_array() || page == r.end() || !page->is_object()) {
    return ambiguous();
  }
  auto hasMore = page->find("hasMore");
  if (hasMore == page->end() || !hasMore->is_boolean() || hasMore->get<bool>()) return ambiguous();
  if (conversations->size() != 1 || !(*conversations)[0].is_object()) return ambiguous();
  const Json& c = (*conversations)[0];
  if (!nonEmptyString(c, "agentId") || !nonEmptyString(c, "conversationKey") || !stringEquals(c, "origin", "client")) {
    return ambiguous();
  }
  auto ws = c.find("workspacePath");
  if (ws == c.end() || !ws->is_string() || resolvedPath(ws->get<std::string>()) != workspace) return ambiguous();
  RecordingNotificationTarget target;
  target.runnerStatePath = *runnerStatePath_;
  target.agentId = c["agentId"].get<std::string>();
  target.conversationKey = c["conversationKey"].get<std::string>();
  target.workspacePath = workspace;
  return target;
}

base::Result<void> VexaWorkNotificationClient::send(const RecordingNotificationTarget& target, const std::string& text,
                                                    const std::optional<std::string>& systemPrompt) {
  const std::int64_t began = uptimeMs();
  std::string stage = "connect";
  bool accepted = false;
  std::unique_ptr<NotificationRPCConnection> connection;

  auto finish = [&](base::Result<void> outcome) {
    if (connection) connection->close();
    log_("RR notification total_ms=" + std::to_string(uptimeMs() - began) +
         " accepted=" + (accepted ? "true" : "false") + " stage=" + stage);
    return outcome;
  };
  auto call = [&](const std::string& method, const base::json::Value& params) -> base::Result<Json> {
    if (rpc_) return parseResult(rpc_(target.runnerStatePath, method, params));
    auto result = connection->request(method, params);
    if (!result) return result.failure();
    return result;
  };

  if (!rpc_) {
    auto endpoint = readEndpoint(target.runnerStatePath);
    if (!endpoint) return finish(endpoint.failure());
    connection = std::make_unique<NotificationRPCConnection>(std::move(*endpoint));
  }
  log_("RR notification setup_ms=" + std::to_string(uptimeMs() - began));

  stage = "metadata";
  base::json::Value metaParams = base::json::Value::object();
  metaParams.set("agentId", target.agentId);
  metaParams.set("key", target.conversationKey);
  const std::int64_t metaStart = uptimeMs();
  auto meta = call("conversations.getMetadata", metaParams);
  if (!meta) return finish(meta.failure());
  log_("RR notification metadata_with_connect_ms=" + std::to_string(uptimeMs() - metaStart));
  auto conv = meta->find("conversation");
  if (conv == meta->end() || !conv->is_object() || !stringEquals(*conv, "conversationKey", target.conversationKey) ||
      !stringEquals(*conv, "origin", "client") || !(*conv)["workspacePath"].is_string() ||
      resolvedPath((*conv)["workspacePath"].get<std::string>()) != resolvedPath(target.workspacePath)) {
    return finish(unavailable());
  }

  stage = "send";
  base::json::Value sendParams = base::json::Value::object();
  sendParams.set("agentId", target.agentId);
  sendParams.set("conversationKey", target.conversationKey);
  sendParams.set("text", text);
  if (systemPrompt) sendParams.set("systemPrompt", *systemPrompt);
  const std::int64_t sendStart = uptimeMs();
  auto sent = call("conversations.send", sendParams);
  if (!sent) return finish(sent.failure());
  log_("RR notification send_ms=" + std::to_string(uptimeMs() - sendStart));
  auto acc = sent->find("accepted");
  if (acc == sent->end() || !acc->is_boolean() || !acc->get<bool>() ||
      !stringEquals(*sent, "conversationKey", target.conversationKey) || !nonEmptyString(*sent, "turnId")) {
    return finish(invalidReply());
  }
  accepted = true;
  return finish({});
}

}  // namespace rr
