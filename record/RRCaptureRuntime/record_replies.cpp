#include "RRCaptureRuntime/record_replies.hpp"

#include "base/time.hpp"

namespace rr {
namespace {

std::optional<std::string> metadataPath(const SessionMeta& meta, const SessionStore& store) {
  auto url = RRRecordReplies::storeOf(meta, store).metaURL(meta.id);
  if (!url) return std::nullopt;
  return url->string();
}

void fillCommon(RRRecordReply& r, const SessionMeta& meta, RecordingService& service, const SessionStore& store) {
  r.ok = true;
  r.sessionId = meta.id;
  r.eventsPath = meta.eventsPath;
  r.metadataPath = metadataPath(meta, store);
  r.startedAtMs = meta.startedAtMs;
  r.eventCount = service.eventCount(meta.id, meta.taskOnly.value_or(false));
  r.suppressedEventCount = service.suppressedEventCount(meta);
  r.taskOnly = meta.taskOnly;
}

}  // namespace

SessionStore RRRecordReplies::storeOf(const SessionMeta& meta, const SessionStore& store) {
  return meta.taskOnly.value_or(false) ? store.scoped(true) : store;
}

RRRecordReply RRRecordReplies::active(const SessionMeta& meta, RecordingService& service, const SessionStore& store,
                                      bool alreadyActive) {
  RRRecordReply r;
  fillCommon(r, meta, service, store);
  r.observedAtMs = base::nowMs();
  r.recording = true;
  if (alreadyActive) r.alreadyActive = true;
  if (auto t = service.timing(meta.id)) {
    r.paused = t->paused;
    r.activeDurationMs = t->activeDurationMs;
  }
  return r;
}

RRRecordReply RRRecordReplies::ended(const SessionMeta& meta, RecordingService& service, const SessionStore& store) {
  RRRecordReply r;
  fillCommon(r, meta, service, store);
  r.endedAtMs = meta.endedAtMs;
  r.endReason = meta.endReason ? std::string(rawValue(*meta.endReason)) : std::string();
  r.recording = false;
  r.activeDurationMs = meta.activeDurationMs;
  if (meta.endReason == RecordingEndReason::controlsCancelled) {
    r.warning = std::string(kCancelledWarning);
  } else if (meta.endReason == RecordingEndReason::serviceTerminated) {
    r.warning = std::string(kTerminatedWarning);
  } else if (r.eventCount && *r.eventCount <= 2) {
    r.warning = std::string(meta.taskOnly.value_or(false) ? kNoTaskActionsWarning : kNoEventsWarning);
  }
  return r;
}

RRRecordReply RRRecordReplies::status(const std::optional<SessionMeta>& meta, RecordingService& service,
                                      const SessionStore& store) {
  RRRecordReply r;
  if (!meta) {
    r.ok = true;
    r.recording = false;
  } else if (!meta->endReason && service.isRecording()) {
    r = active(*meta, service, store, false);
  } else {
    r = ended(*meta, service, store);
  }
  r.observedAtMs = base::nowMs();
  return r;
}

RRRecordReply RRRecordReplies::status(RecordingService& service, const SessionStore& store) {
  return status(service.latest(), service, store);
}

RRRecordReply RRRecordReplies::error(std::string text) {
  RRRecordReply r;
  r.ok = false;
  r.error = std::move(text);
  return r;
}

}  // namespace rr
