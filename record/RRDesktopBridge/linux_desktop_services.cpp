#include "RRDesktopBridge/linux_desktop_services.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "MacCapture/ax_reading.hpp"
#include "platform/desktop/desktop_model.hpp"
#include "platform/desktop/x11/x11_accessibility.hpp"
#include "platform/desktop/x11/x11_login_session.hpp"
#include "platform/desktop/x11/x11_screen_capture.hpp"
#include "platform/desktop/x11/x11_workspace.hpp"
#include "platform/event_tap/xrecord.hpp"
#ifdef VEXA_RR_WITH_ATSPI
#include "platform/desktop/atspi/accessibility_bus.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"
#include "platform/desktop/atspi/atspi_observers.hpp"
#endif

namespace rr {
namespace {

namespace pd = platform::desktop;

// Without an accessibility bus there are no notifications to subscribe to: observers are
// made, and every registration answers unsupported, so observation goes ahead on reads
// alone.
class UnsubscribedObservers final : public pd::AXObserverBackend {
 public:
  int createObserver(int32_t pid, pd::AXObserverCallback callback, pd::AXObserverRef& out) override {
    if (pid <= 0 || !callback) return pd::axerr::illegalArgument;
    out = pd::AXObserverRef(std::make_shared<pd::AXObserverRef::Object>());
    return pd::axerr::success;
  }
  int addNotification(const pd::AXObserverRef&, const pd::AXElementRef&, std::string_view) override {
    return pd::axerr::notificationUnsupported;
  }
  bool hasRemoteCheckingRegistration() override { return false; }
  int addNotificationCheckingRemote(const pd::AXObserverRef& o, const pd::AXElementRef& e, std::string_view n) override {
    return addNotification(o, e, n);
  }
  int removeNotification(const pd::AXObserverRef&, const pd::AXElementRef&, std::string_view) override {
    return pd::axerr::notificationNotRegistered;
  }
  void schedule(const pd::AXObserverRef&, pd::RunLoop&) override {}
  void unschedule(const pd::AXObserverRef&, pd::RunLoop&) override {}
};

#ifdef VEXA_RR_WITH_ATSPI
// Without a session bus the client library would launch one for the display.
bool mayHaveBus() { return std::getenv("AT_SPI_BUS_ADDRESS") || std::getenv("DBUS_SESSION_BUS_ADDRESS"); }
#endif

// The accessibility bus of the session, once it has answered; absent before and without
// one. Connected once per process on a thread of its own: starting the bus can take
// seconds, and a bus that never answers must hold up neither a start nor the exit.
std::shared_ptr<pd::AccessibilityBackend> accessibilityBus() {
#ifdef VEXA_RR_WITH_ATSPI
  if (!mayHaveBus()) return nullptr;
  static std::shared_future<std::shared_ptr<pd::AtspiAccessibility>> bus = [] {
    auto promise = std::make_shared<std::promise<std::shared_ptr<pd::AtspiAccessibility>>>();
    auto future = promise->get_future().share();
    std::thread([promise] {
      auto bus = pd::AtspiAccessibility::connect();
      // Every request is bounded from the first on, before any reader sets a bound.
      if (bus) bus->setMessagingTimeout(pd::AXElementRef(), SystemAXReader::kMessagingTimeout);
      promise->set_value(std::move(bus));
    }).detach();
    return future;
  }();
  if (bus.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
  return bus.get();
#else
  return nullptr;
#endif
}

}  // namespace

LinuxDesktopServices::LinuxDesktopServices(std::shared_ptr<pd::DesktopModel> model)
    : accessibility(model), observers(model), windows(model), workspace(model), session(model) {}

LinuxDesktopServices LinuxDesktopServices::live() {
  LinuxDesktopServices s;
  auto server = std::make_shared<pd::x11::X11Workspace>();
  // Launches and activations show in the record listener's focus count.
  server->setChangeHint([] { return platform::event_tap::xrecord::focusChanges(); });
  accessibilityBus();  // starts connecting
  auto accessibility = std::make_shared<pd::x11::X11Accessibility>(pd::x11::X11Accessibility::TreeSource(accessibilityBus));
  s.accessibility = accessibility;
  s.observers = std::make_shared<UnsubscribedObservers>();
#ifdef VEXA_RR_WITH_ATSPI
  // Priming asks for trees through the session's accessibility status.
  accessibility->setTreeRequest([](bool screenReader) { return pd::requestAccessibility(screenReader); });
  if (mayHaveBus())
    s.observers = std::make_shared<pd::AtspiObservers>(
        [] { return std::dynamic_pointer_cast<pd::AtspiAccessibility>(accessibilityBus()); }, s.accessibility);
#endif
  s.windows = server;
  s.workspace = server;
  s.accessibilityBusReady = [] { return accessibilityBus() != nullptr; };
  // Secure input is a client's keyboard grab, as the record listener sees them.
  s.session = std::make_shared<pd::x11::X11LoginSession>([] { return platform::event_tap::xrecord::keyboardGrabWindow(); });
  // X draws at one pixel per point; the workspace reads the first screen's root.
  s.screens = [] {
    std::vector<pd::Rect> out;
    if (auto all = pd::x11::screens(); all.ok() && !all->empty())
      out.push_back({0, 0, double(all->front().width), double(all->front().height)});
    return out;
  };
  return s;
}

}  // namespace rr
