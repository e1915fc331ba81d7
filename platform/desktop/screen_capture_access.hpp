#pragma once
// The screen-capture privacy grant: a preflight that never asks, and a request that may
// show the system's dialog.

namespace platform::desktop {

class ScreenCaptureAccess {
 public:
  virtual ~ScreenCaptureAccess() = default;
  virtual bool preflight() = 0;
  virtual bool request() = 0;
};

}  // namespace platform::desktop
