#include "hotvane/platform/macos/tap.hpp"

#include <array>

namespace hotvane {
namespace et = platform::event_tap;

namespace {

constexpr std::uint16_t kFnCode = 0x3F;
constexpr std::uint16_t kCapsLockCode = 0x39;
constexpr std::uint16_t kFnSecondaryCode = 0xB3;
constexpr std::uint16_t kIgnoredCode = 0xFF;

struct FlagBit {
  std::uint64_t flag;
  std::uint32_t modifier;
};
constexpr std::array<FlagBit, 5> kFlags = {{{et::flag::shift, mods::Shift},
                                            {et::flag::control, mods::Ctrl},
                                            {et::flag::alternate, mods::Alt},
                                            {et::flag::command, mods::Super},
                                            {et::flag::secondaryFn, mods::Fn}}};

// Side bit of each side modifier key, ShiftLeft to SuperRight.
std::uint8_t sideBitOf(Key key) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(key)); }

std::uint64_t flagOfModifierKey(Key key) {
  switch (modifierBitOf(key)) {
    case mods::Shift: return et::flag::shift;
    case mods::Ctrl: return et::flag::control;
    case mods::Alt: return et::flag::alternate;
    case mods::Super: return et::flag::command;
    default: return et::flag::secondaryFn;
  }
}

void syncSideBits(TapState& state, std::uint64_t flags) {
  static constexpr std::array<std::pair<std::uint64_t, std::uint8_t>, 4> kPairs = {{
      {et::flag::shift, 0x03}, {et::flag::control, 0x0C}, {et::flag::alternate, 0x30}, {et::flag::command, 0xC0}}};
  for (const auto& [flag, bits] : kPairs) {
    if (!(flags & flag))
      state.sideBits &= static_cast<std::uint8_t>(~bits);
    else if (!(state.sideBits & bits))
      state.sideBits |= static_cast<std::uint8_t>(bits & 0x55);  // the left key of the pair
  }
}

// Steps 2 to 4 of a key press or release: ask the listeners, then decide.
bool swallowKey(TapState& state, std::uint16_t code, const KeyEvent& event) {
  const bool wish = deliver_key_event(state, code, event);
  if (event.release) {
    const bool wasSwallowed = state.swallowed.erase(code) != 0;
    if (code == kFnCode) state.fnSwallowed = wasSwallowed;
    return wasSwallowed;
  }
  if (code == kFnCode) state.fnSwallowed = false;
  if (state.swallowed.count(code)) return true;
  if (event.repeat) return wish;
  if (wish) state.swallowed.insert(code);
  return wish;
}

std::optional<et::Event> decide(bool swallow, const et::Event& event) {
  if (swallow) return std::nullopt;
  return event;
}

}  // namespace

std::uint32_t modifiersFromFlags(std::uint64_t flags) {
  std::uint32_t out = 0;
  for (const auto& f : kFlags)
    if (flags & f.flag) out |= f.modifier;
  return out;
}

bool dispatch_event(TapState& state, const KeyEvent& event) {
  if (state.registrations)
    while (auto r = state.registrations->tryReceive()) state.listeners.push_back(std::move(*r));
  std::erase_if(state.listeners, [](const Registration& r) { return r.owner.expired(); });
  bool swallow = false;
  for (auto& r : state.listeners) swallow = r.listener->handle(event) || swallow;
  return swallow;
}

bool deliver_key_event(TapState& state, std::uint16_t code, const KeyEvent& event) {
  if (event.release) {
    if (state.pressed.erase(code)) dispatch_event(state, event);
    return false;
  }
  if (!event.repeat) {
    if (state.pressed.count(code)) {
      KeyEvent synthetic = event;
      synthetic.release = true;
      synthetic.repeat = false;
      synthetic.modifiers = modifiersFromFlags(et::flagsState());
      dispatch_event(state, synthetic);
    } else {
      state.pressed.insert(code);
    }
  }
  return dispatch_event(state, event);
}

void resync_keys(TapState& state) {
  auto gone = [](std::uint16_t code) { return code == kCapsLockCode || !et::keyState(code); };
  std::erase_if(state.swallowed, gone);
  std::vector<std::uint16_t> released;
  for (auto code : state.pressed)
    if (gone(code)) released.push_back(code);
  for (auto code : released) {
    state.pressed.erase(code);
    KeyEvent synthetic;
    synthetic.key = keycode_to_key(code).key;
    synthetic.code = code;
    synthetic.modifiers = modifiersFromFlags(et::flagsState());
    synthetic.release = true;
    dispatch_event(state, synthetic);
  }
}

std::optional<et::Event> handle_tap_event(TapState& state, et::EventType type, const et::Event& event) {
  if (type == et::EventType::tapDisabledByTimeout) {
    resync_keys(state);
    if (state.handle) {
      std::lock_guard lock(state.handle->mutex);
      if (state.handle->port && state.handle->port->isValid()) state.handle->port->enable(true);
    }
    return event;
  }
  if (type == et::EventType::tapDisabledByUserInput) {
    if (state.handle) state.handle->userInputDisabled = true;
    return event;
  }
  if (type != et::EventType::keyDown && type != et::EventType::keyUp && type != et::EventType::flagsChanged)
    return event;

  const auto code = static_cast<std::uint16_t>(event.integerField(et::Field::keyboardEventKeycode));
  const bool repeat = type == et::EventType::keyDown &&
                      event.integerField(et::Field::keyboardEventAutorepeat) != 0;
  const std::uint32_t modifiers = modifiersFromFlags(event.flags);

  if (code == kFnSecondaryCode) {
    if (state.swallowed.count(kFnCode) || state.fnSwallowed) return std::nullopt;
    syncSideBits(state, event.flags);
    return event;
  }
  const Key key = keycode_to_key(code).key;

  if (type != et::EventType::flagsChanged) {
    syncSideBits(state, event.flags);
    if (code == kIgnoredCode) return event;
    const KeyEvent k{key, code, modifiers, type == et::EventType::keyUp, repeat};
    return decide(swallowKey(state, code, k), event);
  }

  // Modifier changes.
  if (code == kCapsLockCode) {
    syncSideBits(state, event.flags);
    deliver_key_event(state, code, KeyEvent{Key::CapsLock, code, modifiers, false, false});
    deliver_key_event(state, code, KeyEvent{Key::CapsLock, code, modifiers, true, false});
    return event;
  }
  if (code == kIgnoredCode) {
    syncSideBits(state, event.flags);
    return event;
  }
  bool release = false;
  if (isSideModifier(key)) {
    const auto s = sideBitOf(key);
    if (!(event.flags & flagOfModifierKey(key)) || (state.sideBits & s)) {
      release = true;
      state.sideBits &= static_cast<std::uint8_t>(~s);
    } else {
      state.sideBits |= s;
    }
  } else if (key == Key::Fn) {
    release = !(event.flags & et::flag::secondaryFn);
  } else {
    syncSideBits(state, event.flags);
    return event;
  }
  syncSideBits(state, event.flags);
  const KeyEvent k{key, code, modifiers, release, false};
  return decide(swallowKey(state, code, k), event);
}

}  // namespace hotvane
