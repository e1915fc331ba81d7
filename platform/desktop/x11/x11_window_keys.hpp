#pragma once
// Keys for one application window, sent as events of that window alone: they do not go
// through the keyboard, so no other client gets them and no key the user holds down
// changes them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop::x11 {

// A top-level window of a process, as another interface (the accessibility bus) shows it:
// its frame on the screen, when known, and its title.
struct WindowClue {
  int32_t pid = 0;
  std::optional<Rect> frame;
  std::string title;
};

// Presses and releases Escape, with no modifiers, in the process's window that the clue
// names (by frame, then by title; the only window of the process otherwise). False when
// no window of the process matches or there is no server.
bool sendEscapeKey(const WindowClue& window);

}  // namespace platform::desktop::x11
