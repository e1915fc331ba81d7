#pragma once
// One process-wide supervisor keeps a keyboard tap installed whenever the permission
// allows: its thread checks trust and the tap's health on a fixed clock and publishes
// the status; the tap thread owns the tap, its run loop and the key state.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "hotvane/platform/macos/tap.hpp"
#include "hotvane/status.hpp"

namespace hotvane {

struct SupervisorTiming {
  std::chrono::milliseconds round{200};
  std::chrono::milliseconds check{1000};
  std::chrono::milliseconds installWait{2000};
  std::chrono::milliseconds disabledGrace{1000};
};
// The timing new supervisors take (tests shorten it).
void setSupervisorTiming(const SupervisorTiming& timing);

class Supervisor {
 public:
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  void registerListener(Registration registration) const { registrations_->send(std::move(registration)); }
  const TapStatus& status() const { return status_; }
  void requestRefresh() { refresh_->store(true); }

  struct Shared;

 private:
  friend std::shared_ptr<Supervisor> spawn_supervisor();
  Supervisor() = default;

  std::unique_ptr<RegistrationQueue::Sender> registrations_;
  TapStatus status_;
  std::shared_ptr<std::atomic<bool>> refresh_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> threadFinished_;
};

std::shared_ptr<Supervisor> spawn_supervisor();

// Whether a tap may be created now: creates one and throws it away.
bool probe_tap();

// The current supervisor, created when there is none (under the registry lock), with
// the listener registered while the lock is held.
std::shared_ptr<Supervisor> register_listener(Registration registration);
// Sets the refresh request of the current supervisor; creates none.
void refresh_permissions();
// Live supervisor threads, for tests: 0 once the last binding or recording has ended.
int supervisor_threads_running();

}  // namespace hotvane
