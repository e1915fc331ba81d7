#include "RecordReplayCore/capture_filter.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/testing/temp_dir.hpp"

using namespace rr;
namespace fs = std::filesystem;
using RD = RecordDisposition;
using SR = SuppressionReason;

namespace {

class CaptureFilterTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& text) {
    auto p = dir_ / "capture-filter.json";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  base::testing::TempDir dir_{"rr-filter-"};
};

EventApp app(const char* bundle) { return EventApp{std::string(bundle), std::nullopt}; }
EventWindow window(std::optional<std::string> title, std::optional<std::string> url) {
  return EventWindow{std::move(title), std::move(url)};
}

}  // namespace

TEST_F(CaptureFilterTest, LoadingFallsBackToTheStandardFilter) {
  auto missing = RecordFilter::load(dir_ / "capture-filter.json");
  EXPECT_EQ(missing.first, RecordFilter::standard());
  EXPECT_EQ(missing.second, std::nullopt);
  auto empty = RecordFilter::load(write("{}"));
  EXPECT_EQ(empty.first, RecordFilter::standard());
  EXPECT_EQ(empty.second, std::nullopt);
  EXPECT_EQ(RecordFilter::standard().recorderPID, ::getpid());
  EXPECT_EQ(RecordFilter::standard().excludedApplications.size(), 22u);

  for (const char* bad : {R"({"excludedURLDomains":"a.com"})", "[]", "", "{", R"({"excludedApplications":[1]})",
                          R"({"excludePrivateBrowsing":"no"})", R"({"blockedURLDomains":[null]})"}) {
    auto [filter, error] = RecordFilter::load(write(bad));
    EXPECT_EQ(filter, RecordFilter::standard()) << bad;
    ASSERT_TRUE(error.has_value()) << bad;
    EXPECT_EQ(error->rfind("invalid capture-filter.json: ", 0), 0u) << *error;
    EXPECT_GT(error->size(), std::string("invalid capture-filter.json: ").size());
  }
  fs::create_directories(dir_ / "folder.json");
  auto folder = RecordFilter::load(dir_ / "folder.json");
  EXPECT_EQ(folder.first, RecordFilter::standard());
  ASSERT_TRUE(folder.second.has_value());
  EXPECT_EQ(folder.second->rfind("invalid folder.json: ", 0), 0u);

  auto [filter, error] = RecordFilter::load(write(
      R"({"excludedApplications":["com.example.Secret","com.example.Secret"],"unknown":1,)"
      R"("excludedURLDomains":["  ..Bank.Example.COM \n","https://User@Mail.Example.org:8443/inbox?x=1","...","  "],)"
      R"("blockedURLDomains":["*.ads.example"],"excludePrivateBrowsing":null})"));
  ASSERT_FALSE(error.has_value()) << *error;
  EXPECT_TRUE(filter.excludedApplications.count("com.example.Secret"));
  EXPECT_TRUE(filter.excludedApplications.count("ai.vexa.record-replay"));
  EXPECT_TRUE(filter.excludedApplications.count("com.apple.SecurityAgent"));
  EXPECT_EQ(filter.excludedApplications.size(), 23u);
  EXPECT_EQ(filter.excludedURLDomains, (std::vector<std::string>{"bank.example.com", "mail.example.org"}));
  EXPECT_EQ(filter.blockedURLDomains, (std::vector<std::string>{"*.ads.example"}));
  EXPECT_TRUE(filter.excludePrivateBrowsing);
}

TEST_F(CaptureFilterTest, LoadingRefusesANullInsideAList) {
  // A null element is a value of the wrong type, not a missing key.
  auto [filter, error] = RecordFilter::load(write(R"({"excludedURLDomains":["a.com",null]})"));
  EXPECT_TRUE(error.has_value());
}

TEST_F(CaptureFilterTest, LoadingRefusesFilesThatCannotBeAFilterAtOnce) {
  const auto fifo = dir_ / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto device = dir_ / "device.json";
  fs::create_symlink("/dev/zero", device);
  const auto huge = dir_ / "huge.json";
  std::ofstream(huge, std::ios::binary) << "{}" << std::string((1 << 20) - 1, ' ');
  struct Case {
    fs::path file;
    const char* why;
  };
  for (const Case& c : {Case{fifo, "is not a regular file"}, Case{device, "is not a regular file"},
                        Case{huge, "is larger than 1 MiB"}}) {
    auto [filter, error] = RecordFilter::load(c.file);
    EXPECT_EQ(filter, RecordFilter::standard()) << c.file;
    ASSERT_TRUE(error.has_value()) << c.file;
    EXPECT_EQ(*error, "invalid " + c.file.filename().string() + ": " + c.why);
  }
  // Up to the limit a filter is a filter, padding and all.
  std::ofstream(huge, std::ios::binary | std::ios::trunc)
      << R"({"excludedApplications":["com.example.A"]})" << std::string((1 << 20) - 42, ' ');
  ASSERT_EQ(fs::file_size(huge), 1u << 20);
  auto [filter, error] = RecordFilter::load(huge);
  EXPECT_FALSE(error.has_value()) << *error;
  EXPECT_TRUE(filter.excludedApplications.count("com.example.A"));
}

TEST(CaptureFilter, DispositionsForProcessApplicationAndWindow) {
  auto f = RecordFilter::make({"com.example.Excluded", "Probe_tool.py"}, {"example.com"},
                              {"example.com", "blocked.org"}, true, 4242);
  struct Case {
    std::optional<int32_t> pid;
    std::optional<EventApp> app;
    std::optional<EventWindow> window;
    RD expected;
  };
  const Case cases[] = {
      {4242, std::nullopt, std::nullopt, RD::suppressed(SR::applicationExcluded)},
      {4243, std::nullopt, std::nullopt, RD::record()},
      {std::nullopt, app("com.example.Excluded"), window({}, "https://blocked.org/"), RD::suppressed(SR::applicationExcluded)},
      {std::nullopt, app("com.example.excluded"), std::nullopt, RD::record()},
      {std::nullopt, app("com.apple.loginwindow"), std::nullopt, RD::suppressed(SR::applicationExcluded)},
      {std::nullopt, std::nullopt, window({}, "https://www.example.com/a"), RD::blocked(SR::urlPolicyBlocked)},
      {std::nullopt, std::nullopt, window({}, "https://notexample.com/"), RD::record()},
      {std::nullopt, std::nullopt, window({}, "https://x.blocked.org:8080/"), RD::blocked(SR::urlPolicyBlocked)},
      {std::nullopt, std::nullopt, window({}, "www.example.com"), RD::record()},
      {std::nullopt, std::nullopt, window({}, "file:///example.com"), RD::record()},
      {std::nullopt, app("com.google.Chrome"), window("New Tab - PRIVATE BROWSING", std::nullopt),
       RD::suppressed(SR::privateBrowsingExcluded)},
      {std::nullopt, app("com.google.Chrome"), window("无痕模式", std::nullopt), RD::suppressed(SR::privateBrowsingExcluded)},
      {std::nullopt, app("com.example.Editor"), window("Private Browsing notes", std::nullopt), RD::record()},
      {std::nullopt, app("com.google.Chrome"), window(std::nullopt, "https://ok.net/"), RD::record()},
      // Linux desktop-entry ids go by the same rules.
      {std::nullopt, app("polkit-gnome-authentication-agent-1"), std::nullopt, RD::suppressed(SR::applicationExcluded)},
      {std::nullopt, app("chromium"), window("New Tab - Chromium (Incognito)", std::nullopt),
       RD::suppressed(SR::privateBrowsingExcluded)},
      {std::nullopt, app("firefox-esr"), window("Mozilla Firefox Private Browsing", std::nullopt),
       RD::suppressed(SR::privateBrowsingExcluded)},
      {std::nullopt, app("org.example.Editor"), window("Incognito notes", std::nullopt), RD::record()},
      // Without a desktop entry an application is known by its name alone, and named so.
      {std::nullopt, EventApp{std::nullopt, std::string("Probe_tool.py")}, std::nullopt,
       RD::suppressed(SR::applicationExcluded)},
      {std::nullopt, EventApp{std::string(""), std::string("Probe_tool.py")}, std::nullopt,
       RD::suppressed(SR::applicationExcluded)},
      {std::nullopt, EventApp{std::string("org.example.Probe"), std::string("Probe_tool.py")}, std::nullopt,
       RD::record()},
      {std::nullopt, EventApp{std::nullopt, std::string("probe_tool.py")}, std::nullopt, RD::record()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.disposition(c.pid, c.app, c.window), c.expected)
        << (c.window && c.window->url ? *c.window->url : c.window && c.window->title ? *c.window->title : "");
  }
  auto open = f;
  open.excludePrivateBrowsing = false;
  EXPECT_EQ(open.disposition(std::nullopt, app("com.google.Chrome"), window("Incognito", std::nullopt)), RD::record());
  EXPECT_EQ(RecordFilter::hostOf("HTTPS://[::1]:80/x"), "::1");
  EXPECT_EQ(RecordFilter::hostOf("http:///path"), std::nullopt);
}

TEST(CaptureFilter, DispositionsForEvents) {
  auto f = RecordFilter::make({"com.example.Excluded"}, {"private.example"}, {}, true, std::nullopt);
  RecordedEvent started;
  started.kind = EventKind::sessionStarted;
  started.app = app("com.example.Excluded");
  EXPECT_EQ(f.disposition(started), RD::record());

  RecordedEvent drag;
  drag.kind = EventKind::mouseDrag;
  drag.app = app("com.example.Fine");
  drag.dragDestination = DragEndpoint{std::nullopt, app("com.example.Excluded"), std::nullopt};
  EXPECT_EQ(f.disposition(drag), RD::suppressed(SR::applicationExcluded));

  RecordedEvent page;
  page.kind = EventKind::browserEvent;
  page.app = app("com.example.NotABrowser");
  page.browser = BrowserEvidence{};
  page.browser->incognito = true;
  EXPECT_EQ(f.disposition(page), RD::suppressed(SR::privateBrowsingExcluded));
  // Not private: the page's address is tested first, then the event's own window.
  page.browser->incognito = false;
  page.browser->url = "https://a.private.example/";
  page.window = window({}, "https://fine.example/");
  EXPECT_EQ(f.disposition(page), RD::suppressed(SR::urlExcluded));
  page.browser->url = "https://fine.example/";
  EXPECT_EQ(f.disposition(page), RD::record());
  page.window = window({}, "https://private.example/");
  EXPECT_EQ(f.disposition(page), RD::suppressed(SR::urlExcluded));
  auto open = f;
  open.excludePrivateBrowsing = false;
  page.window.reset();
  page.browser->incognito = true;
  EXPECT_EQ(open.disposition(page), RD::record());
  // The captured target is never asked.
  RecordedEvent own;
  own.kind = EventKind::mouseClick;
  own.capturedTarget = TargetIdentity{};
  own.capturedTarget->pid = 99;
  auto withPid = RecordFilter::make({}, {}, {}, true, 99);
  EXPECT_EQ(withPid.disposition(own), RD::record());
  own.target = own.capturedTarget;
  EXPECT_EQ(withPid.disposition(own), RD::suppressed(SR::applicationExcluded));
}

TEST(CaptureFilter, ReasonStringsAndDefaultLocation) {
  EXPECT_EQ(rawValue(SR::applicationExcluded), "application_excluded");
  EXPECT_EQ(rawValue(SR::privateBrowsingExcluded), "private_browsing_excluded");
  EXPECT_EQ(rawValue(SR::urlExcluded), "url_excluded");
  EXPECT_EQ(rawValue(SR::urlPolicyBlocked), "url_policy_blocked");
  EXPECT_EQ(suppressionReasonFromRawValue("URL_excluded"), std::nullopt);
  EXPECT_EQ(RD::blocked(SR::urlPolicyBlocked).reason(), SR::urlPolicyBlocked);
  EXPECT_EQ(RD::record().reason(), std::nullopt);
  EXPECT_EQ(RecordFilter::defaultConfigURL().filename(), "capture-filter.json");
  EXPECT_EQ(RecordFilter::defaultConfigURL().parent_path().filename(), "vexa-record-replay");
}

// Whoever can change the filter decides what is kept out of a recording: a file others
// can write, or another user's, is refused as the recordings folder is.
TEST_F(CaptureFilterTest, LoadingRefusesAFileOthersCanChange) {
  const std::string text = R"({"excludedApplications":["com.example.Secret"]})";
  for (mode_t mode : {0666, 0620, 0602}) {
    const auto file = write(text);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    auto [filter, error] = RecordFilter::load(file);
    EXPECT_EQ(filter, RecordFilter::standard()) << std::oct << mode;
    ASSERT_TRUE(error.has_value()) << std::oct << mode;
    EXPECT_EQ(error->rfind("invalid capture-filter.json: can be written by other users", 0), 0u) << *error;
  }
  const auto file = write(text);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(RecordFilter::load(file).second.has_value());
  // Only the superuser can give a file away.
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(file.c_str(), 12345, 12345), 0);
  auto [filter, error] = RecordFilter::load(file);
  EXPECT_EQ(filter, RecordFilter::standard());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("invalid capture-filter.json: belongs to another user", 0), 0u) << *error;
}
