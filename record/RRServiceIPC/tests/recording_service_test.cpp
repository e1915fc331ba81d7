#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRDesktopBridge/headless_environment.hpp"
#include "RRServiceIPC/recording_service.hpp"
#include "base/json_read.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "platform/dispatch.hpp"

using namespace rr;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each socket in a folder of its own, all under one that goes when the tests end.
std::string tempSocket() {
  static const base::testing::TempDir root("rrsvc-");
  static int n = 0;
  return (root / std::to_string(n++) / "svc").string();
}

// Answers from a script; `silent` never answers.
struct ScriptedHandler : RRServiceXPC {
  std::optional<std::string> data = R"({"ok":true,"recording":false})";
  std::optional<std::string> error;
  bool silent = false;
  std::atomic<int> calls{0};
  void recordWithCommand(const std::string&, DataReply reply) override {
    ++calls;
    if (!silent) reply(data, error);
  }
  void startWithNotificationWithTarget(const std::string&, DataReply reply) override { reply(data, error); }
  void completedRecordingWithStartedAt(const std::string&, DataReply reply) override { reply(data, error); }
  void permissionStatus(std::function<void(bool, bool)> reply) override { reply(true, false); }
};

std::string describe(const ServiceResult& r) {
  if (auto* e = std::get_if<ServiceClientError>(&r)) return e->description();
  return std::get<RRRecordReply>(r).encode();
}

std::pair<int, std::string> runProbe(const std::string& socket, const std::vector<std::string>& prefix = {}) {
  std::string cmd;
  for (const auto& p : prefix) cmd += p + " ";
  cmd += std::string(RR_SERVICE_PROBE) + " " + socket + " 2>&1";
  std::string out;
  FILE* f = ::popen(cmd.c_str(), "r");
  std::array<char, 512> buf{};
  while (f && std::fgets(buf.data(), buf.size(), f)) out += buf.data();
  const int status = f ? ::pclose(f) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A peer that speaks the wire lines itself.
class RawPeer {
 public:
  explicit RawPeer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawPeer() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(const std::string& line) {
    const std::string bytes = line + "\n";
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The next reply line, or nothing within five seconds.
  std::optional<std::string> next() {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

}  // namespace

TEST(RRServiceIPC, MalformedRequestsGetErrorRepliesAndTheServiceGoesOn) {
  const auto path = tempSocket();
  auto handler = std::make_shared<ScriptedHandler>();
  auto listener = startServiceListener([&] { return handler; }, PeerValidator{}, path);
  ASSERT_TRUE(listener);
  RawPeer peer(path);
  ASSERT_TRUE(peer.connected());
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string notCall = "invalid service request: \"call\" must be a text";
  struct Case { std::string line; std::string seq; std::string error; };
  const Case cases[] = {
      {R"({"call":5,"seq":1})", "1", notCall},
      {R"({"call":null,"seq":2})", "2", notCall},
      {R"({"call":["record"],"seq":"s"})", R"("s")", notCall},
      {"{}", "null", notCall},
      {R"({"seq":{"x":1},"call":{}})", "null", notCall},  // only a number or a text is echoed
      {"[1]", "null", "invalid service request: not a JSON object"},
      {"not json", "null", ""},
      {deep, "null", "invalid service request: invalid JSON: arrays and objects nest deeper than 512 levels"},
      {R"({"call":"record","seq":3,"command":)" + deep + "}", "null",
       "invalid service request: invalid JSON: arrays and objects nest deeper than 512 levels"},
      {R"({"call":"pause","seq":4})", "4", "unknown service call: pause"},
      // Up to the line bound a line is read; past it the rest of the line is skipped.
      {R"({"call":"pause","seq":6,"x":")" + std::string((1u << 20) - 40, 'x') + R"("})", "6", "unknown service call: pause"},
      {R"({"call":"record","seq":7,"command":")" + std::string(3u << 20, 'x') + R"("})", "null",
       "invalid service request: a line longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    ASSERT_TRUE(peer.send(c.line));
    auto line = peer.next();
    ASSERT_TRUE(line) << "no reply";
    auto reply = base::json::parse(*line);
    ASSERT_TRUE(reply) << *line;
    EXPECT_TRUE((*reply)["data"].is_null()) << *line;
    EXPECT_EQ((*reply)["seq"].dump(), c.seq) << *line;
    ASSERT_TRUE((*reply)["error"].is_string()) << *line;
    if (!c.error.empty()) {
      EXPECT_EQ((*reply)["error"].get<std::string>(), c.error);
    }
  }
  EXPECT_EQ(handler->calls, 0);
  // The same connection, and a new client, are still served.
  ASSERT_TRUE(peer.send(R"({"call":"record","command":"status","seq":5})"));
  auto answered = peer.next();
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, R"({"data":"{\"ok\":true,\"recording\":false}","error":null,"seq":5})");
  EXPECT_EQ(describe(ServiceClient(path).record(RRRecordCommand::status, 2)), R"({"ok":true,"recording":false})");
}

// Replies written one after another on one shared queue, as the runtime's are on the main queue.
struct SharedQueueHandler : ScriptedHandler {
  platform::Queue queue = platform::Queue::serial(platform::queueLabel("test-replies"));
  void recordWithCommand(const std::string&, DataReply reply) override {
    ++calls;
    queue.async([reply, data = data] { reply(data, std::nullopt); });
  }
};

TEST(RRServiceIPC, APeerThatNeverReadsHoldsUpNoOtherClient) {
  const auto path = tempSocket();
  auto handler = std::make_shared<SharedQueueHandler>();
  auto listener = startServiceListener([&] { return handler; }, PeerValidator{}, path);
  ASSERT_TRUE(listener);
  // Requests by the thousand, their replies never read: the socket's buffers fill up.
  RawPeer stuck(path);
  ASSERT_TRUE(stuck.connected());
  const std::string request = R"({"call":"record","command":"status","seq":1,"pad":")" + std::string(4000, 'p') + "\"}";
  std::thread flood([&] {
    for (int i = 0; i < 4000 && stuck.send(request); ++i) {
    }
  });
  while (handler->calls < 200) std::this_thread::sleep_for(10ms);
  RawPeer other(path);
  ASSERT_TRUE(other.send(R"({"call":"record","command":"status","seq":2})"));
  const auto started = std::chrono::steady_clock::now();
  auto answered = other.next();
  ASSERT_TRUE(answered) << "a peer that never reads held up another's reply";
  EXPECT_EQ(*answered, R"({"data":"{\"ok\":true,\"recording\":false}","error":null,"seq":2})");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  flood.join();  // dropped, its sends end too
  handler->queue.sync([] {});
}

TEST(RRServiceIPC, RepliesErrorsAndRetries) {
  const auto path = tempSocket();
  auto handler = std::make_shared<ScriptedHandler>();
  auto listener = startServiceListener([&] { return handler; }, PeerValidator{}, path);
  ASSERT_TRUE(listener);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ServiceClient client(path);
  EXPECT_EQ(describe(client.record(RRRecordCommand::status, 2)), R"({"ok":true,"recording":false})");
  handler->error = "boom";  // data and an error: the error wins
  EXPECT_EQ(describe(client.record(RRRecordCommand::status, 2)), "boom");
  handler->error.reset();
  handler->data.reset();
  EXPECT_EQ(describe(client.completedRecording("t", 2)), "empty or invalid reply");
  auto permissions = client.permissionStatus();
  using Flags = std::pair<bool, bool>;
  ASSERT_TRUE(std::holds_alternative<Flags>(permissions));
  EXPECT_EQ(std::get<Flags>(permissions), Flags(true, false));
  EXPECT_EQ(describe(client.startTaskRecording(std::nullopt, 1)), "Task recording is unavailable. No recording was started.");

  handler->silent = true;
  handler->calls = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(describe(client.record(RRRecordCommand::status, 0.1)), "service unavailable: record failed after retries");
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, 900ms);  // three timeouts and two pauses
  EXPECT_LT(took, 3s);
  EXPECT_EQ(handler->calls, 3);
  listener->stop();
  EXPECT_EQ(describe(ServiceClient(path).record(RRRecordCommand::status, 0.1)), "service unavailable: record failed after retries");
}

TEST(RRServiceIPC, OnlyThisProgramOfThisUserMayConnect) {
  const auto path = tempSocket();
  auto handler = std::make_shared<ScriptedHandler>();
  {
    auto listener = startServiceListener([&] { return handler; }, PeerValidator{}, path);
    testing::internal::CaptureStderr();
    auto [code, out] = runProbe(path);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(err.find("service: rejected untrusted peer pid="), std::string::npos);
    EXPECT_EQ(handler->calls, 0);
  }
  {
    auto listener = startServiceListener([&] { return handler; }, PeerValidator{{RR_SERVICE_PROBE}}, path);
    EXPECT_EQ(runProbe(path).first, 0);
    if (::getuid() == 0 && ::system("command -v setpriv >/dev/null") == 0) {
      fs::permissions(fs::path(path).parent_path(), fs::perms::all);
      fs::permissions(path, fs::perms::all);
      testing::internal::CaptureStderr();
      auto [code, out] = runProbe(path, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(code, 1) << "another user was let in: " << out;
    }
  }
}

TEST(RRServiceIPC, HandlerDrivesARealRuntimeOnTheMainQueue) {
  const base::testing::TempDir root("rrsvc-store-");
  auto runtime = RecordingRuntime::make(SessionStore(root.path()), HeadlessEnvironment::make());
  auto handler = std::make_shared<RRServiceHandler>(runtime, [] { return std::pair{true, true}; });
  const auto path = tempSocket();
  auto listener = startServiceListener([&] { return handler; }, PeerValidator{}, path);
  std::string unknown, status;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    ServiceClient client(path);
    status = describe(client.record(RRRecordCommand::status, 5));
    // A text that is no command never reaches the runtime.
    handler->recordWithCommand("pause", [&](std::optional<std::string>, std::optional<std::string> error) {
      unknown = error.value_or("");
    });
    done = true;
  });
  platform::mainloop::runUntil([&] { return done.load() && !unknown.empty(); }, 10s);
  caller.join();
  EXPECT_NE(status.find("\"ok\":true"), std::string::npos) << status;
  EXPECT_EQ(unknown, "unknown record command: pause");
  handler->shutdown();
  std::string closing;
  handler->recordWithCommand("status", [&](std::optional<std::string>, std::optional<std::string> e) { closing = e.value_or(""); });
  platform::mainloop::runUntil([&] { return !closing.empty(); }, 5s);
  EXPECT_EQ(closing, "recording service is shutting down");
}

// Started by the service manager's socket unit on a first connection: the listening socket
// is handed over at descriptor 3, the client waiting on it is answered, and the socket's
// file, the manager's, stays when the service ends.
TEST(RRServiceIPC, ServesTheSocketTheServiceManagerHandsOver) {
  // Whatever the test runner holds at descriptor 3 waits aside meanwhile.
  const int saved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
  // With 3 free the new socket mostly gets it by itself; with 3 taken it is moved there.
  for (const bool threeFree : {true, false}) {
    SCOPED_TRACE(threeFree ? "descriptor 3 free" : "descriptor 3 taken");
    if (threeFree) {
      ::close(3);
    } else {
      const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(devnull, 0);
      if (devnull != 3) {
        ::dup2(devnull, 3);
        ::close(devnull);
      }
    }
    const auto path = tempSocket();
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 16), 0);
    if (fd != 3) {
      ASSERT_EQ(::dup2(fd, 3), 3);
      ::close(fd);
    }
    ::fcntl(3, F_SETFD, 0);  // as the service manager hands it over: kept across exec
    base::testing::ScopedEnv pid("LISTEN_PID", std::to_string(::getpid()).c_str());
    base::testing::ScopedEnv fds("LISTEN_FDS", "1");
    std::string answered;
    std::thread client([&] { answered = describe(ServiceClient(path).record(RRRecordCommand::status, 5)); });
    std::this_thread::sleep_for(100ms);  // connected before anyone accepts
    auto handler = std::make_shared<ScriptedHandler>();
    auto listener = startServiceListener([&] { return handler; }, PeerValidator{}, path);
    ASSERT_TRUE(listener);
    client.join();
    EXPECT_EQ(answered, R"({"ok":true,"recording":false})");
    EXPECT_EQ(std::getenv("LISTEN_PID"), nullptr);  // not passed on to what the service starts
    EXPECT_EQ(std::getenv("LISTEN_FDS"), nullptr);
    listener->stop();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(::fcntl(3, F_GETFD), -1);  // the listener closed what it was handed
  }
  if (saved >= 0) {
    ::dup2(saved, 3);
    ::close(saved);
  }
}
