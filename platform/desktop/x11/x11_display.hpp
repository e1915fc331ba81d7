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

// Opens $DISPLAY; null when it is unset, empty or the server refuses. The connection
// outlives its server, see `survivesServerLoss`.
DisplayPtr openDisplay();

// Xlib ends the process when a server goes away (killed, crashed, its session ended). On a
// connection given here that is an error of that connection instead: its calls return doing
// nothing and `displayLost` turns true, so its owner stops and says so. `display` is an
// Xlib `Display*`; connections not given here keep Xlib's behaviour.
void survivesServerLoss(void* display);
bool displayLost(void* display);
// Closes a connection, lost or not, and forgets it.
void closeDisplay(void* display);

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
