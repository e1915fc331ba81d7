#pragma once
// What runs inside the keyboard tap on the tap thread: raw events become key events,
// presses and releases are paired, listeners are asked, and a release is swallowed
// exactly when its press was.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "hotvane/channel.hpp"
#include "hotvane/listener.hpp"
#include "platform/event_tap/event_tap.hpp"

namespace hotvane {

using RegistrationQueue = Channel<Registration>;

// Shared by the supervisor thread, the tap thread and the tap callback.
struct TapHandle {
  std::mutex mutex;                                   // guards `port`
  std::shared_ptr<platform::event_tap::Tap> port;     // the published tap, or none
  std::atomic<bool> userInputDisabled{false};
};

struct TapState {
  std::unordered_set<std::uint16_t> pressed;
  std::unordered_set<std::uint16_t> swallowed;
  std::uint8_t sideBits = 0;
  bool fnSwallowed = false;
  std::shared_ptr<RegistrationQueue::Receiver> registrations;
  std::vector<Registration> listeners;
  std::shared_ptr<TapHandle> handle;
  // The installed tap and whether its source is in this thread's run loop.
  std::shared_ptr<platform::event_tap::Tap> tap;
};

// Modifier bits of an event's flags.
std::uint32_t modifiersFromFlags(std::uint64_t flags);

// The tap callback: the event to let through, or nullopt to swallow it.
std::optional<platform::event_tap::Event> handle_tap_event(TapState& state, platform::event_tap::EventType type,
                                                           const platform::event_tap::Event& event);
bool deliver_key_event(TapState& state, std::uint16_t code, const KeyEvent& event);
bool dispatch_event(TapState& state, const KeyEvent& event);
void resync_keys(TapState& state);

}  // namespace hotvane
