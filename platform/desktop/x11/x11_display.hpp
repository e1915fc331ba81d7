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

// While alive, X errors on one connection (a window that went away mid-walk) become
// missing data, not an exit. Several threads read the server at once, each on its own
// connection, and the error handler is one per process: it is installed once and stays
// quiet only for the connections that hold one of these. Leaving syncs, so the errors of
// the requests made meanwhile are consumed.
class QuietErrors {
 public:
  explicit QuietErrors(void* display);  // an Xlib `Display*`
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  void* display_;
  bool nested_ = false;
};

}  // namespace platform::desktop::x11
