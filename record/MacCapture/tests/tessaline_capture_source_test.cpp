#include "MacCapture/tessaline_capture_source.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/time.hpp"

using namespace rr;
using nlohmann::json;

namespace {

// A scripted bridge: it holds events by sequence number and answers each command;
// `tweak` may rewrite a reply before it goes out.
struct Bridge {
  std::string epoch = "epoch-1";
  std::string state = "recording";
  int64_t firstAvailable = 1;
  std::vector<int64_t> sequences;  // events the bridge holds
  std::vector<std::string> actions;
  std::vector<json> requests;
  std::function<void(const std::string& action, json& reply)> tweak;
  bool fail = false;

  json event(int64_t seq) const {
    return {{"protocolVersion", 1}, {"captureId", "sess"}, {"producerEpoch", epoch}, {"id", "e" + std::to_string(seq)},
            {"sequence", seq}, {"timestampMs", base::nowMs()}, {"receivedAtMs", base::nowMs()}, {"kind", "click"}, {"browserInstanceId", "inst"},
            {"browserProduct", "Chrome"}, {"windowId", 1}, {"tabId", 2}, {"frameId", 0}, {"documentId", "d"},
            {"activeTab", true}, {"focusedWindow", true}, {"visibility", "visible"}, {"isTrusted", true},
            {"incognito", false}, {"url", "https://example.com/"}};
  }

  TessalineCaptureSource::Transport transport() {
    return [this](const std::string& body) -> base::Result<std::string> {
      json request = json::parse(body);
      requests.push_back(request);
      const std::string action = request["action"];
      actions.push_back(action.substr(16));
      if (fail) return base::fail("unavailable");
      int64_t latest = sequences.empty() ? 0 : sequences.back();
      json data = {{"protocolVersion", 1}, {"captureId", "sess"}, {"producerEpoch", epoch}, {"state", state},
                   {"latestSequence", latest}, {"firstAvailableSequence", firstAvailable}, {"droppedCount", 0},
                   {"capabilities", {{"topFrameOnly", true}, {"semanticContext", true}, {"screenshots", false},
                                     {"rawDOM", false}}}};
      if (action == "browser_capture_read") {
        const int64_t after = request["args"]["afterSequence"];
        json events = json::array();
        int64_t next = std::max(after, firstAvailable - 1);
        for (int64_t s : sequences) {
          if (s > after && events.size() < 128) {
            events.push_back(event(s));
            next = s;
          }
        }
        data["events"] = events;
        data["nextSequence"] = next;
      }
      json reply = {{"ok", true}, {"data", data}};
      if (tweak) tweak(action.substr(16), reply);
      return reply.dump();
    };
  }
};

struct Capture {
  Bridge bridge;
  std::vector<int64_t> received;
  std::vector<std::string> diagnostics;
  std::vector<std::pair<bool, bool>> availability;
  std::shared_ptr<TessalineCaptureSource> source;

  explicit Capture(int pollMs = 0) {
    RecordFilter filter;
    filter.excludedURLDomains = {"bank.example"};
    source = TessalineCaptureSource::create(
        {"http://127.0.0.1:1/command", 2.0, pollMs}, "sess", filter, bridge.transport(),
        [this](const BrowserCaptureEvent& e) { received.push_back(e.sequence); },
        [this](bool active, bool discard) { availability.emplace_back(active, discard); },
        [this](const RecordedEvent& e) {
          EXPECT_EQ(e.kind, EventKind::debugError);
          EXPECT_EQ(e.source, EventSource::browser);
          diagnostics.push_back(*e.key);
        });
  }
  void started() {
    source->start();
    source->drain();
  }
};

using Codes = std::vector<std::string>;

}  // namespace

TEST(MacCaptureTessalineSource, ConfigurationFromTheEnvironment) {
  using C = TessalineCaptureSource::Configuration;
  EXPECT_EQ(C::fromEnvironment({})->endpoint, "http://127.0.0.1:10086/command");
  EXPECT_FALSE(C::fromEnvironment({{"VEXA_RR_BROWSER_CAPTURE", "0"}}));
  EXPECT_TRUE(C::fromEnvironment({{"VEXA_RR_BROWSER_CAPTURE", "false"}}));
  EXPECT_TRUE(C::fromEnvironment({{"VEXA_RR_BROWSER_CAPTURE", ""}}));
  EXPECT_EQ(C::fromEnvironment({{"VEXA_RR_TESSALINE_URL", "http://localhost:9/"}})->endpoint,
            "http://localhost:9/command");
  EXPECT_EQ(C::fromEnvironment({{"VEXA_RR_TESSALINE_URL", "http://[::1]:9"}})->endpoint, "http://[::1]:9/command");
  for (const char* bad : {"http://127.0.0.1:9/api", "http://127.0.0.1:9/?q", "http://u@127.0.0.1:9",
                          "https://127.0.0.1:9", "http://example.com", "http://LOCALHOST:9", "", "http://127.0.0.1#f"}) {
    EXPECT_FALSE(C::fromEnvironment({{"VEXA_RR_TESSALINE_URL", bad}})) << bad;
  }
}

TEST(MacCaptureTessalineSource, StartReadsAndPinsTheEpoch) {
  Capture r;
  r.bridge.sequences = {1, 2};
  r.started();
  EXPECT_EQ(r.bridge.actions, (Codes{"start", "read"}));
  EXPECT_EQ(r.received, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(r.availability, (std::vector<std::pair<bool, bool>>{{true, false}}));
  EXPECT_EQ(r.diagnostics, (Codes{"browser_capture_top_frame_only"}));
  const json& start = r.bridge.requests[0];
  EXPECT_EQ(start["session"], "rr-sess");
  EXPECT_EQ(start["args"]["excludedURLDomains"], json::array({"bank.example"}));
  EXPECT_EQ(start["args"]["blockedURLDomains"], json::array());
  EXPECT_FALSE(start["args"].contains("afterSequence"));
  const std::string token = start["args"]["ownerToken"];
  EXPECT_EQ(token.size(), 72u);
  EXPECT_EQ(token, r.source->ownerToken());
  EXPECT_EQ(r.bridge.requests[1]["args"]["limit"], 128);

  // A new producer epoch is refused from then on; the cursor stays.
  r.bridge.epoch = "epoch-2";
  r.bridge.sequences.push_back(3);
  r.source->pollNow();
  EXPECT_EQ(r.received.size(), 2u);
  EXPECT_EQ(r.diagnostics.back(), "browser_capture_read_failed");
  r.bridge.epoch = "epoch-1";
  r.source->pollNow();
  EXPECT_EQ(r.received.back(), 3);
}

TEST(MacCaptureTessalineSource, FailedStartsDiscardAndCloseTheSource) {
  for (int variant = 0; variant < 3; ++variant) {
    Capture r;
    if (variant == 0) r.bridge.state = "stopped";
    if (variant == 1) r.bridge.tweak = [](const std::string&, json& reply) { reply["data"]["capabilities"]["screenshots"] = true; };
    if (variant == 2) r.bridge.fail = true;
    r.started();
    EXPECT_EQ(r.bridge.actions, (Codes{"start", "discard"})) << variant;
    EXPECT_EQ(r.diagnostics, (Codes{"browser_capture_unavailable"})) << variant;
    EXPECT_EQ(r.availability, (std::vector<std::pair<bool, bool>>{{false, false}})) << variant;
    r.source->stop(false);  // closed: nothing more is sent
    EXPECT_EQ(r.bridge.actions.size(), 2u);
  }
}

TEST(MacCaptureTessalineSource, CursorGapsAndWholeBatchRefusals) {
  {  // a fresh capture
    Capture r;
    r.started();
    EXPECT_TRUE(r.received.empty());
    EXPECT_EQ(r.bridge.requests.back()["args"]["afterSequence"], 0);
  }
  {  // events evicted before they were read
    Capture r;
    r.bridge.sequences = {1};
    r.started();
    r.bridge.sequences = {15, 16, 17, 18, 19, 20};
    r.bridge.firstAvailable = 15;
    r.source->pollNow();
    r.source->pollNow();
    EXPECT_EQ(r.received, (std::vector<int64_t>{1, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(std::count(r.diagnostics.begin(), r.diagnostics.end(), "browser_capture_gap"), 1);
  }
  {  // skipped numbers inside a batch
    Capture r;
    r.bridge.sequences = {1, 3};
    r.started();
    EXPECT_EQ(r.received, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(r.diagnostics.back(), "browser_capture_gap");
  }
  using Spoil = std::function<void(json&)>;
  std::vector<std::pair<const char*, Spoil>> spoils = {
      {"repeated", [](json& d) { d["events"][1]["sequence"] = 11; }},
      {"above latest", [](json& d) { d["latestSequence"] = 11; }},
      {"future", [](json& d) { d["events"][1]["timestampMs"] = base::nowMs() + 60000; }},
      {"no next", [](json& d) { d.erase("nextSequence"); }},
      {"next too far", [](json& d) { d["nextSequence"] = 13; }},
      {"latest below cursor", [](json& d) { d["latestSequence"] = 9; d["events"] = json::array(); d["nextSequence"] = 10; }},
      {"foreign capture", [](json& d) { d["events"][0]["captureId"] = "other"; }},
      {"bad event", [](json& d) { d["events"][0].erase("url"); }},
      {"string integer", [](json& d) { d["droppedCount"] = "0"; }},
  };
  for (auto& [name, spoil] : spoils) {
    Capture r;
    r.bridge.sequences = {10};
    r.started();
    r.bridge.sequences = {10, 11, 12};
    r.bridge.tweak = [&](const std::string& a, json& reply) {
      if (a == "read") spoil(reply["data"]);
    };
    r.source->pollNow();
    EXPECT_EQ(r.received, (std::vector<int64_t>{10})) << name;
    EXPECT_EQ(r.diagnostics.back(), "browser_capture_read_failed") << name;
    r.bridge.tweak = nullptr;
    r.source->pollNow();
    EXPECT_EQ(r.received, (std::vector<int64_t>{10, 11, 12})) << name << ": the cursor stayed";
  }
}

TEST(MacCaptureTessalineSource, EndedCapturesAndStops) {
  {
    Capture r;
    r.started();
    r.bridge.state = "expired";
    r.source->pollNow();
    EXPECT_EQ(r.diagnostics.back(), "browser_capture_ended");
    EXPECT_EQ(r.availability.back(), std::make_pair(false, false));
    r.source->stop(false);
    EXPECT_EQ(r.bridge.actions.back(), "read");
  }
  {  // discarding sends discard, never flushes, never complains
    Capture r;
    r.started();
    r.bridge.fail = true;
    r.source->stop(true);
    EXPECT_EQ(r.bridge.actions, (Codes{"start", "read", "discard"}));
    EXPECT_EQ(r.diagnostics, (Codes{"browser_capture_top_frame_only"}));
    EXPECT_EQ(r.availability.back(), std::make_pair(false, true));
  }
  {  // the final flush reads 128, 128 and 44 events
    Capture r;
    r.started();
    for (int64_t s = 1; s <= 300; ++s) r.bridge.sequences.push_back(s);
    r.source->stop(false);
    EXPECT_EQ(r.bridge.actions, (Codes{"start", "read", "stop", "read", "read", "read"}));
    EXPECT_EQ(r.received.size(), 300u);
    EXPECT_EQ(r.availability.back(), std::make_pair(false, false));
  }
  {  // a bridge that returns nothing new: one flush read, then the tail is missing
    Capture r;
    r.started();
    r.bridge.tweak = [](const std::string& a, json& reply) {
      if (a == "stop") reply["data"]["latestSequence"] = 5;
    };
    r.source->stop(false);
    EXPECT_EQ(r.bridge.actions, (Codes{"start", "read", "stop", "read"}));
    EXPECT_EQ(r.diagnostics.back(), "browser_capture_tail_missing");
  }
  {  // a stop before the start ran sends nothing
    Capture r;
    r.source->stop(false);
    r.source->start();
    r.source->drain();
    EXPECT_TRUE(r.bridge.actions.empty());
    EXPECT_EQ(r.availability, (std::vector<std::pair<bool, bool>>{{false, false}}));
  }
}

TEST(MacCaptureTessalineSource, PollsOnItsTimer) {
  Capture r(20);
  r.bridge.sequences = {1};
  r.started();
  r.bridge.sequences = {1, 2};
  for (int i = 0; i < 200 && r.received.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.source->drain();
  }
  EXPECT_EQ(r.received, (std::vector<int64_t>{1, 2}));
  r.source->stop(true);
}

// The HTTP transport against a server on loopback: the request it sends, status and size rules.
TEST(MacCaptureTessalineSource, HttpTransportOnLoopback) {
  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  ::listen(server, 4);
  std::vector<std::string> replies = {
      "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}",
      "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
      "HTTP/1.1 200 OK\r\nContent-Length: 3145729\r\nConnection: close\r\n\r\n" + std::string(3145729, ' '),
  };
  std::string firstRequest;
  std::thread peer([&] {
    for (std::size_t i = 0; i < replies.size(); ++i) {
      int c = ::accept(server, nullptr, nullptr);
      std::string got;
      char buf[4096];
      auto complete = [&] {
        auto end = got.find("\r\n\r\n");
        auto length = got.find("Content-Length: ");
        if (end == std::string::npos || length == std::string::npos) return false;
        return got.size() >= end + 4 + std::stoul(got.substr(length + 16));
      };
      while (!complete()) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, std::size_t(n));
      }
      if (i == 0) firstRequest = got;
      ::send(c, replies[i].data(), replies[i].size(), MSG_NOSIGNAL);
      ::close(c);
    }
  });
  TessalineCaptureSource::Configuration c{"http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/command", 2.0,
                                          250};
  auto transport = TessalineCaptureSource::httpTransport(c);
  auto ok = transport("{\"x\":1}");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(*ok, "{\"ok\":true}");
  EXPECT_EQ(firstRequest.rfind("POST /command HTTP/1.1\r\n", 0), 0u) << firstRequest;
  EXPECT_NE(firstRequest.find("Content-Type: application/json"), std::string::npos);
  EXPECT_NE(firstRequest.find("{\"x\":1}"), std::string::npos);
  EXPECT_FALSE(transport("{}").ok());  // status 500
  EXPECT_FALSE(transport("{}").ok());  // over 3 MiB
  peer.join();
  ::close(server);
  TessalineCaptureSource::Configuration closed{"http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/command",
                                               0.01, 250};
  EXPECT_FALSE(TessalineCaptureSource::httpTransport(closed)("{}").ok());
}

TEST(MacCaptureTessalineSource, PageEventAdmission) {
  std::optional<std::vector<NativeWindow>> windows = std::vector<NativeWindow>{};
  NativeWindow w;
  w.pid = 42;
  w.windowID = 5;
  w.app = EventApp{"com.google.Chrome", std::nullopt};
  w.bounds = {0, 0, 800, 600};
  w.isOnScreen = true;
  auto mapper = BrowserWindowMapper::make([&] { return windows; }, [](int32_t) { return std::optional<int64_t>(); },
                                          [] { return base::nowMs(); });
  std::vector<std::pair<int64_t, bool>> delivered;  // sequence, bound
  std::vector<std::string> reports;
  BrowserPageAdmission admission(
      mapper, [&](const BrowserCaptureEvent& e, auto binding) { delivered.emplace_back(e.sequence, binding.has_value()); },
      [&](const RecordedEvent& e) { reports.push_back(*e.value); });
  auto event = [](int64_t seq) {
    BrowserCaptureEvent e;
    e.captureId = "sess";
    e.producerEpoch = "epoch";
    e.browserInstanceId = "inst";
    e.browserProduct = "Chrome";
    e.sequence = seq;
    e.timestampMs = base::nowMs();
    e.documentId = "d";
    e.activeTab = e.focusedWindow = true;
    e.visibility = "visible";
    e.url = "https://example.com/";
    e.windowBounds = BrowserWindowBounds{0, 0, 800, 600};
    return e;
  };
  std::vector<std::function<void(BrowserCaptureEvent&)>> dropped = {
      [](auto& e) { e.frameId = 1; },       [](auto& e) { e.incognito = true; },
      [](auto& e) { e.activeTab = false; }, [](auto& e) { e.focusedWindow = false; },
      [](auto& e) { e.visibility = "hidden"; }, [](auto& e) { e.url = "file:///etc/passwd"; },
  };
  for (auto& spoil : dropped) {
    auto e = event(1);
    spoil(e);
    admission.admit(e);
  }
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(reports.empty());
  auto gap = event(2);
  gap.kind = BrowserCaptureKind::gap;
  gap.frameId = 1;
  admission.admit(gap);
  admission.admit(event(3));  // no window yet: no_native_candidate
  admission.admit(event(4));
  windows->push_back(w);
  admission.admit(event(5));  // bound (no launch date: used as it is)
  windows->push_back(w);
  windows->back().windowID = 6;
  admission.admit(event(6));  // ambiguous
  EXPECT_EQ(delivered, (std::vector<std::pair<int64_t, bool>>{{2, false}, {5, true}}));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0],
            "Browser content could not be bound to a verified native window (no_native_candidate); its unverified "
            "content was not imported.");
  EXPECT_NE(reports[1].find("(ambiguous_native_candidate)"), std::string::npos);
}
