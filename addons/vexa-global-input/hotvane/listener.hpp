#pragma once
// What the tap hands to bindings and recordings.

#include <atomic>
#include <cstdint>
#include <memory>

#include "hotvane/event.hpp"

namespace hotvane {

struct KeyEvent {
  Key key = Key::Unknown;
  std::uint16_t code = 0;
  std::uint32_t modifiers = 0;  // only the five named bits
  bool release = false;
  bool repeat = false;
};

// Runs on the tap thread and never blocks. Answers whether to swallow the event; a
// listener whose owner has ended answers false.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual bool handle(const KeyEvent& event) = 0;
};

// A listener with a weak reference to its owner's liveness token; the dispatcher drops
// it once the owner is gone.
struct Registration {
  std::unique_ptr<Listener> listener;
  std::weak_ptr<void> owner;
};

// Recordings in progress, process-wide; while not 0 every binding is inactive.
std::atomic<int>& active_recordings();

}  // namespace hotvane
