#pragma once
// Signals delivered as work on a queue instead of in a signal handler. While a source for
// a signal exists, the signal's default action is replaced (a SIGTERM no longer ends the
// process); when the last source for it is destroyed, the previous action comes back.
// Deliveries that arrive close together may run the handler once.

#include <functional>
#include <memory>

#include "platform/dispatch.hpp"

namespace platform {

class SignalSource {
 public:
  SignalSource(int signo, Queue queue, std::function<void()> handler);
  ~SignalSource();
  SignalSource(const SignalSource&) = delete;
  SignalSource& operator=(const SignalSource&) = delete;

  int signal() const { return signo_; }

  struct Registration;

 private:
  int signo_;
  std::shared_ptr<Registration> registration_;
};

}  // namespace platform
