#pragma once
// What the AT-SPI reader and the AT-SPI observers share inside this folder: the element
// handle over a bus object, and the one lock every call into libatspi takes. libatspi and
// its bus connection are process-wide and not safe to enter from two threads at once.

#include <atspi/atspi.h>

#include <functional>
#include <mutex>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop::atspi {

struct Element final : AXElementRef::Object {
  explicit Element(AtspiAccessible* a, int32_t deadPid = 0) : accessible(a), pid(deadPid) {
    if (accessible) g_object_ref(accessible);
  }
  ~Element() override {
    if (accessible) g_object_unref(accessible);
  }
  AtspiAccessible* accessible;
  int32_t pid;  // for an application element of a process that is not on the bus
  bool equals(const Object& other) const override {
    auto* o = dynamic_cast<const Element*>(&other);
    return o && o->accessible == accessible && (accessible || o->pid == pid);
  }
  std::size_t hash() const override { return std::hash<const void*>()(accessible) ^ std::hash<int32_t>()(pid); }
};

inline const Element* elementOf(const AXElementRef& e) { return dynamic_cast<const Element*>(e.object()); }
inline AtspiAccessible* accessibleOf(const AXElementRef& e) {
  auto* a = elementOf(e);
  return a ? a->accessible : nullptr;
}

std::recursive_mutex& busLock();

// Holds the bus lock for a caller outside the event pump. A blocking request reads from
// the bus connection what arrived meanwhile, events included; letting go of the lock
// wakes the pump so that they are handed on rather than left waiting for the next one.
class BusGuard {
 public:
  BusGuard();
  ~BusGuard();
  BusGuard(const BusGuard&) = delete;
  BusGuard& operator=(const BusGuard&) = delete;
};

}  // namespace platform::desktop::atspi
