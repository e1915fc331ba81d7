#include "hotvane/hotkey/guard.hpp"

namespace hotvane {

bool modifiers_match(Key key, std::uint32_t wanted, std::uint32_t held) {
  held &= mods::Named;
  if (isSideModifier(key) || key == Key::Fn) held &= ~modifierBitOf(key);
  return wanted == held;
}

BindingListener::BindingListener(Hotkey hotkey, bool pass, std::unique_ptr<ControlChannel::Receiver> control,
                                 std::unique_ptr<BindingMailbox::Sender> events)
    : hotkey_(hotkey), pass_(pass), control_(std::move(control)), events_(std::move(events)) {}

bool BindingListener::isHotkeyKey(const KeyEvent& event) const {
  if (static_cast<std::uint16_t>(event.key) != hotkey_.key) return false;
  return event.key != Key::Unknown || event.code == hotkey_.code;
}

void BindingListener::send(BindingMessage m) {
  if (events_) events_->send(m);
}

void BindingListener::press() {
  pressedAt_ = Clock::now();
  send({BindingMessage::Kind::Down, 0, 0});
}

void BindingListener::release() {
  if (!pressedAt_) return;
  auto held = Clock::now() - *pressedAt_;
  if (held < Clock::duration::zero()) held = Clock::duration::zero();
  pressedAt_.reset();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(held);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(held - secs);
  send({BindingMessage::Kind::Up, secs.count(), static_cast<std::uint32_t>(nanos.count())});
}

bool BindingListener::handle(const KeyEvent& event) {
  if (!events_ || !events_->guardAlive()) {
    events_.reset();
    return false;
  }
  while (auto on = control_->tryReceive()) enabled_ = *on;
  const bool active = enabled_ && active_recordings().load() == 0;

  if (!hotkey_.hasKey()) {
    const auto held = event.modifiers & mods::Named;
    if (hotkey_.modifiers == held) {
      if (!active) return false;
      if (!pressedAt_) press();
    } else if ((hotkey_.modifiers & ~held) != 0) {
      release();
    }
  } else if (static_cast<std::uint16_t>(event.key) == hotkey_.key) {
    if (event.key == Key::Unknown && event.code != hotkey_.code) return false;
    if (event.repeat) {
      // a repeat changes nothing
    } else if (event.release) {
      release();
    } else {
      if (!active) return false;
      if (!pressedAt_ && modifiers_match(static_cast<Key>(hotkey_.key), hotkey_.modifiers, event.modifiers)) press();
    }
  }

  if (!active || pass_ || !pressedAt_) return false;
  if (isHotkeyKey(event)) return true;
  return (isSideModifier(event.key) || event.key == Key::Fn) && (modifierBitOf(event.key) & hotkey_.modifiers) != 0;
}

}  // namespace hotvane
