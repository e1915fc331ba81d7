#pragma once
// Fake ports for runtime tests: everything they are asked is written to one shared log,
// and each can be told to fail or to call back into the runtime while it runs.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RRCaptureRuntime/recording_runtime.hpp"
#include "RRCaptureRuntime/runtime_environment.hpp"
#include "base/testing/temp_dir.hpp"

namespace rr::testing {

// The notifier writes from the background queue, so the log has a lock.
struct Calls {
  std::vector<std::string> log;
  mutable std::mutex m;
  // Called (main thread only) at every port call, logged or not: lets a test call back
  // into the runtime from inside any port.
  std::function<void(const std::string&)> hook;
  void add(std::string s) {
    {
      std::lock_guard<std::mutex> lk(m);
      log.push_back(s);
    }
    touch(s);
  }
  void touch(const std::string& s) {
    if (hook && s.rfind("notify", 0) != 0) hook(s);
  }
  bool has(const std::string& s) const { return count(s) > 0; }
  int count(const std::string& s) const {
    std::lock_guard<std::mutex> lk(m);
    int n = 0;
    for (const auto& l : log) n += l == s;
    return n;
  }
};

struct FakeCapture : RecordingCaptureSession {
  std::shared_ptr<Calls> calls;
  std::optional<base::Error> startError;
  std::function<void()> duringStart;
  std::function<void()> duringStop;
  base::Result<void> start() override {
    calls->add("capture.start");
    if (duringStart) duringStart();
    if (startError) return *startError;
    return {};
  }
  void stop(bool discard) override {
    calls->add(discard ? "capture.stop(discard)" : "capture.stop");
    if (auto hook = std::move(duringStop)) hook();
  }
};

struct FakeControls : RecordingControls {
  std::shared_ptr<Calls> calls;
  std::function<void(RecordingControlAction)> onAction;
  std::function<void()> onDismiss;
  void configure(bool canPause) override { calls->add(canPause ? "controls.configure(pause)" : "controls.configure"); }
  void setPaused(bool p) override { calls->add(p ? "controls.paused" : "controls.resumed"); }
  void show(std::function<void(RecordingControlAction)> a) override {
    calls->add("controls.show");
    onAction = std::move(a);
  }
  void hide() override { calls->add("controls.hide"); }
  void showSubmitting() override { calls->add("controls.submitting"); }
  void showFailure(RecordingFailurePresentation f, std::function<void()> d) override {
    calls->add("controls.failure " + std::string(rawValue(f)));
    onDismiss = std::move(d);
  }
};

struct FakeDeadline : RecordingDeadline {
  std::shared_ptr<Calls> calls;
  double seconds = 0;
  std::function<void()> expire;
  bool cancelled = false;
  void cancel() override {
    cancelled = true;
    calls->add("deadline.cancel");
  }
};

struct FakeLease : RecordingRuntimeLease {
  std::shared_ptr<Calls> calls;
  void release() override { calls->add("lease.release"); }
};

struct FakeNotifier : RecordingNotificationClient {
  std::shared_ptr<Calls> calls;
  bool accept = true;
  base::Result<RecordingNotificationTarget> resolve(const std::string&) override { return base::fail("unused"); }
  base::Result<void> send(const RecordingNotificationTarget& t, const std::string& text,
                          const std::optional<std::string>&) override {
    calls->add("notify " + t.conversationKey + " " + text);
    if (!accept) return base::fail("unavailable");
    return {};
  }
};

// Owns a temporary recordings root and an environment of fakes.
struct RuntimeFixture {
  base::testing::TempDir folder{"rrruntime-"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<FakeControls> controls = std::make_shared<FakeControls>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  std::vector<std::shared_ptr<FakeCapture>> captures;
  std::vector<std::shared_ptr<FakeDeadline>> deadlines;
  std::optional<base::Error> captureStartError;
  std::function<void()> duringCaptureStart;
  std::optional<base::Error> validateError;
  std::optional<base::Error> leaseError;
  std::optional<std::string> filterError;
  std::vector<std::string> logLines;  // read only once the background work is done
  std::mutex logLock;
  bool withLease = true;

  RuntimeFixture() {
    controls->calls = calls;
    notifier->calls = calls;
  }

  RecordingRuntimeEnvironment environment() {
    RecordingRuntimeEnvironment env;
    env.makeCapture = [this](const std::shared_ptr<RecordingService>&) {
      auto c = std::make_shared<FakeCapture>();
      c->calls = calls;
      c->startError = captureStartError;
      c->duringStart = duringCaptureStart;
      captures.push_back(c);
      return c;
    };
    env.controls = controls;
    env.scheduleLimit = [this](double s, std::function<void()> expire) {
      auto d = std::make_shared<FakeDeadline>();
      d->calls = calls;
      d->seconds = s;
      d->expire = std::move(expire);
      deadlines.push_back(d);
      calls->add("deadline.arm");
      return d;
    };
    env.loadFilter = [this]() -> RecordingRuntimeEnvironment::FilterLoad {
      calls->touch("filter");
      return {RecordFilter::standard(), filterError};
    };
    env.validateStart = [this]() -> base::Result<void> {
      calls->touch("validate");
      if (validateError) return *validateError;
      return {};
    };
    if (withLease) {
      env.acquireLease = [this]() -> base::Result<std::shared_ptr<RecordingRuntimeLease>> {
        if (leaseError) return *leaseError;
        calls->add("lease.acquire");
        auto l = std::make_shared<FakeLease>();
        l->calls = calls;
        return std::shared_ptr<RecordingRuntimeLease>(l);
      };
    }
    env.notificationClient = notifier;
    env.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lk(logLock);
      logLines.push_back(line);
    };
    return env;
  }

  std::shared_ptr<RecordingRuntime> make() { return RecordingRuntime::make(SessionStore(root), environment()); }
  std::shared_ptr<RecordingRuntime> make(RecordingRuntimeEnvironment env) {
    return RecordingRuntime::make(SessionStore(root), std::move(env));
  }
};

}  // namespace rr::testing
