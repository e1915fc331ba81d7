#pragma once
// Accessibility observers: per-process objects that deliver notifications registered
// on elements, through the run loop their source is scheduled on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desktop/ax_types.hpp"
#include "platform/desktop/run_loop.hpp"

namespace platform::desktop {

// An observer handle; copies refer to the same observer; identity is the object's address.
class AXObserverRef {
 public:
  struct Object {
    virtual ~Object() = default;
  };
  AXObserverRef() = default;
  explicit AXObserverRef(std::shared_ptr<Object> object) : object_(std::move(object)) {}
  explicit operator bool() const { return object_ != nullptr; }
  const void* identity() const { return object_.get(); }
  Object* object() const { return object_.get(); }
  friend bool operator==(const AXObserverRef& a, const AXObserverRef& b) { return a.object_ == b.object_; }

 private:
  std::shared_ptr<Object> object_;
};

// A plain function: receivers find their state through the observer they are given.
using AXObserverCallback = void (*)(const AXObserverRef& observer, const AXElementRef& element,
                                    const std::string& notification);

class AXObserverBackend {
 public:
  virtual ~AXObserverBackend() = default;
  virtual int createObserver(int32_t pid, AXObserverCallback callback, AXObserverRef& out) = 0;
  virtual int addNotification(const AXObserverRef& observer, const AXElementRef& element,
                              std::string_view notification) = 0;
  // The registration variant that also tells the application a remote client listens.
  virtual bool hasRemoteCheckingRegistration() = 0;
  virtual int addNotificationCheckingRemote(const AXObserverRef& observer, const AXElementRef& element,
                                            std::string_view notification) = 0;
  virtual int removeNotification(const AXObserverRef& observer, const AXElementRef& element,
                                 std::string_view notification) = 0;
  // Adds or removes the observer's source on a run loop.
  virtual void schedule(const AXObserverRef& observer, RunLoop& loop) = 0;
  virtual void unschedule(const AXObserverRef& observer, RunLoop& loop) = 0;
};

}  // namespace platform::desktop
