#include "RRDesktopBridge/desktop_recording_host.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "RRCaptureRuntime/tests/runtime_fakes.hpp"
#include "RRDesktopBridge/c_interface.hpp"

namespace rr {
namespace {

using testing::RuntimeFixture;

struct HostFixture : RuntimeFixture {
  bool trusted = true;
  int environmentsMade = 0;
  DesktopRecordingHost host{[this] { return trusted; }, true, [this] {
                              ++environmentsMade;
                              withLease = false;
                              return environment();
                            }};
  RRRecordReply send(const std::string& json) {
    auto q = DesktopRecordingRequest::decode(json);
    EXPECT_TRUE(q) << json;
    return host.handle(*q);
  }
  std::string rootJSON() const { return "\"" + root.string() + "\""; }
  RRRecordReply configure() { return send(R"({"command":"configure","recordingsPath":)" + rootJSON() + "}"); }
};

std::string err(const RRRecordReply& r) { return r.ok ? "ok" : r.error.value_or("?"); }

TEST(RRHost, ConfigureKeepsTheFirstRoot) {
  HostFixture f;
  EXPECT_EQ(err(f.send(R"({"command":"status"})")), "recording_host_not_configured");
  for (const char* bad : {R"({"command":"configure"})", R"({"command":"configure","recordingsPath":""})",
                          R"({"command":"configure","recordingsPath":"rel/path"})",
                          R"({"command":"configure","recordingsPath":"/a\u0000b"})"}) {
    EXPECT_EQ(err(f.send(bad)), "recording_absolute_path_required") << bad;
  }
  std::filesystem::create_directories(f.root / "real");
  std::filesystem::create_directory_symlink(f.root / "real", f.root / "link");
  auto at = [&](const std::string& p) { return f.send(R"({"command":"configure","recordingsPath":")" + p + "\"}"); };
  EXPECT_EQ(err(at((f.root / "link").string())), "ok");
  EXPECT_EQ(err(at((f.root / "real").string() + "/")), "ok");
  EXPECT_EQ(err(at((f.root / "real" / ".." / "real" / ".").string())), "ok");
  EXPECT_EQ(err(at((f.root / "other").string())), "recording_host_already_configured");
  EXPECT_EQ(*f.host.root(), std::filesystem::canonical(f.root / "real"));
  EXPECT_FALSE(f.host.runtime());  // configuring builds nothing
}

TEST(RRHost, FieldsAreCheckedPerCommandBeforeAnythingRuns) {
  HostFixture f;
  const std::string target =
      R"({"runnerStatePath":"/s","agentId":"a","conversationKey":"k","workspacePath":"/w"})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"command":"presentation-status","expectedSessionID":"x"})", "recording_invalid_presentation_request"},
      {R"({"command":"finish-presentation"})", "recording_invalid_presentation_request"},
      {R"({"command":"status","presentationFailure":"generation-failed"})", "recording_invalid_presentation_request"},
      {R"({"command":"status","retainControlsAfterStop":false})", "recording_invalid_presentation_request"},
      {R"({"command":"discard-completed","expectedSessionID":"x"})", "recording_invalid_review_request"},
      {R"({"command":"Start"})", "recording_unknown_command"},
      {R"({"command":"start"})", "recording_host_not_configured"},
  };
  for (const auto& [json, code] : cases) EXPECT_EQ(err(f.send(json)), code) << json;
  f.configure();
  EXPECT_EQ(err(f.send(R"({"command":"status","recordingStartedAt":"x"})")), "recording_invalid_completion_request");
  EXPECT_EQ(err(f.send(R"({"command":"stop","notificationTarget":)" + target + "}")),
            "recording_invalid_notification_target");
  f.trusted = false;
  EXPECT_EQ(err(f.send(R"({"command":"start"})")), "recording_accessibility_required");
  EXPECT_FALSE(f.host.runtime());
  EXPECT_EQ(err(f.send(R"({"command":"status"})")), "ok");
  EXPECT_EQ(f.environmentsMade, 1);
  // Losing the trust while the runtime lives refuses the next start through its check.
  f.trusted = true;
  auto started = f.send(R"({"command":"start"})");
  EXPECT_TRUE(started.ok);
  f.send(R"({"command":"stop"})");
  auto trustedCheck = f.host.runtime();
  f.trusted = false;
  EXPECT_EQ(err(f.send(R"({"command":"start"})")), "recording_accessibility_required");
}

TEST(RRHost, TheSessionGuardAppliesToStopAndCancelButNotToClaims) {
  HostFixture f;
  f.configure();
  EXPECT_EQ(err(f.send(R"({"command":"cancel","expectedSessionID":"anything"})")), "recording_session_changed");
  auto s = f.send(R"({"command":"start"})");
  EXPECT_EQ(err(f.send(R"({"command":"stop","expectedSessionID":"other"})")), "recording_session_changed");
  EXPECT_TRUE(f.host.runtime()->isRecording());
  EXPECT_TRUE(f.send(R"({"command":"stop","expectedSessionID":")" + *s.sessionId + "\"}").ok);
  // After the stop the status still names the session, so the guard passes.
  EXPECT_EQ(err(f.send(R"({"command":"stop","expectedSessionID":")" + *s.sessionId + "\"}")),
            "No active recording");
  EXPECT_EQ(err(f.send(R"({"command":"stop","expectedSessionID":"other","recordingStartedAt":"2020-01-01T00:00:00.000Z"})")),
            "Couldn’t retrieve the recording you stopped with the button. Don’t stop or use another recording");
}

TEST(RRHost, ShowFailureBuildsTheRuntimeAndShutdownCloses) {
  HostFixture f;
  f.configure();
  EXPECT_EQ(err(f.send(R"({"command":"show-failure","expectedSessionID":"x"})")),
            "recording_invalid_presentation_request");  // built, then refused without a failure
  EXPECT_TRUE(f.host.runtime());
  EXPECT_EQ(err(f.send(R"({"command":"show-failure","expectedSessionID":"x","presentationFailure":"generation-failed"})")),
            "recording_session_changed");
  auto s = f.send(R"({"command":"start","retainControlsAfterStop":true})");
  EXPECT_EQ(f.host.runtime()->retainedControlsSessionID(), s.sessionId);
  auto down = f.send(R"({"command":"shutdown"})");
  EXPECT_TRUE(down.ok);
  EXPECT_EQ(down.recording, false);
  EXPECT_EQ(err(f.send(R"({"command":"configure","recordingsPath":"/x"})")), "recording_host_closed");
  EXPECT_TRUE(f.send(R"({"command":"shutdown"})").ok);
}

TEST(RRHost, RequestsDecodeStrictly) {
  auto q = DesktopRecordingRequest::decode(
      R"({"command":"start","unknown":[1],"expectedSessionID":null,"retainControlsAfterStop":true})");
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->expectedSessionID);
  EXPECT_EQ(q->retainControlsAfterStop, true);
  EXPECT_EQ(q->encode(), R"({"command":"start","retainControlsAfterStop":true})");
  for (const char* bad : {"{}", R"({"command":null})", R"({"command":1})", R"({"command":"x","recordingsPath":2})",
                          R"({"command":"x","presentationFailure":"GENERATION-FAILED"})",
                          R"({"command":"x","notificationTarget":{"agentId":"a"}})", "[]", "nope"}) {
    EXPECT_FALSE(DesktopRecordingRequest::decode(bad)) << bad;
  }
}

TEST(RRCInterface, RefusalsComeBackAsReplies) {
  EXPECT_EQ(rr_desktop_abi_version(), 1u);
  char* r = rr_desktop_call(nullptr);
  ASSERT_TRUE(r);
  EXPECT_STREQ(r, R"({"ok":false,"error":"recording_invalid_request"})");
  rr_desktop_free(r);
  rr_desktop_free(nullptr);
  std::string big = R"({"command":"x","pad":")" + std::string(262'144, 'x') + "\"}";
  EXPECT_EQ(desktopRecordingReply(big.c_str()), R"({"ok":false,"error":"recording_invalid_request"})");
  EXPECT_EQ(desktopRecordingReply("{\"command\":\"\xff\"}"), R"({"ok":false,"error":"recording_invalid_request"})");
  std::string fromThread;
  std::thread([&] {
    char* t = rr_desktop_call(nullptr);
    fromThread = t;
    rr_desktop_free(t);
  }).join();
  EXPECT_EQ(fromThread, R"({"ok":false,"error":"recording_main_thread_required"})");
}

// A root swapped for a link after it was configured, in a folder others can write: the
// start is refused before the lease is made, and nothing lands where the link points.
TEST(RRHost, ARootOthersCouldSwapIsRefusedBeforeTheLease) {
  HostFixture f;
  namespace fs = std::filesystem;
  const fs::path shared = f.folder.path() / "shared";
  const fs::path elsewhere = f.folder.path() / "elsewhere";
  fs::create_directories(shared / "recordings");
  fs::create_directories(elsewhere);
  auto configured = f.send(R"({"command":"configure","recordingsPath":")" + (shared / "recordings").string() + "\"}");
  ASSERT_EQ(err(configured), "ok");
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  fs::rename(shared / "recordings", shared / "moved");
  fs::create_directory_symlink(elsewhere, shared / "recordings");
  const auto started = f.send(R"({"command":"start"})");
  EXPECT_NE(err(started).find("the folder " + shared.string() + " above the recordings folder"), std::string::npos)
      << err(started);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  ::chmod(shared.c_str(), 0700);
}

}  // namespace
}  // namespace rr
