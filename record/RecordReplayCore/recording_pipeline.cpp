#include "RecordReplayCore/recording_pipeline.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace rr {

RecordingPipeline::RecordingPipeline(JSONLStore store, NormalizerOptions options)
    : normalizer_(options), store_(std::move(store)) {}

RecordingPipeline::Line RecordingPipeline::redactedLine(std::size_t k) const {
  return Line{normalizer_.shared()[k], redaction_.isRedacted(k)};
}

RecordedEvent RecordingPipeline::materialise(const RecordedEvent& event, bool privateInput) {
  RecordedEvent e = event;
  if (privateInput) e.value = std::string(InputPrivacyRedactor::kPrivateInputMarker);
  return e;
}

bool RecordingPipeline::samePersisted(std::size_t k) {
  const SharedEvent& now = normalizer_.shared()[k];
  const bool redacted = redaction_.isRedacted(k);
  Line& old = persisted_[k];
  // The same stored event with the same redaction is the same line.
  if (old.event == now && old.privateInput == redacted) return true;
  const bool equal = !old.privateInput && !redacted
                         ? *old.event == *now
                         : materialise(*old.event, old.privateInput) == materialise(*now, redacted);
  // An equal line stays; remember it by the new event so the next look is quick.
  if (equal) old = Line{now, redacted};
  return equal;
}

void RecordingPipeline::persistFrom(std::size_t p) {
  persisted_.resize(p);
  for (std::size_t k = p; k < redactedSize(); ++k) persisted_.push_back(redactedLine(k));
  unsyncedFrom_ = std::numeric_limits<std::size_t>::max();
}

void RecordingPipeline::refreshRedaction() {
  const std::size_t changed = normalizer_.takeChangedFrom();
  redaction_.update(normalizer_.shared(), changed);
  unsyncedFrom_ = std::min({unsyncedFrom_, changed, redaction_.flagsChangedFrom()});
}

base::Result<void> RecordingPipeline::writeWhole() {
  std::vector<RecordedEvent> events;
  events.reserve(redactedSize());
  for (std::size_t k = 0; k < redactedSize(); ++k) {
    events.push_back(materialise(normalizer_.event(k), redaction_.isRedacted(k)));
  }
  auto ends = store_.replaceAll(events);
  if (!ends) return ends.failure();
  lineEnds_ = std::move(*ends);
  return {};
}

base::Result<void> RecordingPipeline::appendFrom(std::size_t p) {
  for (std::size_t k = p; k < redactedSize(); ++k) {
    auto end = redaction_.isRedacted(k) ? store_.append(materialise(normalizer_.event(k), true))
                                        : store_.append(normalizer_.event(k));
    if (!end) return end.failure();
    lineEnds_.push_back(*end);
  }
  return {};
}

base::Result<void> RecordingPipeline::rewriteTail(std::size_t p) {
  if (p < 1 || p > redactedSize() || lineEnds_.size() != persisted_.size()) return writeWhole();
  // Cut back to the end of the last unchanged line; the lines before stay untouched.
  auto cut = store_.truncate(lineEnds_[p - 1]);
  if (!cut) return cut;
  lineEnds_.resize(p);
  return appendFrom(p);
}

// Writes what differs; on success the file holds the redacted list, and the first
// position that had to be written is where persisted_ must be refreshed from.
base::Result<void> RecordingPipeline::sync() {
  if (needsRewrite_ || lineEnds_.size() != persisted_.size()) {
    auto r = writeWhole();
    if (!r) return r;
    needsRewrite_ = false;
    persistFrom(0);
    return {};
  }
  const std::size_t common = std::min(redactedSize(), persisted_.size());
  std::size_t p = std::min(unsyncedFrom_, common);
  while (p < common && samePersisted(p)) ++p;
  base::Result<void> r;
  if (p == persisted_.size()) {
    if (p < redactedSize()) r = appendFrom(p);
  } else {
    r = rewriteTail(p);
  }
  if (r) persistFrom(p);
  return r;
}

NormalizerDecision RecordingPipeline::ingest(const RecordedEvent& event) {
  auto decision = normalizer_.ingest(event);
  refreshRedaction();
  auto written = sync();
  if (!written) {
    std::string message = std::string(kStorageErrorPrefix) + written.error() + "\n";
    std::fputs(message.c_str(), stderr);
    lineEnds_.clear();
    needsRewrite_ = true;
  }
  return decision;
}

base::Result<void> RecordingPipeline::flush() {
  refreshRedaction();
  bool inSync = !needsRewrite_ && lineEnds_.size() == redactedSize() &&
                persisted_.size() == redactedSize();
  for (std::size_t k = 0; inSync && k < redactedSize(); ++k) inSync = samePersisted(k);
  if (inSync) {
    unsyncedFrom_ = std::numeric_limits<std::size_t>::max();
    return {};
  }
  auto r = writeWhole();
  if (!r) return r;
  persistFrom(0);
  needsRewrite_ = false;
  return {};
}

}  // namespace rr
