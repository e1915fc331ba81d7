#include "hotvane/hotkey/record.hpp"

#include <algorithm>

namespace hotvane {
namespace {

bool sameKey(const KeyAndCode& a, const KeyAndCode& b) {
  return a.key == b.key && (a.key != Key::Unknown || a.code == b.code);
}

void addOnce(std::vector<KeyAndCode>& set, KeyAndCode k) {
  if (std::none_of(set.begin(), set.end(), [&](const KeyAndCode& e) { return sameKey(e, k); })) set.push_back(k);
}

bool sameCandidate(const Hotkey& a, const Hotkey& b) {
  if (a.modifiers != b.modifiers || a.hasKey() != b.hasKey()) return false;
  if (!a.hasKey()) return true;
  return a.key == b.key && (static_cast<Key>(a.key) != Key::Unknown || a.code == b.code);
}

}  // namespace

void uncount(const CountedFlag& counted) {
  if (counted && counted->exchange(false)) active_recordings().fetch_sub(1);
}

RecordingListener::RecordingListener(CountedFlag counted, std::unique_ptr<RecordingMailbox::Sender> events)
    : counted_(std::move(counted)), events_(std::move(events)) {}

Hotkey RecordingListener::current_candidate() const {
  if (trigger_.hasKey()) return trigger_;
  if (seen_.size() == 1) {
    const auto key = seen_.front().key;
    if ((isSideModifier(key) || key == Key::Fn) && modifierBitOf(key) == accumulated_) {
      if (key == Key::Fn) return Hotkey{kNoKey, 0, mods::Fn};
      return Hotkey{static_cast<std::uint16_t>(key), 0, 0};
    }
  }
  return Hotkey{kNoKey, 0, accumulated_};
}

void RecordingListener::finish(RecordingMessage m) {
  if (events_) events_->send(m);
  finished_ = true;
  events_.reset();
  uncount(counted_);
}

bool RecordingListener::handle(const KeyEvent& event) {
  if (!events_ || !events_->guardAlive()) {
    events_.reset();
    return false;
  }
  if (finished_) return false;
  const bool noneHeld = (event.modifiers & mods::Named) == 0;
  const KeyAndCode k{event.key, event.code};

  if (event.release) {
    std::erase_if(held_, [&](const KeyAndCode& e) { return sameKey(e, k); });
    if (noneHeld && held_.empty() && (trigger_.hasKey() || accumulated_ != 0))
      finish({RecordingMessage::Kind::Recorded, current_candidate()});
    return true;
  }
  if (event.repeat) return true;
  if (noneHeld && event.key == Key::Escape) {
    finish({RecordingMessage::Kind::Cancelled, {}});
    return true;
  }
  addOnce(held_, k);
  addOnce(seen_, k);
  accumulated_ |= event.modifiers & mods::Named;
  if (!isSideModifier(event.key) && event.key != Key::Fn)
    trigger_ = Hotkey{static_cast<std::uint16_t>(event.key), event.code, event.modifiers & mods::Named};
  const auto candidate = current_candidate();
  if (!lastCandidate_ || !sameCandidate(*lastCandidate_, candidate)) {
    lastCandidate_ = candidate;
    if (events_) events_->send({RecordingMessage::Kind::Candidate, candidate});
  }
  return true;
}

}  // namespace hotvane
