// Deadlines of the transports against a peer that never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "internal/client/client.hpp"
#include "internal/client/im_service_client.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

using namespace vexaim;

// Accepts connections, reads what comes and never replies.
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        clients_.push_back(c);
      }
    });
  }
  ~SilentPeer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : clients_) ::close(c);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> clients_;
};

TEST(VexaimTransport, DeadlinesEndStalledTransfers) {
  SilentPeer peer;
  const base::testing::TempDir dir("vexaim-deadline-test-");
  const std::string target = (dir / "out.bin").string();

  const auto start = std::chrono::steady_clock::now();
  auto done = DownloadFromSignURL(peer.url("/blob"), target, std::chrono::milliseconds(300));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(std::filesystem::exists(target));

  http::Session session;
  auto im = NewIMServiceClient(session, peer.url("/"), "token");
  auto me = im->GetMe(im::GetMeRequest(), std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  ASSERT_FALSE(me.ok());
  EXPECT_EQ(me.error(), "deadline_exceeded: context deadline exceeded");

  auto late = im->GetMe(im::GetMeRequest(), std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_EQ(late.error(), "deadline_exceeded: context deadline exceeded");
}

}  // namespace
