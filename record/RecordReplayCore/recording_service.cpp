#include "RecordReplayCore/recording_service.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/private_file.hpp"
#include "base/uuid.hpp"

namespace rr {

std::string RecordingService::alreadyRecordingText(std::string_view sessionID) {
  return "a recording is already active (session " + std::string(sessionID) +
         ") \u2014 stop it before starting another";
}

RecordingService::RecordingService(SessionStore store, Clock now)
    : store_(std::move(store)), now_(std::move(now)) {}

SessionStore RecordingService::sessionStoreLocked() const {
  return store_.scoped(meta_ && meta_->taskOnly.value_or(false));
}

int64_t RecordingService::pausedAtLocked(int64_t t) const {
  int64_t paused = pausedDurationMs_;
  if (pauseStartedAtMs_) paused += std::max<int64_t>(0, t - *pauseStartedAtMs_);
  return paused;
}

int64_t RecordingService::activeAtLocked(int64_t t) const {
  return std::max<int64_t>(0, (t - meta_->startedAtMs) - pausedAtLocked(t));
}

RecordedEvent RecordingService::serviceEvent(EventKind kind, int64_t timestampMs) const {
  return newEvent(kind, EventSource::application, timestampMs);
}

base::Result<SessionMeta> RecordingService::start(RecordFilter filter, bool taskOnly) {
  std::lock_guard<std::mutex> guard(lock_);
  if (isOpenLocked()) return base::fail(alreadyRecordingText(meta_->id));
  filter_ = std::move(filter);
  acceptsInput_ = true;
  pauseStartedAtMs_.reset();
  pausedDurationMs_ = 0;
  hasPaused_ = false;
  suppressedCounts_.clear();

  const std::string id = base::Uuid::random().text();
  const SessionStore sessionStore = store_.scoped(taskOnly);
  const auto eventsURL = *sessionStore.eventsURL(id);
  const int64_t startedAtMs = now_();
  SessionMeta meta = SessionMeta::make(id, startedAtMs, std::nullopt, std::nullopt,
                                       std::filesystem::absolute(eventsURL).string());
  if (taskOnly) meta.taskOnly = true;

  // Others able to write the root could swap a session folder for a link to their own
  // files while it records.
  if (auto safe = store_.checkPrivateRoot(); !safe) return safe.failure();
  if (auto made = createPrivateDirectories(sessionStore.root()); !made) return made.failure();
  if (auto safe = store_.checkPrivateRoot(); !safe) return safe.failure();
  if (auto made = createPrivateDirectories(*sessionStore.directory(id)); !made) return made.failure();
  auto folder = sessionStore.openFolder(id);
  if (!folder) return folder.failure();

  // Without a lock the session still records; only another process's recovery could
  // then mistake it for a dead one.
  auto sessionLock = SessionLock::acquire((*folder)->descriptor(), std::string(kLockFileName));
  if (auto written = sessionStore.writeMeta(meta, folder->get()); !written) return written.failure();

  auto pipeline =
      std::make_unique<RecordingPipeline>(JSONLStore(eventsURL.string(), folder->get()), NormalizerOptions{});
  (void)pipeline->ingest(serviceEvent(EventKind::sessionStarted, startedAtMs));
  if (auto flushed = pipeline->flush(); !flushed) return flushed.failure();

  meta_ = meta;
  pipeline_.reset();
  folder_ = std::move(*folder);
  pipeline_ = std::move(pipeline);
  sessionLock_ = std::move(sessionLock);
  return meta;
}

std::optional<NormalizerDecision> RecordingService::ingest(
    const RecordedEvent& event, const std::optional<std::string>& expectedSessionID) {
  std::lock_guard<std::mutex> guard(lock_);
  if (expectedSessionID && (!meta_ || meta_->id != *expectedSessionID)) return std::nullopt;
  if (!acceptsInput_ || !pipeline_) return std::nullopt;
  const RecordDisposition verdict = filter_.disposition(event);
  if (verdict.isRecord()) return pipeline_->ingest(event);
  const SuppressionReason reason = *verdict.reason();
  ++suppressedCounts_[reason];
  return NormalizerDecision::dropped("suppressed: " + std::string(rawValue(reason)));
}

RecordDisposition RecordingService::disposition(std::optional<int32_t> pid,
                                                const std::optional<EventApp>& app,
                                                const std::optional<EventWindow>& window) {
  std::lock_guard<std::mutex> guard(lock_);
  return filter_.disposition(pid, app, window);
}

void RecordingService::setInputEnabled(bool enabled) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!isOpenLocked() || !pipeline_ || enabled == acceptsInput_) return;
  const int64_t t = now_();
  if (!enabled) {
    hasPaused_ = true;
    pauseStartedAtMs_ = t;
  } else {
    if (pauseStartedAtMs_) pausedDurationMs_ += std::max<int64_t>(0, t - *pauseStartedAtMs_);
    pauseStartedAtMs_.reset();
  }
  acceptsInput_ = enabled;
}

std::optional<RecordingService::Timing> RecordingService::timing(std::string_view sessionID) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!meta_ || meta_->id != sessionID || !hasPaused_) return std::nullopt;
  const int64_t t = meta_->endedAtMs ? *meta_->endedAtMs : now_();
  Timing timing;
  timing.paused = isOpenLocked() && !acceptsInput_;
  timing.activeDurationMs = meta_->activeDurationMs ? *meta_->activeDurationMs : activeAtLocked(t);
  return timing;
}

base::Result<SessionMeta> RecordingService::stop(RecordingEndReason reason) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!meta_) return base::fail(std::string(kNotRecordingText));
  if (meta_->endReason) return *meta_;

  const SessionStore sessionStore = sessionStoreLocked();
  const RecordedEvent* last = pipeline_ ? pipeline_->normalizer().last() : nullptr;
  const bool endedAlready = last && last->kind == EventKind::sessionEnded;
  const int64_t end = endedAlready ? last->timestampMs : now_();

  SessionMeta final = *meta_;
  if (hasPaused_) final.activeDurationMs = activeAtLocked(end);
  int64_t suppressed = 0;
  std::map<std::string, int64_t> perReason;
  for (const auto& [r, n] : suppressedCounts_) {
    suppressed += n;
    perReason[std::string(rawValue(r))] = n;
  }
  final.suppressedEventCount = suppressed;
  final.suppressedEventCounts = perReason.empty() ? std::nullopt : std::optional(perReason);

  int64_t count = 0;
  if (reason == RecordingEndReason::controlsCancelled) {
    auto emptied = base::writePrivateFile(sessionStore.eventsURL(meta_->id)->string(), "", *folder_);
    if (!emptied) return emptied.failure();
  } else if (pipeline_) {
    if (!endedAlready) (void)pipeline_->ingest(serviceEvent(EventKind::sessionEnded, end));
    if (auto flushed = pipeline_->flush(); !flushed) return flushed.failure();
    count = static_cast<int64_t>(pipeline_->normalizer().size());
  }
  endedEventCount_ = std::make_pair(meta_->id, count);

  final.endedAtMs = end;
  final.endReason = reason;
  final.eventCount = count;
  if (auto written = sessionStore.writeMeta(final, folder_.get()); !written) return written.failure();

  if (sessionLock_) sessionLock_->release();
  sessionLock_.reset();
  meta_ = final;
  pipeline_.reset();
  return final;
}

base::Result<SessionMeta> RecordingService::discardCompleted(std::string_view sessionID) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!meta_ || meta_->id != sessionID || isOpenLocked() || pipeline_) {
    return base::fail(std::string(kNotRecordingText));
  }
  const SessionStore sessionStore = sessionStoreLocked();
  if (!folder_) {
    auto folder = sessionStore.openFolder(meta_->id);
    if (!folder) return folder.failure();
    folder_ = std::move(*folder);
  }
  auto emptied = base::writePrivateFile(sessionStore.eventsURL(meta_->id)->string(), "", *folder_);
  if (!emptied) return emptied.failure();
  endedEventCount_ = std::make_pair(meta_->id, int64_t{0});
  SessionMeta discarded = *meta_;
  discarded.endReason = RecordingEndReason::controlsCancelled;
  discarded.eventCount = 0;
  if (auto written = sessionStore.writeMeta(discarded, folder_.get()); !written) return written.failure();
  meta_ = discarded;
  return discarded;
}

std::vector<SessionMeta> RecordingService::recoverInterruptedSessions(bool taskOnly) {
  std::lock_guard<std::mutex> guard(lock_);
  const SessionStore scoped = store_.scoped(taskOnly);
  std::vector<SessionMeta> recovered;
  for (const SessionMeta& listed : scoped.allMetas()) {
    if (listed.endReason || (meta_ && meta_->id == listed.id)) continue;
    // Through the folder itself: one swapped for a link since it was listed is left alone.
    auto folder = scoped.openFolder(listed.id);
    if (!folder) continue;
    // A live recorder holds the lock: leave its session alone.
    auto held = SessionLock::acquire((*folder)->descriptor(), std::string(kLockFileName));
    if (!held) continue;
    auto reread = scoped.readMeta(listed.id, folder->get());
    if (!reread || !reread->has_value() || (*reread)->endReason || (*reread)->id != listed.id) continue;
    SessionMeta meta = **reread;
    int64_t end = meta.startedAtMs;
    struct stat st {};
    if ((*folder)->stat(scoped.eventsURL(meta.id)->string(), st) == 0) {
      const int64_t modifiedMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
      end = std::max(end, modifiedMs);
    }
    meta.endedAtMs = end;
    meta.endReason = RecordingEndReason::serviceTerminated;
    if (!scoped.writeMeta(meta, folder->get())) continue;
    held->release();
    recovered.push_back(std::move(meta));
  }
  return recovered;
}

std::optional<SessionMeta> RecordingService::latest() {
  std::lock_guard<std::mutex> guard(lock_);
  if (meta_) return meta_;
  auto metas = store_.allMetas();
  if (metas.empty()) return std::nullopt;
  return metas.back();
}

bool RecordingService::isRecording() {
  std::lock_guard<std::mutex> guard(lock_);
  return isOpenLocked();
}

bool RecordingService::isRecording(std::string_view sessionID) {
  std::lock_guard<std::mutex> guard(lock_);
  return isOpenLocked() && meta_->id == sessionID && pipeline_;
}

std::optional<int64_t> RecordingService::eventCount(std::string_view sessionID, bool taskOnly) {
  std::lock_guard<std::mutex> guard(lock_);
  if (meta_ && meta_->id == sessionID && pipeline_) {
    return static_cast<int64_t>(pipeline_->normalizer().size());
  }
  if (endedEventCount_ && endedEventCount_->first == sessionID) return endedEventCount_->second;
  auto read = store_.scoped(taskOnly).readMeta(sessionID);
  if (!read || !read->has_value()) return std::nullopt;
  return (*read)->eventCount;
}

std::optional<int64_t> RecordingService::suppressedEventCount(const SessionMeta& meta) {
  std::lock_guard<std::mutex> guard(lock_);
  if (isOpenLocked() && meta.id == meta_->id) {
    int64_t sum = 0;
    for (const auto& [r, n] : suppressedCounts_) sum += n;
    return sum;
  }
  return meta.suppressedEventCount;
}

std::optional<SessionMeta> RecordingService::meta() {
  std::lock_guard<std::mutex> guard(lock_);
  return meta_;
}

RecordFilter RecordingService::filter() {
  std::lock_guard<std::mutex> guard(lock_);
  return filter_;
}

}  // namespace rr
