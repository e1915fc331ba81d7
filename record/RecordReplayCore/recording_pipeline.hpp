#pragma once
// Turns one session's stream of events into its events.jsonl: normalises each event,
// redacts private input over the whole kept list, and keeps the file equal to the
// redacted list with the least rewriting (usually one appended line; after an earlier
// event changed, the file is cut back to the last unchanged line and the rest is
// written again). A failed write is reported on standard error and repaired by a
// whole rewrite at the next ingest or flush.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RecordReplayCore/event_log_store.hpp"
#include "RecordReplayCore/event_normalizer.hpp"
#include "RecordReplayCore/input_redaction_cache.hpp"
#include "base/result.hpp"

namespace rr {

inline constexpr const char* kStorageErrorPrefix = "recording storage error: ";

class RecordingPipeline {
 public:
  RecordingPipeline(JSONLStore store, NormalizerOptions options = {});

  // The normaliser's decision; storage failures never reach the caller.
  NormalizerDecision ingest(const RecordedEvent& event);
  // Brings the file in line with the kept events; the store's error, state unchanged.
  base::Result<void> flush();

  const EventNormalizer& normalizer() const { return normalizer_; }
  const JSONLStore& store() const { return store_; }

 private:
  struct Line {
    SharedEvent event;
    bool privateInput = false;
  };

  // The redacted list is the normaliser's events with some values blanked; it is read
  // in place rather than copied.
  std::size_t redactedSize() const { return normalizer_.size(); }
  Line redactedLine(std::size_t k) const;
  // Whether position k of the redacted list equals persisted line k.
  bool samePersisted(std::size_t k);
  static RecordedEvent materialise(const RecordedEvent& event, bool privateInput);

  base::Result<void> writeWhole();
  base::Result<void> appendFrom(std::size_t p);
  base::Result<void> rewriteTail(std::size_t p);
  base::Result<void> sync();
  void persistFrom(std::size_t p);
  // Updates the redaction after the normaliser changed and notes from where the
  // redacted list may differ from what was last written.
  void refreshRedaction();

  EventNormalizer normalizer_;
  JSONLStore store_;
  std::vector<uint64_t> lineEnds_;
  bool needsRewrite_ = false;
  std::vector<Line> persisted_;
  IncrementalInputRedaction redaction_;
  // Lines before this position are the very lines last written (same event, same
  // redaction), so the comparison starts here.
  std::size_t unsyncedFrom_ = 0;
};

}  // namespace rr
