#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/testing/fresh_process.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "pptd_core/fonts/http_fetch.hpp"
#include "pptd_core/fonts/http_fetch_testing.hpp"
#include "node_peer.hpp"

namespace pptd {
namespace {
namespace fs = std::filesystem;

struct Peers {
  testing::NodePeer node;
  int http = 0, https = 0, proxy = 0;
  std::string ca;
  fs::path dir;
};

Peers start_peers() {
  // Goes at exit, after the suite has stopped the peers writing in it.
  static const base::testing::TempDir root("pptd-fetch-peers-");
  Peers p;
  p.dir = root / "peers";
  const auto j = testing::start_node_peer(p.node, std::string(VEXA_TEST_DIR) + "/fetch_peers.mjs", p.dir.string());
  if (j.is_object()) {
    p.http = j["http"];
    p.https = j["https"];
    p.proxy = j["proxy"];
    p.ca = j["ca"];
  }
  return p;
}

void stop_peers(Peers& p) {
  testing::stop_node_peer(p.node);
}

using base::testing::ScopedEnv;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class PptdAssetsHttpFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peers_ = start_peers(); }
  static void TearDownTestSuite() { stop_peers(peers_); }

  void SetUp() override {
    ASSERT_GT(peers_.http, 0) << "loopback peers did not start";
    for (const char* v : kProxyVars) unset_.emplace_back(v, nullptr);
    use_agent(peers_.ca, 0);
  }
  void TearDown() override {
    unset_.clear();
    reset_http_agent_for_testing(std::nullopt);
  }

  static void use_agent(const std::string& ca, long timeout_ms) {
    reset_http_agent_for_testing(HttpAgentTestSettings{ca, timeout_ms});
  }
  static std::string http(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(peers_.http) + path;
  }
  static std::string https(const std::string& path) {
    return "https://localhost:" + std::to_string(peers_.https) + path;
  }
  static std::string proxy() { return "http://127.0.0.1:" + std::to_string(peers_.proxy); }
  static std::string proxy_log() {
    std::ifstream in(peers_.dir / "proxy.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static constexpr const char* kProxyVars[] = {"ALL_PROXY",  "all_proxy", "HTTPS_PROXY", "https_proxy",
                                               "HTTP_PROXY", "http_proxy", "NO_PROXY",    "no_proxy"};
  static Peers peers_;
  std::deque<ScopedEnv> unset_;  // a deque: guards never move
};

Peers PptdAssetsHttpFetchTest::peers_;

TEST_F(PptdAssetsHttpFetchTest, BodiesOverHttpAndHttpsWithOptionalUserAgent) {
  for (const auto& url : {http("/ttf"), https("/ttf")}) {
    auto r = http_get_bytes(url);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, (Bytes{0, 1, 0, 0, 9, 9}));
  }
  auto none = http_get_bytes(https("/ua"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(text(*none), "(none)");
  auto given = http_get_bytes(http("/ua"), std::string("Mozilla/5.0 test"));
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(text(*given), "Mozilla/5.0 test");
  // The header is per request, not kept by the shared agent.
  EXPECT_EQ(text(*http_get_bytes(http("/ua"))), "(none)");
}

// libcurl is opened by the first request, not when the program starts.
TEST_F(PptdAssetsHttpFetchTest, HttpLibraryOpensWithTheFirstRequest) {
  base::testing::expect_in_fresh_process([]() -> std::string {
    auto loaded = [] { return ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    if (loaded()) return "libcurl was open before any request";
    auto r = http_get_bytes(http("/ttf"));
    if (!r.ok()) return r.error();
    if (!loaded()) return "libcurl is not open after a request";
    return "";
  });
}

TEST_F(PptdAssetsHttpFetchTest, HttpLibraryCanBeOpenedAheadOfTheFirstRequest) {
  base::testing::expect_in_fresh_process([]() -> std::string {
    auto loaded = [] { return ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    if (loaded()) return "libcurl was open before any request";
    prepare_http();
    if (!loaded()) return "libcurl is not open after prepare_http";
    auto r = http_get_bytes(https("/ttf"));
    if (!r.ok()) return r.error();
    if (*r != Bytes{0, 1, 0, 0, 9, 9}) return "wrong body: " + text(*r);
    return "";
  });
}

TEST_F(PptdAssetsHttpFetchTest, StatusAndRedirects) {
  struct Case {
    std::string url;
    std::string expect;  // body, or the failure text
    bool ok;
  };
  const Case cases[] = {
      {http("/missing"), "request failed (HTTP 404): " + http("/missing"), false},
      {https("/error"), "request failed (HTTP 500): " + https("/error"), false},
      {http("/to-missing"), "request failed (HTTP 404): " + http("/to-missing"), false},
      {http("/moved"), std::string("\0\1\0\0\t\t", 6), true},
      {https("/hops/10"), "arrived", true},
  };
  for (const auto& c : cases) {
    auto r = http_get_bytes(c.url);
    ASSERT_EQ(r.ok(), c.ok) << c.url << (r.ok() ? "" : r.error());
    EXPECT_EQ(r.ok() ? text(*r) : r.error(), c.expect);
  }
  auto eleven = http_get_bytes(http("/hops/11"));
  ASSERT_FALSE(eleven.ok());
  EXPECT_EQ(eleven.error().rfind("request failed " + http("/hops/11") + ": ", 0), 0u) << eleven.error();
  EXPECT_NE(eleven.error().find("redirects"), std::string::npos) << eleven.error();
}

TEST_F(PptdAssetsHttpFetchTest, BodySizeCap) {
  const std::string exact = http("/size?n=" + std::to_string(kMaxResponseBytes));
  auto r = http_get_bytes(exact);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size(), 64u * 1024 * 1024);
  const std::string over = http("/size?n=" + std::to_string(kMaxResponseBytes + 1));
  auto big = http_get_bytes(over);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "response exceeds the 64 MiB limit: " + over);
}

TEST_F(PptdAssetsHttpFetchTest, FailuresBeforeAndDuringTheBody) {
  use_agent(peers_.ca, 600);
  auto hang = http_get_bytes(http("/hang"));
  ASSERT_FALSE(hang.ok());
  EXPECT_EQ(hang.error().rfind("request failed " + http("/hang") + ": ", 0), 0u) << hang.error();
  EXPECT_NE(hang.error().find("timed out"), std::string::npos) << hang.error();

  for (const char* path : {"/stall", "/truncated"}) {
    auto r = http_get_bytes(http(path));
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().rfind("failed to read response " + http(path) + ": ", 0), 0u) << r.error();
  }

  const std::string closed = "http://127.0.0.1:1/x";
  auto refused = http_get_bytes(closed);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("request failed " + closed + ": ", 0), 0u) << refused.error();

  auto bad_scheme = http_get_bytes("file:///etc/passwd");
  ASSERT_FALSE(bad_scheme.ok());
  EXPECT_EQ(bad_scheme.error().rfind("request failed file:///etc/passwd: ", 0), 0u);
}

TEST_F(PptdAssetsHttpFetchTest, ServerCertificateIsVerified) {
  use_agent("", 0);  // system roots only: the test authority is unknown
  auto r = http_get_bytes(https("/ttf"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("request failed " + https("/ttf") + ": ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST_F(PptdAssetsHttpFetchTest, ProxyFromEnvironment) {
  {
    ScopedEnv p("HTTPS_PROXY", proxy().c_str());
    use_agent(peers_.ca, 0);
    auto r = http_get_bytes(http("/ua"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(text(*r), "proxied " + http("/ua"));
    auto s = http_get_bytes(https("/ttf"));  // tunnelled, still verified end to end
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_NE(proxy_log().find("CONNECT localhost:" + std::to_string(peers_.https)), std::string::npos);
  }
  {
    // An invalid address earlier in the order is passed over.
    ScopedEnv all("ALL_PROXY", "   ");
    ScopedEnv lower("all_proxy", "http://");
    ScopedEnv p("http_proxy", proxy().c_str());
    use_agent(peers_.ca, 0);
    EXPECT_EQ(text(*http_get_bytes(http("/x"))), "proxied " + http("/x"));
  }
  {
    ScopedEnv p("ALL_PROXY", proxy().c_str());
    ScopedEnv n("no_proxy", "127.0.0.1");
    use_agent(peers_.ca, 0);
    auto r = http_get_bytes(http("/ua"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(text(*r), "(none)");  // went direct
  }
  {
    // NO_PROXY that is not valid text counts as unset; a blank one bypasses nothing.
    ScopedEnv p("ALL_PROXY", proxy().c_str());
    ScopedEnv upper("NO_PROXY", "\xff");
    ScopedEnv lower("no_proxy", "127.0.0.1");
    use_agent(peers_.ca, 0);
    EXPECT_EQ(text(*http_get_bytes(http("/ua"))), "(none)");
    ScopedEnv blank("NO_PROXY", " ");
    use_agent(peers_.ca, 0);
    EXPECT_EQ(text(*http_get_bytes(http("/ua"))), "proxied " + http("/ua"));
  }
  {
    ScopedEnv p("HTTPS_PROXY", "http://127.0.0.1:1");
    use_agent(peers_.ca, 0);
    auto r = http_get_bytes(http("/ua"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("request failed " + http("/ua") + ": ", 0), 0u) << r.error();
  }
}

TEST_F(PptdAssetsHttpFetchTest, DownloadFontChecksSignature) {
  for (const char* path : {"/ttf", "/otto", "/true"}) {
    auto r = download_font_file(http(path));
    EXPECT_TRUE(r.ok()) << path;
  }
  for (const char* path : {"/short", "/html"}) {
    auto r = download_font_file(http(path));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "downloaded data is not a valid TTF/OTF font: " + http(path));
  }
  auto missing = download_font_file(http("/missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "request failed (HTTP 404): " + http("/missing"));
}

}  // namespace
}  // namespace pptd
