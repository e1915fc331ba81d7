#include "platform/desktop/atspi/atspi_bus.hpp"

#include <atomic>

#include "platform/desktop/atspi/atspi_pump.hpp"

namespace platform::desktop::atspi {

namespace {
thread_local int guardDepth = 0;
}

std::recursive_mutex& busLock() {
  static auto* lock = new std::recursive_mutex();  // lives as long as the bus connection
  return *lock;
}

BusGuard::BusGuard() {
  busLock().lock();
  ++guardDepth;
}

BusGuard::~BusGuard() {
  --guardDepth;
  busLock().unlock();
  if (guardDepth == 0) wakePump();
}

}  // namespace platform::desktop::atspi
