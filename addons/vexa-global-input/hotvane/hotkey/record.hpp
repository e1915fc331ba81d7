#pragma once
// The listener behind one hotkey recording: follows what the user presses, reports the
// combination so far, and ends with the final combination or with Escape alone.

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "hotvane/channel.hpp"
#include "hotvane/listener.hpp"

namespace hotvane {

struct RecordingMessage {
  enum class Kind { Candidate, Recorded, Cancelled } kind = Kind::Candidate;
  Hotkey hotkey;
};

using RecordingMailbox = Mailbox<RecordingMessage>;

// True while the recording is counted in active_recordings(); whoever swaps it to false
// decrements the count, so it drops exactly once.
using CountedFlag = std::shared_ptr<std::atomic<bool>>;
void uncount(const CountedFlag& counted);

class RecordingListener final : public Listener {
 public:
  RecordingListener(CountedFlag counted, std::unique_ptr<RecordingMailbox::Sender> events);
  bool handle(const KeyEvent& event) override;
  Hotkey current_candidate() const;

 private:
  void finish(RecordingMessage m);

  Hotkey trigger_;
  std::vector<KeyAndCode> held_;
  std::vector<KeyAndCode> seen_;
  std::uint32_t accumulated_ = 0;
  std::optional<Hotkey> lastCandidate_;
  bool finished_ = false;
  CountedFlag counted_;
  std::unique_ptr<RecordingMailbox::Sender> events_;
};

}  // namespace hotvane
