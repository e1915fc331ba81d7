#include "platform/desktop/dbus/dbus_notification_center.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/desktop/app_identity.hpp"

namespace platform::desktop {

namespace {

// A service that has not answered by then is taken as absent.
constexpr int kCallTimeoutMs = 3000;

}  // namespace

DbusNotificationCenter::DbusNotificationCenter(std::function<std::optional<std::string>()> identity)
    : identity_(std::move(identity)) {
  if (!identity_)
    identity_ = [] { return identifyApplication(ApplicationClues{static_cast<int32_t>(::getpid())}).bundleIdentifier; };
}

std::optional<std::string> DbusNotificationCenter::mainBundleIdentifier() { return identity_(); }

bool DbusNotificationCenter::servicePresent() {
  // Without an address GIO would try to launch a bus for the display.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.freedesktop.Notifications", "GetServerInformation", nullptr,
                                                G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

void DbusNotificationCenter::requestAuthorization(uint64_t, RequestHandler done) {
  std::thread([done = std::move(done)] { done(servicePresent(), std::nullopt); }).detach();
}

void DbusNotificationCenter::getAuthorizationStatus(StatusHandler done) {
  std::thread([done = std::move(done)] {
    done(servicePresent() ? authorization::authorized : authorization::denied);
  }).detach();
}

}  // namespace platform::desktop
