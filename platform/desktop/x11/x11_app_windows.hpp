#pragma once
// Windows of the X server as the shell-integration add-on meets them on a live desktop:
// a native window handle holds an X window id, which is only ever looked up on the server
// (an id that names no window finds nothing). Frames are in the server's coordinates:
// origin at the top-left corner of the screen, y growing downwards.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop::x11 {

struct LiveWindow {
  uint32_t id = 0;  // the top-level window holding the handle's window
  Rect frame;
  bool viewable = false;
  bool focused = false;
  bool acceptsFocus = true;  // false: the window never takes the input focus (a non-activating panel)
  // The process that made the handle's window and every window between it and the top-level
  // (a window manager's frames aside), as the server knows it (not as the windows claim);
  // nullopt when they are not all one process's or the server cannot tell.
  std::optional<int32_t> ownerPid;
  // The window the window manager manages (the outermost one on the way up marked with
  // WM_STATE): `id` itself, a window inside the manager's frame `id`, or 0 when unmanaged.
  uint32_t client = 0;
};

// Nullopt when the server cannot be reached or the id names no window.
std::optional<LiveWindow> liveWindow(uint64_t handle);
// The default screen's size, as a frame at the origin.
std::optional<Rect> primaryScreen();
// The pointer on the default screen.
std::optional<Point> pointerLocation();
// The top-level window under a point of the screen, 0 for none.
uint32_t topLevelAt(Point p);
bool moveResizeWindow(uint32_t window, const Rect& frame);
// Moves and resizes a top-level window so that what the user sees of it, the window
// manager's frame included, covers `frame`: a managed window is asked of its manager, with
// the frame's borders taken off the size.
bool moveResizeFrame(const LiveWindow& window, const Rect& frame);
// Shows or hides a window (a panel hidden while its application is inactive); safe from
// any thread.
bool setMapped(uint32_t window, bool mapped);
// Shows the named cursor ("arrow", "pointingHand", "IBeam", "openHand", "closedHand";
// anything else the arrow) over the window.
bool defineCursor(uint32_t window, std::string_view name);

}  // namespace platform::desktop::x11
