#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "RRDesktopClient/desktop_recording_client.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;

namespace {

std::string requestIdOf(const std::string& line) {
  const auto at = line.find("\"requestID\":\"");
  return at == std::string::npos ? "" : line.substr(at + 13, 36);
}

// A listening socket (mode 0600) that answers each connection through `reply`, which
// gets the request line and returns the bytes to send (empty: close without a reply).
class FakeApp {
 public:
  using Reply = std::function<std::vector<std::string>(const std::string& request)>;
  explicit FakeApp(Reply reply) : reply_(std::move(reply)) {
    path_ = (dir_ / "s").string();
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::chmod(path_.c_str(), 0600);
    ::listen(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string line;
        char ch;
        while (::read(c, &ch, 1) == 1 && ch != '\n') line += ch;
        requests.push_back(line);
        for (const auto& chunk : reply_(line)) {
          [[maybe_unused]] auto n = ::write(c, chunk.data(), chunk.size());
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(c);
      }
    });
  }
  ~FakeApp() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  const std::string& path() const { return path_; }
  std::vector<std::string> requests;

 private:
  Reply reply_;
  base::testing::TempDir dir_{"rrclient-"};
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
};

std::string envelope(const std::string& request, const std::string& recording) {
  return "{\"requestID\":\"" + requestIdOf(request) + "\",\"recording\":" + recording + "}\n";
}

std::string errorText(const ServiceResult& r) {
  if (auto* e = std::get_if<ServiceClientError>(&r)) return e->description();
  return "reply";
}

const std::string kPrefix = "service unavailable: " + std::string(DesktopRecordingClient::kUnconfirmedPrefix);

}  // namespace

TEST(RRDesktopClient, TimeoutsAndEndpointsAreCheckedBeforeAnythingIsSent) {
  DesktopRecordingClient none(std::nullopt);
  for (double t : {0.0, -1.0, 300.0001, double(INFINITY), double(NAN)})
    EXPECT_EQ(errorText(none.record(RRRecordCommand::status, t)), "Invalid recording timeout; command was not sent.");
  const auto noEndpoint = kPrefix + "Vexa Work did not provide its private context endpoint; command was not sent.";
  EXPECT_EQ(errorText(none.record(RRRecordCommand::status, 300)), noEndpoint);
  EXPECT_EQ(errorText(none.record(RRRecordCommand::stop, 1)), noEndpoint);  // from the status preflight
  EXPECT_EQ(errorText(DesktopRecordingClient("relative/s").record(RRRecordCommand::status, 1)), noEndpoint);
  EXPECT_EQ(errorText(DesktopRecordingClient(std::string("/tmp/a\0b", 8)).record(RRRecordCommand::status, 1)), noEndpoint);
  EXPECT_EQ(errorText(DesktopRecordingClient("/" + std::string(103, 'x')).record(RRRecordCommand::status, 1)),
            kPrefix + "Work endpoint path is too long; command was not sent.");
  EXPECT_EQ(errorText(DesktopRecordingClient("/" + std::string(102, 'x')).record(RRRecordCommand::status, 1)),
            kPrefix + "Work context endpoint is unavailable; command was not sent.");
  EXPECT_EQ(errorText(none.startTaskRecording(std::nullopt, 1)), "Task recording is unavailable. No recording was started.");
}

TEST(RRDesktopClient, EndpointMustBeOurOwnPrivateSocketNotALink) {
  FakeApp app([](const std::string& r) { return std::vector<std::string>{envelope(r, "{\"ok\":true,\"recording\":false}")}; });
  const auto unavailable = kPrefix + "Work context endpoint is unavailable; command was not sent.";
  ::chmod(app.path().c_str(), 0660);
  EXPECT_EQ(errorText(DesktopRecordingClient(app.path()).record(RRRecordCommand::status, 2)), unavailable);
  ::chmod(app.path().c_str(), 0600);
  const auto link = app.path() + "-link";
  fs::create_symlink(app.path(), link);
  EXPECT_EQ(errorText(DesktopRecordingClient(link).record(RRRecordCommand::status, 2)), unavailable);
  fs::remove(link);
  EXPECT_EQ(errorText(DesktopRecordingClient(app.path()).record(RRRecordCommand::status, 2)), "reply");
}

TEST(RRDesktopClient, RepliesAreMatchedToTheirRequest) {
  int mode = 0;
  FakeApp app([&](const std::string& r) -> std::vector<std::string> {
    const std::string rec = "{\"ok\":true,\"recording\":true,\"sessionId\":\"S\"}";
    switch (mode) {
      case 0: {  // split over several writes, trailing bytes ignored
        auto e = envelope(r, rec) + "garbage";
        return {e.substr(0, 10), e.substr(10, 30), e.substr(40)};
      }
      case 1: return {"{\"error\":\"access_denied\",\"requestID\":\"" + requestIdOf(r) + "\",\"recording\":" + rec + "}\n"};
      case 2: return {"{\"requestID\":\"00000000-0000-0000-0000-000000000000\",\"recording\":" + rec + "}\n"};
      case 3: return {"{\"recording\":" + rec + "}\n"};
      case 4: return {std::string(70000, ' ')};
      default: return {};
    }
  });
  DesktopRecordingClient client(app.path());
  auto r = client.record(RRRecordCommand::status, 5);
  ASSERT_EQ(errorText(r), "reply");
  EXPECT_EQ(std::get<RRRecordReply>(r).sessionId, "S");
  mode = 1;
  r = client.record(RRRecordCommand::status, 5);
  ASSERT_EQ(errorText(r), "reply");
  EXPECT_FALSE(std::get<RRRecordReply>(r).ok);
  EXPECT_EQ(std::get<RRRecordReply>(r).error,
            "recording_request_not_authorized: Work did not authorize this request. No new recording was started.");
  mode = 2;
  EXPECT_EQ(errorText(client.record(RRRecordCommand::status, 5)), kPrefix + "Work did not return a matching recording reply.");
  mode = 3;
  EXPECT_EQ(errorText(client.record(RRRecordCommand::status, 5)), kPrefix + "Work did not return a matching recording reply.");
  mode = 4;
  EXPECT_EQ(errorText(client.record(RRRecordCommand::status, 5)), kPrefix + "Work recording reply exceeded its limit.");
  mode = 5;
  EXPECT_EQ(errorText(client.record(RRRecordCommand::status, 5)), kPrefix + "Work connection closed before the reply.");
}

TEST(RRDesktopClient, StopAndCancelNameTheSessionFromAStatusPreflight) {
  bool recording = false;
  FakeApp app([&](const std::string& r) {
    if (r.find("\"command\":\"status\"") != std::string::npos)
      return std::vector<std::string>{envelope(r, std::string("{\"ok\":true,\"sessionId\":\"S9\",\"recording\":") +
                                                       (recording ? "true" : "false") + "}")};
    return std::vector<std::string>{envelope(r, "{\"ok\":true,\"recording\":false,\"endedAtMs\":5,\"endReason\":\"tool_stopped\"}")};
  });
  DesktopRecordingClient client(app.path());
  EXPECT_EQ(errorText(client.record(RRRecordCommand::cancel, 5)), "No active recording is available; cancel was not sent.");
  EXPECT_EQ(app.requests.size(), 1u);
  EXPECT_EQ(errorText(client.record(RRRecordCommand::stop, 5)), "reply");
  ASSERT_EQ(app.requests.size(), 3u);
  EXPECT_NE(app.requests[2].find("\"expectedSessionID\":\"S9\""), std::string::npos);
  EXPECT_EQ(errorText(client.completedRecording("2026-01-01T00:00:00.000Z", 5)), "reply");
  EXPECT_NE(app.requests[3].find("\"recordingStartedAt\":\"2026-01-01T00:00:00.000Z\""), std::string::npos);
  EXPECT_EQ(app.requests[3].find("expectedSessionID"), std::string::npos);
}

TEST(RRDesktopClient, CancellationEndsTheExchange) {
  FakeApp silent([](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return std::vector<std::string>{};
  });
  DesktopRecordingClient client(silent.path());
  RecordingRequestCancellation early;
  early.cancel();
  EXPECT_EQ(errorText(client.record(RRRecordCommand::start, 5, early)),
            kPrefix + "Recording request was cancelled; command was not sent.");
  RecordingRequestCancellation late;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    late.cancel();
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(errorText(client.record(RRRecordCommand::start, 5, late)), kPrefix + "Work connection closed before the reply.");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(350));
  canceller.join();
  // A deadline that passes while waiting for the reply.
  EXPECT_EQ(errorText(client.record(RRRecordCommand::status, 0.05)), kPrefix + "Work connection failed or timed out.");
}
