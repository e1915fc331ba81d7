#pragma once
// A connection to the X server named by DISPLAY, closed when it goes out of scope. The
// X headers stay out of this header.

#include <memory>
#include <string>

namespace platform::desktop::x11 {

struct DisplayCloser {
  void operator()(void* display) const;
};
// Holds an Xlib `Display*`.
using DisplayPtr = std::unique_ptr<void, DisplayCloser>;

// Opens $DISPLAY; null when it is unset, empty or the server refuses.
DisplayPtr openDisplay();

}  // namespace platform::desktop::x11
