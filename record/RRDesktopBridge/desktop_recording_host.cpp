#include "RRDesktopBridge/desktop_recording_host.hpp"

#include "RRCaptureRuntime/record_replies.hpp"
#include "RRDesktopBridge/desktop_recording_lease.hpp"
#include "platform/dispatch.hpp"

namespace rr {
namespace {

RRRecordReply fail(std::string_view code) { return RRRecordReplies::error(std::string(code)); }

// A directory URL standardised (no "." or ".." components, no trailing slash), then
// with every symbolic link of the existing part resolved.
std::filesystem::path candidateRoot(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  if (p.has_filename() == false && p != p.root_path()) p = p.parent_path();
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(p, ec);
  if (ec) return p;
  if (!resolved.has_filename() && resolved != resolved.root_path()) resolved = resolved.parent_path();
  return resolved;
}

}  // namespace

DesktopRecordingHost::DesktopRecordingHost(std::function<bool()> accessibilityTrusted, bool recordsHostWindows,
                                           EnvironmentFactory makeEnvironment)
    : accessibilityTrusted_(std::move(accessibilityTrusted)), makeEnvironment_(std::move(makeEnvironment)),
      recordsHostWindows_(recordsHostWindows) {}

std::shared_ptr<RecordingRuntime> DesktopRecordingHost::makeRuntime() {
  if (!root_) return nullptr;
  RecordingRuntimeEnvironment env = makeEnvironment_();
  auto trusted = accessibilityTrusted_;
  auto ownCheck = env.validateStart;
  env.validateStart = [trusted, ownCheck]() -> base::Result<void> {
    if (!trusted()) return base::fail(std::string(DesktopCaptureAdmissionError::kAccessibilityRequired));
    return ownCheck ? ownCheck() : base::Result<void>();
  };
  if (recordsHostWindows_) {
    env.recorderPID.reset();
    env.recorderBundleIdentifier.reset();
  }
  const std::filesystem::path root = *root_;
  if (!env.acquireLease) {
    env.acquireLease = [root]() -> base::Result<std::shared_ptr<RecordingRuntimeLease>> {
      // The lease is made inside the root: not in a folder someone put in its place.
      if (auto safe = SessionStore(root).checkPrivateRoot(); !safe) return safe.failure();
      auto lease = DesktopRecordingLease::acquire(root);
      if (!lease) return lease.failure();
      return std::shared_ptr<RecordingRuntimeLease>(*lease);
    };
  }
  env.loadFilter = [root] { return RecordFilter::load(root.parent_path() / "capture-filter.json"); };
  runtime_ = RecordingRuntime::make(SessionStore(root), std::move(env));
  return runtime_;
}

RRRecordReply DesktopRecordingHost::handle(const DesktopRecordingRequest& q) {
  if (!platform::isMainThread()) return fail(DesktopHostError::kMainThreadRequired);
  const std::string& command = q.command;

  if (command == "shutdown") {
    closed_ = true;
    if (runtime_) runtime_->shutdown();
    if (runtime_ && runtime_->isRecording()) return fail(DesktopHostError::kShutdownIncomplete);
    RRRecordReply r;
    r.ok = true;
    r.recording = false;
    return r;
  }
  if (closed_) return fail(DesktopHostError::kHostClosed);

  if (command == "configure") {
    const auto& path = q.recordingsPath;
    if (!path || path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos) {
      return fail(DesktopHostError::kAbsolutePathRequired);
    }
    auto candidate = candidateRoot(*path);
    if (root_ && *root_ != candidate) return fail(DesktopHostError::kHostAlreadyConfigured);
    root_ = candidate;
    RRRecordReply r;
    r.ok = true;
    return r;
  }

  if (command == "finish-presentation" || command == "show-failure" || command == "presentation-status") {
    if (!q.expectedSessionID || q.expectedSessionID->empty() || q.notificationTarget || q.recordingStartedAt ||
        q.recordingsPath || q.retainControlsAfterStop) {
      return fail(DesktopHostError::kInvalidPresentationRequest);
    }
    if (!runtime_) {
      if (command != "show-failure" || !makeRuntime()) return fail(DesktopHostError::kInvalidPresentationRequest);
    }
    if (command == "show-failure") {
      if (!q.presentationFailure) return fail(DesktopHostError::kInvalidPresentationRequest);
      return runtime_->showFailurePresentation(*q.expectedSessionID, *q.presentationFailure);
    }
    if (q.presentationFailure) return fail(DesktopHostError::kInvalidPresentationRequest);
    if (command == "presentation-status") return runtime_->presentationStatus(*q.expectedSessionID);
    return runtime_->finishStopPresentation(*q.expectedSessionID);
  }
  if (q.presentationFailure) return fail(DesktopHostError::kInvalidPresentationRequest);
  if (q.retainControlsAfterStop && command != "start") return fail(DesktopHostError::kInvalidPresentationRequest);

  if (command == "discard-completed") {
    if (!q.expectedSessionID || q.expectedSessionID->empty() || q.notificationTarget || q.recordingStartedAt ||
        q.recordingsPath || !runtime_) {
      return fail(DesktopHostError::kInvalidReviewRequest);
    }
    return runtime_->discardCompleted(*q.expectedSessionID);
  }

  auto cmd = recordCommandFromRaw(command);
  if (!cmd) return fail(DesktopHostError::kUnknownCommand);
  if (!root_) return fail(DesktopHostError::kHostNotConfigured);
  if (q.recordingStartedAt && *cmd != RRRecordCommand::stop) return fail(DesktopHostError::kInvalidCompletionRequest);
  if (q.notificationTarget && *cmd != RRRecordCommand::start) return fail(DesktopHostError::kInvalidNotificationTarget);
  if (*cmd == RRRecordCommand::start && !accessibilityTrusted_()) {
    return fail(DesktopCaptureAdmissionError::kAccessibilityRequired);
  }
  if (!runtime_ && !makeRuntime()) return fail(DesktopHostError::kHostUnavailable);

  if (q.recordingStartedAt) return runtime_->completedRecording(*q.recordingStartedAt, std::nullopt);
  if (q.expectedSessionID && (*cmd == RRRecordCommand::stop || *cmd == RRRecordCommand::cancel)) {
    auto status = runtime_->handle(RRRecordCommand::status, std::nullopt, false, false);
    if (!status.sessionId || *status.sessionId != *q.expectedSessionID) return fail(DesktopHostError::kSessionChanged);
  }
  if (q.notificationTarget) return runtime_->start(*q.notificationTarget, std::nullopt, false);
  return runtime_->handle(*cmd, std::nullopt, false, q.retainControlsAfterStop.value_or(false));
}

}  // namespace rr
