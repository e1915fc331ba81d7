#include "RRDesktopClient/desktop_recording_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "RRControlContract/contract_json.hpp"
#include "base/json_read.hpp"
#include "base/uuid.hpp"

namespace rr {
namespace {

using Json = base::json::Json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRequestLimit = 8192;
constexpr std::size_t kReplyLimit = 65536;
constexpr const char* kNotAuthorized =
    "recording_request_not_authorized: Work did not authorize this request. No new recording was started.";

// A failed exchange: its message becomes the tail of the unconfirmed-outcome text.
struct TransportError {
  std::string message;
};

template <typename T>
using Outcome = std::variant<T, TransportError>;

struct Exchange {
  const std::optional<std::string>& endpoint;
  RRRecordCommand command;
  std::optional<std::string> expectedSessionID;
  std::optional<RecordingNotificationTarget> target;
  std::optional<std::string> startedAt;
  RecordingRequestCancellation* cancellation = nullptr;
  Clock::time_point deadline;
};

constexpr const char* kCancelled = "Recording request was cancelled; command was not sent.";

// Waits for one event on the socket before the deadline. Nullopt when ready.
std::optional<TransportError> waitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) return TransportError{"Recording request timed out."};
    const double ms = std::ceil(std::chrono::duration<double, std::milli>(remaining).count());
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min(ms, 2147483647.0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (p.revents & (POLLERR | POLLNVAL))) return TransportError{"Work connection failed or timed out."};
    return std::nullopt;  // ready, or hang-up alone: the next read or write reports it
  }
}

// Closes the socket through the cancellation when one is attached.
struct Socket {
  int fd = -1;
  RecordingRequestCancellation* cancellation = nullptr;
  ~Socket() {
    if (fd < 0) return;
    if (cancellation)
      cancellation->close(fd);
    else
      ::close(fd);
  }
};

Outcome<std::string> requestLine(const Exchange& x) {
  Json recording = Json::object();
  recording["command"] = std::string(rawValue(x.command));
  recording["requestID"] = base::Uuid::random().text();
  if (x.expectedSessionID) recording["expectedSessionID"] = *x.expectedSessionID;
  if (x.startedAt) recording["recordingStartedAt"] = *x.startedAt;
  if (x.target) {
    auto parsed = base::json::parse(x.target->encode());
    if (!parsed) return TransportError{parsed.error()};
    recording["notificationTarget"] = std::move(parsed).value();
  }
  Json envelope = {{"op", "recording_v1"}, {"client_id", "quillmark"}, {"recording", std::move(recording)}};
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Outcome<RRRecordReply> exchange(const Exchange& x) {
  auto line = requestLine(x);
  if (auto* e = std::get_if<TransportError>(&line)) return *e;
  const std::string request = std::get<std::string>(line);
  const std::string requestID = Json::parse(request)["recording"]["requestID"].get<std::string>();
  if (request.size() > kRequestLimit) return TransportError{"Recording control request is too large; command was not sent."};

  const auto& path = x.endpoint;
  if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
    return TransportError{"Vexa Work did not provide its private context endpoint; command was not sent."};
  sockaddr_un address{};
  if (path->size() + 1 > sizeof(address.sun_path) || path->size() > 103)
    return TransportError{"Work endpoint path is too long; command was not sent."};
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0777) != 0600)
    return TransportError{"Work context endpoint is unavailable; command was not sent."};

  Socket sock;
  sock.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (sock.fd < 0) {
    sock.fd = -1;
    return TransportError{"Cannot open Work connection; command was not sent."};
  }
  if (x.cancellation) {
    if (!x.cancellation->attach(sock.fd)) {
      ::close(sock.fd);
      sock.fd = -1;
      return TransportError{kCancelled};
    }
    sock.cancellation = x.cancellation;
    if (x.cancellation->isCancelled()) return TransportError{kCancelled};
  }
  ::fcntl(sock.fd, F_SETFD, FD_CLOEXEC);
  const int flags = ::fcntl(sock.fd, F_GETFL);
  if (flags < 0 || ::fcntl(sock.fd, F_SETFL, flags | O_NONBLOCK) < 0)
    return TransportError{"Cannot configure Work connection."};
  // Broken pipes are suppressed per write (MSG_NOSIGNAL) on this system.
  if (x.cancellation && x.cancellation->isCancelled()) return TransportError{kCancelled};

  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path->data(), path->size());
  if (::connect(sock.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return TransportError{"Cannot connect to Work; command was not sent."};
    if (auto e = waitReady(sock.fd, POLLOUT, x.deadline)) return *e;
    int pending = 0;
    socklen_t len = sizeof pending;
    if (::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &pending, &len) != 0 || pending != 0)
      return TransportError{"Cannot connect to Work; command was not sent."};
  }
  if (x.cancellation && x.cancellation->isCancelled()) return TransportError{kCancelled};

  for (std::size_t sent = 0; sent < request.size();) {
    if (x.cancellation && x.cancellation->isCancelled()) return TransportError{kCancelled};
    if (auto e = waitReady(sock.fd, POLLOUT, x.deadline)) return *e;
    const ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return TransportError{"Work connection closed during dispatch."};
    sent += static_cast<std::size_t>(n);
  }

  std::string received;
  std::size_t lineEnd = std::string::npos;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(sock.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto e = waitReady(sock.fd, POLLIN, x.deadline)) return *e;
      continue;
    }
    if (n <= 0) return TransportError{"Work connection closed before the reply."};
    received.append(buffer, static_cast<std::size_t>(n));
    if (received.size() > kReplyLimit) return TransportError{"Work recording reply exceeded its limit."};
    lineEnd = received.find('\n');
    if (lineEnd != std::string::npos) break;
  }
  received.resize(lineEnd);

  auto parsed = base::json::parse(received);
  if (!parsed) return TransportError{parsed.error()};
  const Json& reply = parsed.value();
  if (!reply.is_object()) return TransportError{"reply is not a JSON object"};
  std::optional<std::string> error, replyID;
  std::optional<RRRecordReply> recording;
  if (auto it = reply.find("error"); it != reply.end() && !it->is_null()) {
    if (!it->is_string()) return TransportError{"error: expected a string"};
    error = it->get<std::string>();
  }
  if (auto it = reply.find("requestID"); it != reply.end() && !it->is_null()) {
    if (!it->is_string()) return TransportError{"requestID: expected a string"};
    replyID = it->get<std::string>();
  }
  if (auto it = reply.find("recording"); it != reply.end() && !it->is_null()) {
    auto decoded = recordReplyFromJSON(*it);
    if (!decoded) return TransportError{"recording: " + decoded.error()};
    recording = std::move(decoded).value();
  }
  if (error == "access_denied" || error == "not_authenticated") return RRRecordReply(false, std::string(kNotAuthorized));
  if (replyID == requestID && recording) return *recording;
  return TransportError{"Work did not return a matching recording reply."};
}

ServiceResult mapOutcome(Outcome<RRRecordReply> outcome) {
  if (auto* e = std::get_if<TransportError>(&outcome))
    return ServiceClientError::unavailable(DesktopRecordingClient::kUnconfirmedPrefix + e->message);
  return std::get<RRRecordReply>(outcome);
}

std::optional<Clock::time_point> deadlineFor(double timeout) {
  if (!std::isfinite(timeout) || timeout <= 0 || timeout > 300) return std::nullopt;
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
}

const ServiceClientError kInvalidTimeout = ServiceClientError::remote("Invalid recording timeout; command was not sent.");

}  // namespace

ServiceResult DesktopRecordingClient::recordCommand(RRRecordCommand command, double timeout,
                                                    RecordingRequestCancellation* cancellation) {
  const auto deadline = deadlineFor(timeout);
  if (!deadline) return kInvalidTimeout;
  std::optional<std::string> expected;
  if (command == RRRecordCommand::stop || command == RRRecordCommand::cancel) {
    auto status = exchange({endpoint_, RRRecordCommand::status, {}, {}, {}, nullptr, *deadline});
    if (auto* e = std::get_if<TransportError>(&status)) return mapOutcome(*e);
    const auto& s = std::get<RRRecordReply>(status);
    if (!s.ok || !s.recording || !s.sessionId)
      return ServiceClientError::remote(s.error.value_or("No recording is available; stop was not sent."));
    if (command == RRRecordCommand::cancel && !*s.recording)
      return ServiceClientError::remote("No active recording is available; cancel was not sent.");
    expected = s.sessionId;
  }
  return mapOutcome(exchange({endpoint_, command, expected, {}, {}, cancellation, *deadline}));
}

ServiceResult DesktopRecordingClient::startWith(const std::optional<RecordingNotificationTarget>& target,
                                                double timeout, RecordingRequestCancellation* cancellation) {
  const auto deadline = deadlineFor(timeout);
  if (!deadline) return kInvalidTimeout;
  return mapOutcome(exchange({endpoint_, RRRecordCommand::start, {}, target, {}, cancellation, *deadline}));
}

ServiceResult DesktopRecordingClient::record(RRRecordCommand command, double timeout) {
  return recordCommand(command, timeout, nullptr);
}
ServiceResult DesktopRecordingClient::record(RRRecordCommand command, double timeout,
                                             RecordingRequestCancellation& cancellation) {
  return recordCommand(command, timeout, &cancellation);
}
ServiceResult DesktopRecordingClient::start(const RecordingNotificationTarget& target, double timeout) {
  return startWith(target, timeout, nullptr);
}
ServiceResult DesktopRecordingClient::start(const RecordingNotificationTarget& target, double timeout,
                                            RecordingRequestCancellation& cancellation) {
  return startWith(target, timeout, &cancellation);
}
ServiceResult DesktopRecordingClient::startTaskRecording(const std::optional<RecordingNotificationTarget>&, double) {
  return ServiceClientError::remote(kTaskRecordingUnavailable);
}
ServiceResult DesktopRecordingClient::completedRecording(const std::string& startedAt, double timeout) {
  const auto deadline = deadlineFor(timeout);
  if (!deadline) return kInvalidTimeout;
  return mapOutcome(exchange({endpoint_, RRRecordCommand::stop, {}, {}, startedAt, nullptr, *deadline}));
}

}  // namespace rr
