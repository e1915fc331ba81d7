#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "RRMCPServer/stop_result.hpp"
#include "base/testing/temp_dir.hpp"

using namespace rr::mcp;
namespace fs = std::filesystem;

namespace {

const Json kStopped = {{"recording", false}, {"endReason", "tool_stopped"}, {"endedAtMs", 5}, {"eventsPath", "/r/e.jsonl"}};

// A plugin root whose bin/rr-events is the given shell text.
struct Plugin {
  base::testing::TempDir root{"rrplugin-"};
  explicit Plugin(const std::string& script) {
    fs::create_directories(root / "bin");
    std::ofstream(root / "bin" / "rr-events") << script;
  }
  std::map<std::string, std::string> env() const { return {{"RR_PLUGIN_ROOT", root.string()}, {"PATH", "/usr/bin:/bin"}}; }
};

std::string code(const Json& result) {
  if (!result.contains("eventIndex")) return "";
  return result["eventIndex"]["code"].get<std::string>();
}

}  // namespace

TEST(RRMCPStopResult, WhetherToIndex) {
  const struct {
    Json patch;
    bool runs;
  } cases[] = {
      {{{"endReason", "service_terminated"}}, false},
      {{{"endReason", "recording_controls_cancelled"}}, false},
      {{{"recording", true}}, false},
      {{{"alreadyDelivered", true}}, false},
      {{{"alreadyDelivered", false}, {"completionNotification", "sent"}}, true},
      {{{"completionNotification", "failed"}}, true},
      {{{"completionNotification", "pending"}}, false},
      {{{"generationOwner", "composer"}}, false},
      {Json::object(), true},
  };
  for (const auto& c : cases) {
    Json payload = kStopped;
    if (!c.patch.empty()) payload.update(c.patch);
    // Without a plugin root, a run shows as the unavailable index.
    const auto result = RecordingStopResult::make(payload, {}, 1);
    EXPECT_EQ(code(result) == "INDEX_READER_UNAVAILABLE", c.runs) << payload.dump();
    EXPECT_EQ(Json::parse(result["content"][0]["text"].get<std::string>()), payload);
  }
}

TEST(RRMCPStopResult, ScriptOutcomes) {
  const std::string valid = R"({"content":[{"type":"text","text":"index"}],"isError":false,"extra":1})";
  const struct {
    std::string script;
    std::string code;  // "" = the script's result unchanged
  } cases[] = {
      {"printf '%s' '" + valid + "'", ""},
      {"printf '%s' '" + valid + "'; exit 1", "INVALID_INDEX_RESULT"},
      {R"(printf '{"content":[{"type":"text","text":"x"}]}')", "INVALID_INDEX_RESULT"},
      {R"(printf '{"content":[{"type":"text","text":"x"}],"isError":true}')", "INVALID_INDEX_RESULT"},
      {R"(printf '{"content":[],"isError":false}')", "INVALID_INDEX_RESULT"},
      {R"(printf '{"content":[{"type":"image","text":"x"}],"isError":false}')", "INVALID_INDEX_RESULT"},
      {R"(printf '{"content":[{"type":"text","text":"x","n":1}],"isError":false}')", "INVALID_INDEX_RESULT"},
      {"head -c 262145 /dev/zero", "INVALID_INDEX_RESULT"},
      {"sleep 5", "INDEX_READER_TIMEOUT"},
  };
  for (const auto& c : cases) {
    Plugin plugin(c.script);
    const auto t0 = std::chrono::steady_clock::now();
    const auto result = RecordingStopResult::make(kStopped, plugin.env(), 0.5);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << c.script;
    EXPECT_EQ(code(result), c.code) << c.script;
    if (c.code.empty()) {
      EXPECT_EQ(result, Json::parse(valid));
    }
  }
}

// A killed script takes what it started with it: nothing of the stop outlives the stop.
TEST(RRMCPStopResult, ATimedOutScriptIsKilledWithWhatItStarted) {
  Plugin plugin("sleep 30 & echo $! > \"$RR_PLUGIN_ROOT/child\"; wait");
  const auto result = RecordingStopResult::make(kStopped, plugin.env(), 0.5);
  EXPECT_EQ(code(result), "INDEX_READER_TIMEOUT");
  pid_t child = 0;
  std::ifstream(plugin.root / "child") >> child;
  ASSERT_GT(child, 0);
  // Gone once the signal is delivered and the orphan reaped: waited for, not timed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::kill(child, 0) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(::kill(child, 0), 0) << "the script's child still runs";
}

TEST(RRMCPStopResult, TextAndOutputCapsAreInclusive) {
  // 49,152 bytes of text pass; one more fails. The text goes through a file to keep the
  // command line short.
  for (const auto& [size, ok] : {std::pair{49152, true}, std::pair{49153, false}}) {
    Plugin plugin("cat \"$RR_PLUGIN_ROOT/out.json\"");
    std::ofstream(plugin.root / "out.json")
        << Json{{"content", Json::array({Json{{"type", "text"}, {"text", std::string(size, 'a')}}})}, {"isError", false}}.dump();
    EXPECT_EQ(code(RecordingStopResult::make(kStopped, plugin.env(), 5)).empty(), ok) << size;
  }
  Plugin relative("true");
  EXPECT_EQ(code(RecordingStopResult::make(kStopped, {{"RR_PLUGIN_ROOT", "rel"}}, 1)), "INDEX_READER_UNAVAILABLE");
  auto withSlash = relative.env();
  withSlash["RR_PLUGIN_ROOT"] += "/";  // a double slash still finds the script
  EXPECT_EQ(code(RecordingStopResult::make(kStopped, withSlash, 1)), "INVALID_INDEX_RESULT");
}
