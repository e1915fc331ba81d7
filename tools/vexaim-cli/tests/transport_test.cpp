// Deadlines of the transports against a peer that never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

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

// Sets the proxy variables of one case and clears the others.
void setProxyEnvironment(const std::vector<std::pair<const char*, const char*>>& vars) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "REQUEST_METHOD"})
    ::unsetenv(name);
  for (const auto& [name, value] : vars) ::setenv(name, value, 1);
}

TEST(VexaimTransport, ProxiesComeFromEitherCaseOfTheVariables) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> vars;
    const char* http;
    const char* https;
  };
  const Case cases[] = {
      {{{"HTTP_PROXY", "http://up:1"}}, "http://up:1", ""},
      {{{"http_proxy", "http://low:1"}, {"HTTP_PROXY", "http://up:1"}}, "http://low:1", ""},
      {{{"HTTPS_PROXY", "http://s:1"}}, "", "http://s:1"},
      {{{"https_proxy", "http://s:2"}}, "", "http://s:2"},
      {{{"ALL_PROXY", "socks5://a:1"}}, "socks5://a:1", "socks5://a:1"},
      {{{"all_proxy", "socks5://b:1"}, {"ALL_PROXY", "socks5://a:1"}, {"https_proxy", "http://s:2"}},
       "socks5://b:1", "http://s:2"},
      // Under CGI a request's "Proxy" header arrives as HTTP_PROXY: it is not a setting.
      {{{"HTTP_PROXY", "http://evil:1"}, {"REQUEST_METHOD", "GET"}}, "", ""},
      {{{"http_proxy", "http://low:1"}, {"REQUEST_METHOD", "GET"}}, "http://low:1", ""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    setProxyEnvironment(c.vars);
    EXPECT_EQ(http::proxyFromEnvironment("http"), c.http) << (c.vars.empty() ? "none" : c.vars[0].first);
    EXPECT_EQ(http::proxyFromEnvironment("https"), c.https) << (c.vars.empty() ? "none" : c.vars[0].first);
  }
  setProxyEnvironment({});
}

TEST(VexaimTransport, ErrorBodiesAreShownCutAtACharacter) {
  http::Response small{500, "text/plain", "short body", false};
  EXPECT_EQ(http::bodyExcerpt(small), "short body");
  http::Response cutOff{500, "text/plain", "short body", true};
  EXPECT_EQ(http::bodyExcerpt(cutOff), "short body\u2026 (cut)");
  // 1023 ASCII bytes, then a two-byte letter across the 1 KiB mark.
  http::Response wide{500, "text/plain", std::string(1023, 'x') + "\u00e9" + std::string(5000, 'y'), false};
  EXPECT_EQ(http::bodyExcerpt(wide), std::string(1023, 'x') + "\u2026 (cut)");
}

TEST(VexaimTransport, FileRecordSizesMayBeNumbersOrStrings) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"meta":{"sizeBytes":"5"}})", "5"},
      {R"({"meta":{"sizeBytes":5}})", "5"},
      {R"({"meta":{"sizeBytes":-7}})", "-7"},
      {R"({"meta":{"sizeBytes":18446744073709551615}})", "18446744073709551615"},
      {R"({"meta":{"sizeBytes":1e3}})", "1000"},
  };
  for (const auto& [json, size] : cases) {
    auto record = decodeFileResponse(json);
    ASSERT_TRUE(record.ok()) << json << ": " << record.error();
    EXPECT_EQ(record->meta.sizeBytes, size) << json;
  }
  EXPECT_EQ(decodeFileResponse(R"({"meta":{"sizeBytes":1.5}})").error(),
            "json: cannot unmarshal number into field meta.sizeBytes of type string");
  EXPECT_EQ(decodeFileResponse(R"({"meta":{"sizeBytes":true}})").error(),
            "json: cannot unmarshal bool into field meta.sizeBytes of type string");
}

}  // namespace
