#pragma once
// Accessibility observers over AT-SPI events. The bus sends events to every listener of
// the session; an observer hears those of the elements it registered on, and those of
// any element of its application where it registered on the application element (as the
// desktop's own observers do). Events are read by one pump thread that sleeps on the bus
// connection while nothing arrives, and handed to each observer on the run loop it is
// scheduled on.
//
// Registrations on an application the bus does not know (yet) answer cannotComplete, so
// callers retry them; names no event stands for answer notificationUnsupported.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/accessibility.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/ax_observer.hpp"

namespace platform::desktop {

class AtspiObservers final : public AXObserverBackend {
 public:
  // The bus of the moment: absent until it answers.
  using BusSource = std::function<std::shared_ptr<AtspiAccessibility>()>;

  // `elements` answers the process and role of elements that are not the bus's own (the
  // window server's application and window elements); may be null.
  explicit AtspiObservers(BusSource bus, std::shared_ptr<AccessibilityBackend> elements = nullptr);
  ~AtspiObservers() override;

  int createObserver(int32_t pid, AXObserverCallback callback, AXObserverRef& out) override;
  int addNotification(const AXObserverRef& observer, const AXElementRef& element, std::string_view notification) override;
  bool hasRemoteCheckingRegistration() override { return false; }
  int addNotificationCheckingRemote(const AXObserverRef& observer, const AXElementRef& element,
                                    std::string_view notification) override {
    return addNotification(observer, element, notification);
  }
  int removeNotification(const AXObserverRef& observer, const AXElementRef& element,
                         std::string_view notification) override;
  void schedule(const AXObserverRef& observer, RunLoop& loop) override;
  void unschedule(const AXObserverRef& observer, RunLoop& loop) override;

  // The notification names an AT-SPI event stands for (`type` as the bus names it,
  // "object:state-changed:focused"; `detail1` the event's first detail; `role` the
  // source's AT-SPI role name, read only for the events whose names depend on it).
  static std::vector<std::string> notificationsFor(std::string_view type, int detail1, std::string_view role);
  static bool isSupported(std::string_view notification);
  // The AT-SPI event types listened to while an observer is scheduled.
  static const std::vector<std::string>& eventTypes();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::desktop
