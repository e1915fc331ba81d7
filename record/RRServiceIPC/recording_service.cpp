#include "RRServiceIPC/recording_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRControlContract/contract_json.hpp"
#include "base/json_read.hpp"
#include "platform/dispatch.hpp"

namespace rr {
namespace {

using Json = base::json::Json;
using Clock = std::chrono::steady_clock;

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string exePath(const std::string& procExe) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink(procExe, ec);
  return ec ? std::string() : p.string();
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes every byte unless the peer takes none for `patience`: replies are written on
// threads every client shares (the main queue's), so a peer that stops reading must not
// hold them up.
bool writeWithin(int fd, const std::string& bytes, std::chrono::milliseconds patience) {
  auto deadline = Clock::now() + patience;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = Clock::now() + patience;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

// One accepted peer: reads request lines, answers each through the handler.
struct Connection : std::enable_shared_from_this<Connection> {
  static constexpr std::size_t kMaxLineBytes = 1u << 20;
  // How long a peer may leave a reply unread before it is dropped.
  static constexpr std::chrono::milliseconds kReplyPatience{2000};
  int fd;
  std::shared_ptr<RRServiceXPC> handler;
  std::mutex writeLock;
  std::atomic<bool> open{true};

  Connection(int f, std::shared_ptr<RRServiceXPC> h) : fd(f), handler(std::move(h)) {}
  ~Connection() { ::close(fd); }

  void reply(const Json& seq, Json body) {
    if (!open) return;
    body["seq"] = seq;
    std::lock_guard lock(writeLock);
    if (!open || writeWithin(fd, dump(body) + "\n", kReplyPatience)) return;
    // Dropped: its reader sees the end, and later replies to it are not written.
    open = false;
    ::shutdown(fd, SHUT_RDWR);
  }

  void serve() {
    std::string buffer;
    bool skipping = false;  // the rest of a line past the bound, already answered
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (std::exchange(skipping, false)) continue;
        if (line.size() > kMaxLineBytes) tooLong();
        else dispatch(line);
      }
      if (skipping) {
        buffer.clear();
      } else if (buffer.size() > kMaxLineBytes) {
        // Answered at once, so the peer need not send the rest to hear why.
        tooLong();
        buffer.clear();
        skipping = true;
      }
    }
    open = false;
  }

  // Whatever a peer sends gets an answer; only a well-formed call reaches the handler.
  void dispatch(const std::string& line) {
    auto parsed = base::json::parse(line);
    if (!parsed) return reply(Json(), failure("invalid service request: " + parsed.error()));
    if (!parsed->is_object()) return reply(Json(), failure("invalid service request: not a JSON object"));
    const Json& request = *parsed;
    const auto member = [&](const char* key) -> const Json* {
      auto it = request.find(key);
      return it == request.end() ? nullptr : &*it;
    };
    // Only a number or text is echoed: the peer matches replies by it.
    const Json* seqMember = member("seq");
    const Json seq = seqMember && (seqMember->is_number() || seqMember->is_string()) ? *seqMember : Json();
    const Json* call = member("call");
    if (!call || !call->is_string()) return reply(seq, failure("invalid service request: \"call\" must be a text"));
    auto self = shared_from_this();
    auto dataReply = [self, seq](std::optional<std::string> data, std::optional<std::string> error) {
      Json body = Json::object();
      body["data"] = data ? Json(*data) : Json();
      body["error"] = error ? Json(*error) : Json();
      self->reply(seq, std::move(body));
    };
    auto text = [&](const char* key) {
      const Json* v = member(key);
      return v && v->is_string() ? v->get<std::string>() : std::string();
    };
    const auto& name = call->get_ref<const std::string&>();
    if (name == "record") return handler->recordWithCommand(text("command"), dataReply);
    if (name == "start") return handler->startWithNotificationWithTarget(text("target"), dataReply);
    if (name == "completed") return handler->completedRecordingWithStartedAt(text("startedAt"), dataReply);
    if (name == "permissions")
      return handler->permissionStatus([self, seq](bool ax, bool screen) {
        self->reply(seq, Json{{"accessibility", ax}, {"screenRecording", screen}});
      });
    reply(seq, failure("unknown service call: " + name));
  }

  void tooLong() {
    reply(Json(), failure("invalid service request: a line longer than " + std::to_string(kMaxLineBytes) + " bytes"));
  }

  static Json failure(const std::string& message) { return Json{{"data", nullptr}, {"error", message}}; }
};

std::optional<std::string> encodeReply(const RRRecordReply& reply) { return reply.encode(); }

}  // namespace

std::string serviceSocketPath(const std::string& serviceName) {
  if (const char* dir = std::getenv("VEXA_RR_SERVICE_DIR"); dir && *dir == '/') return std::string(dir) + "/" + serviceName;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') return std::string(dir) + "/" + serviceName;
  return "/tmp/vexa-rr-" + std::to_string(::getuid()) + "/" + serviceName;
}

// ---- handler ----

RRServiceHandler::RRServiceHandler(std::shared_ptr<RecordingRuntime> runtime, Permissions permissions)
    : runtime_(std::move(runtime)), permissions_(std::move(permissions)) {}

void RRServiceHandler::recordWithCommand(const std::string& command, DataReply reply) {
  platform::Queue::main().async([runtime = runtime_, command, reply] {
    if (runtime->isShuttingDown()) return reply(std::nullopt, "recording service is shutting down");
    const auto parsed = recordCommandFromRaw(command);
    if (!parsed) return reply(std::nullopt, "unknown record command: " + command);
    reply(encodeReply(runtime->handle(*parsed, std::nullopt, false, false)).value_or(R"({"ok":false,"error":"encode failed"})"),
          std::nullopt);
  });
}

void RRServiceHandler::startWithNotificationWithTarget(const std::string& targetJSON, DataReply reply) {
  platform::Queue::main().async([runtime = runtime_, targetJSON, reply] {
    auto target = RecordingNotificationTarget::decode(targetJSON);
    if (!target) return reply(std::nullopt, "invalid recording notification target");
    reply(encodeReply(runtime->start(target.value(), std::nullopt, false)), std::nullopt);
  });
}

void RRServiceHandler::completedRecordingWithStartedAt(const std::string& startedAt, DataReply reply) {
  platform::Queue::main().async([runtime = runtime_, startedAt, reply] {
    reply(encodeReply(runtime->completedRecording(startedAt, std::nullopt)), std::nullopt);
  });
}

void RRServiceHandler::permissionStatus(std::function<void(bool, bool)> reply) {
  const auto [ax, screen] = permissions_ ? permissions_() : std::pair{false, false};
  reply(ax, screen);
}

void RRServiceHandler::shutdown() { runtime_->shutdown(); }

// ---- peers and the listener ----

bool PeerValidator::isTrusted(int pid, unsigned uid) const {
  if (uid != ::getuid()) return false;
  const std::string peer = exePath("/proc/" + std::to_string(pid) + "/exe");
  if (peer.empty()) return false;
  if (peer == exePath("/proc/self/exe")) return true;
  for (const auto& allowed : allowedPrograms)
    if (peer == allowed) return true;
  return false;
}

struct ServiceListener::State {
  int fd = -1;
  std::string path;
  bool inherited = false;  // the service manager's socket: its file stays
  std::atomic<bool> stopping{false};
};

namespace {

// The listening socket at `socketPath` that the service manager handed this process when
// it started it on a first connection (LISTEN_PID, LISTEN_FDS from descriptor 3), or -1.
// Connections already waiting on it are the clients that started the service.
int inheritedListener(const std::string& socketPath) {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (!pid || !fds || std::strtol(pid, nullptr, 10) != static_cast<long>(::getpid())) return -1;
  const long count = std::strtol(fds, nullptr, 10);
  for (int fd = 3; count > 0 && count < 64 && fd < 3 + count; ++fd) {
    sockaddr_un bound{};
    socklen_t length = sizeof bound;
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sun_family != AF_UNIX) continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) continue;
    size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    const std::size_t pathLength = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
    if (std::string(bound.sun_path, ::strnlen(bound.sun_path, pathLength)) != socketPath) continue;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Not for the programs this one starts.
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return fd;
  }
  return -1;
}

}  // namespace

ServiceListener::~ServiceListener() { stop(); }

void ServiceListener::stop() {
  if (!state_ || state_->stopping.exchange(true)) return;
  ::shutdown(state_->fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(state_->fd);
  if (!state_->inherited) ::unlink(state_->path.c_str());
}

std::shared_ptr<ServiceListener> startServiceListener(ServiceListener::HandlerFactory factory, PeerValidator validator,
                                                      const std::string& socketPath) {
  int fd = inheritedListener(socketPath);
  const bool inherited = fd >= 0;
  if (!inherited) {
    std::error_code ec;
    const auto dir = std::filesystem::path(socketPath).parent_path();
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) return nullptr;
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    ::unlink(socketPath.c_str());
    const mode_t old = ::umask(0177);  // the socket is created 0600
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 16) != 0) {
      ::close(fd);
      return nullptr;
    }
  }
  auto listener = std::shared_ptr<ServiceListener>(new ServiceListener());
  listener->state_ = std::make_shared<ServiceListener::State>();
  listener->state_->fd = fd;
  listener->state_->path = socketPath;
  listener->state_->inherited = inherited;
  listener->thread_ = std::thread([state = listener->state_, factory, validator] {
    while (!state->stopping) {
      const int c = ::accept4(state->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !validator.isTrusted(cred.pid, cred.uid)) {
        std::fprintf(stderr, "service: rejected untrusted peer pid=%d\n", static_cast<int>(cred.pid));
        ::close(c);
        continue;
      }
      auto connection = std::make_shared<Connection>(c, factory());
      std::thread([connection] { connection->serve(); }).detach();
    }
  });
  return listener;
}

// ---- the client ----

ServiceClient::~ServiceClient() { drop(); }

void ServiceClient::drop() {
  std::lock_guard lock(lock_);
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
}

std::optional<std::string> ServiceClient::exchange(const std::string& request, double timeout, std::string& failure) {
  static std::atomic<long long> sequence{0};
  const long long seq = ++sequence;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(std::isfinite(timeout) ? std::max(timeout, 0.0) : 0.0));
  int fd;
  {
    std::lock_guard lock(lock_);
    if (conn_ < 0) {
      conn_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
      if (conn_ < 0 || ::connect(conn_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        failure = std::string("connection failed: ") + std::strerror(errno);
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
        return std::nullopt;
      }
    }
    fd = conn_;
  }
  Json body = Json::parse(request);
  body["seq"] = seq;
  if (!writeAll(fd, dump(body) + "\n")) {
    failure = "connection interrupted";
    return std::nullopt;
  }
  std::string buffer;
  for (;;) {
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) {
      failure = "timeout";
      return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count());
    const int n = ::poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) continue;
    char chunk[4096];
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r <= 0) {
      failure = "connection invalidated";
      return std::nullopt;
    }
    buffer.append(chunk, static_cast<std::size_t>(r));
    for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
      const std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      auto reply = base::json::parse(line);
      if (!reply || !reply->is_object()) continue;
      auto echoed = reply->find("seq");
      if (echoed != reply->end() && echoed->is_number_integer() && echoed->get<long long>() == seq) return line;
      // A late answer to an attempt that already gave up: not ours.
    }
  }
}

ServiceResult ServiceClient::send(const std::string& request, double timeout) {
  for (int attempt = 1;; ++attempt) {
    std::string failure;
    if (auto line = exchange(request, timeout, failure)) {
      auto parsed = base::json::parse(*line);
      const Json reply = parsed ? std::move(parsed).value() : Json();
      if (reply.contains("error") && reply["error"].is_string()) return ServiceClientError::remote(reply["error"].get<std::string>());
      if (reply.contains("data") && reply["data"].is_string()) {
        auto decoded = RRRecordReply::decode(reply["data"].get<std::string>());
        if (decoded) return std::move(decoded).value();
      }
      return ServiceClientError::remote("empty or invalid reply");
    }
    drop();
    if (attempt == 3) return ServiceClientError::unavailable("record failed after retries");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

ServiceResult ServiceClient::record(RRRecordCommand command, double timeout) {
  return send(dump(Json{{"call", "record"}, {"command", std::string(rawValue(command))}}), timeout);
}

ServiceResult ServiceClient::start(const RecordingNotificationTarget& target, double timeout) {
  return send(dump(Json{{"call", "start"}, {"target", target.encode()}}), timeout);
}

ServiceResult ServiceClient::completedRecording(const std::string& startedAt, double timeout) {
  return send(dump(Json{{"call", "completed"}, {"startedAt", startedAt}}), timeout);
}

std::variant<std::pair<bool, bool>, ServiceClientError> ServiceClient::permissionStatus() {
  for (int attempt = 1;; ++attempt) {
    std::string failure;
    if (auto line = exchange(dump(Json{{"call", "permissions"}}), 10, failure)) {
      auto parsed = base::json::parse(*line);
      const Json reply = parsed ? std::move(parsed).value() : Json();
      if (reply.contains("accessibility") && reply["accessibility"].is_boolean() && reply.contains("screenRecording") &&
          reply["screenRecording"].is_boolean())
        return std::pair{reply["accessibility"].get<bool>(), reply["screenRecording"].get<bool>()};
    }
    drop();
    if (attempt == 3) return ServiceClientError::unavailable("permissionStatus failed after retries");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

}  // namespace rr
