#pragma once
// The listener behind one hotkey binding: finds presses and releases of the hotkey,
// measures how long it was held, and says which events to swallow.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "hotvane/channel.hpp"
#include "hotvane/listener.hpp"

namespace hotvane {

struct BindingMessage {
  enum class Kind { Down, Up } kind = Kind::Down;
  std::int64_t heldSeconds = 0;
  std::uint32_t heldNanos = 0;
};

using BindingMailbox = Mailbox<BindingMessage>;
using ControlChannel = Channel<bool>;

// Held modifiers equal the wanted ones (five named bits); a side modifier key or Fn as
// the key does not count its own bit.
bool modifiers_match(Key key, std::uint32_t wanted, std::uint32_t held);

class BindingListener final : public Listener {
 public:
  using Clock = std::chrono::steady_clock;

  BindingListener(Hotkey hotkey, bool pass, std::unique_ptr<ControlChannel::Receiver> control,
                  std::unique_ptr<BindingMailbox::Sender> events);
  bool handle(const KeyEvent& event) override;

 private:
  bool isHotkeyKey(const KeyEvent& event) const;
  void press();
  void release();
  void send(BindingMessage m);

  Hotkey hotkey_;
  bool pass_;
  bool enabled_ = true;
  std::optional<Clock::time_point> pressedAt_;
  std::unique_ptr<ControlChannel::Receiver> control_;
  std::unique_ptr<BindingMailbox::Sender> events_;
};

}  // namespace hotvane
