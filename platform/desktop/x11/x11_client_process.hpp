#pragma once
// The process behind an X client, as the server itself knows it (the X-Resource
// extension): the answer for windows that carry no _NET_WM_PID (Tk, xterm), and for
// resources that are not windows at all (a grab's window, a pixmap).

#include <cstdint>
#include <optional>

namespace platform::desktop::x11 {

// The process id of the client that created the resource `xid` (a window, or any other
// resource id of that client). Null without a server, without the extension, when no
// client owns that id, or when the server cannot tell (a client on another machine).
std::optional<int32_t> clientProcessId(uint32_t xid);
// The same over an open connection (an Xlib `Display*`).
std::optional<int32_t> clientProcessId(void* display, uint32_t xid);

}  // namespace platform::desktop::x11
