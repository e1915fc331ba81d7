#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

}  // namespace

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
  const auto path = tempSocket();
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 16), 0);
  // Whatever the test runner holds at descriptor 3 waits aside meanwhile.
  const int saved = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
  ASSERT_EQ(::dup2(fd, 3), 3);
  ::close(fd);
  {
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
  }
  if (saved >= 0) {
    ::dup2(saved, 3);
    ::close(saved);
  }
}
