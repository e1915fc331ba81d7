#pragma once
// The private-input redaction of a session's whole event list, kept up to date
// incrementally. The result equals InputPrivacyRedactor::redact over the list (only
// some text-input values become the private-input marker), but an update walks only
// the events from the first one that changed since the last update: the walk's state
// before every position is kept, and the pure text redactions are memoised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "RecordReplayCore/event_normalizer.hpp"
#include "RecordReplayCore/redactor.hpp"

namespace rr {

class IncrementalInputRedaction {
 public:
  // Brings the result in line with events, which hold the same shared events as at the
  // last update before position unchangedBefore (positions from there on are compared
  // by identity).
  void update(const std::vector<SharedEvent>& events, std::size_t unchangedBefore = 0);
  // A position before which no isRedacted answer changed in the last update.
  std::size_t flagsChangedFrom() const { return flagsChangedFrom_; }
  // Whether the value at position i is replaced by the private-input marker.
  bool isRedacted(std::size_t i) const { return refs_[i] > 0; }
  std::size_t size() const { return inputs_.size(); }

 private:
  struct WalkState {
    std::vector<std::size_t> segment;
    std::shared_ptr<const InputPrivacyRedactor::Context> context;
  };
  struct Mark {
    std::size_t step;
    std::size_t position;
  };

  void step(std::size_t i, WalkState& state);
  bool check(const std::vector<std::size_t>& segment, std::size_t step);
  const std::string& redacted(const std::string& text);

  std::vector<SharedEvent> inputs_;
  // before_[i]: the walk's state before position i; shared while it does not change.
  std::vector<std::shared_ptr<const WalkState>> before_;
  std::vector<Mark> marks_;  // in walk order
  std::vector<uint32_t> refs_;
  std::size_t flagsChangedFrom_ = 0;
  std::unordered_map<std::string, std::string> memo_;
};

}  // namespace rr
