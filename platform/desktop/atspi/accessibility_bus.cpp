#include "platform/desktop/atspi/accessibility_bus.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace platform::desktop {

namespace {

struct Connection {
  DBusConnection* c = nullptr;
  ~Connection() {
    if (c) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
  }
};

struct Message {
  DBusMessage* m = nullptr;
  ~Message() {
    if (m) dbus_message_unref(m);
  }
};

// A private connection to the bus at `address`, registered (which is its first answer).
bool open(const char* address, Connection& out) {
  DBusError error;
  dbus_error_init(&error);
  out.c = dbus_connection_open_private(address, &error);
  if (!out.c) {
    dbus_error_free(&error);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(out.c, FALSE);
  const bool ok = dbus_bus_register(out.c, &error);
  dbus_error_free(&error);
  return ok;
}

// A boolean of org.a11y.Status of the session's accessibility service; nullopt when the
// service does not answer.
std::optional<bool> statusProperty(Connection& session, const char* property, int timeoutMs) {
  Message call;
  call.m = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
  if (!call.m) return std::nullopt;
  const char* iface = "org.a11y.Status";
  if (!dbus_message_append_args(call.m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID))
    return std::nullopt;
  DBusError error;
  dbus_error_init(&error);
  Message reply;
  reply.m = dbus_connection_send_with_reply_and_block(session.c, call.m, timeoutMs, &error);
  dbus_error_free(&error);
  if (!reply.m) return std::nullopt;
  DBusMessageIter args, variant;
  if (!dbus_message_iter_init(reply.m, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
    return std::nullopt;
  dbus_message_iter_recurse(&args, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return std::nullopt;
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&variant, &value);
  return value != FALSE;
}

std::optional<bool> statusEnabled(Connection& session, int timeoutMs) {
  return statusProperty(session, "IsEnabled", timeoutMs);
}

bool setStatusProperty(Connection& c, const char* property, bool value, int timeoutMs) {
  Message call;
  call.m = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
  if (!call.m) return false;
  const char* iface = "org.a11y.Status";
  DBusMessageIter args, variant;
  dbus_message_iter_init_append(call.m, &args);
  dbus_bool_t on = value ? TRUE : FALSE;
  if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &iface) ||
      !dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &property) ||
      !dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant))
    return false;
  if (!dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on)) {
    dbus_message_iter_abandon_container(&args, &variant);
    return false;
  }
  if (!dbus_message_iter_close_container(&args, &variant)) return false;
  DBusError error;
  dbus_error_init(&error);
  Message reply;
  reply.m = dbus_connection_send_with_reply_and_block(c.c, call.m, timeoutMs, &error);
  dbus_error_free(&error);
  return reply.m && dbus_message_get_type(reply.m) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// The properties a request turned on that were off before, to be put back.
std::mutex changedLock;
std::set<std::string> changed;

}  // namespace

std::optional<bool> accessibilityBusStatus(int timeoutMs) {
  if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"); session && *session) {
    Connection c;
    if (open(session, c))
      if (auto enabled = statusEnabled(c, timeoutMs)) return *enabled;
  }
  if (const char* direct = std::getenv("AT_SPI_BUS_ADDRESS"); direct && *direct) {
    Connection c;
    if (open(direct, c)) return true;
  }
  return std::nullopt;
}

bool accessibilityBusEnabled(int timeoutMs) { return accessibilityBusStatus(timeoutMs).value_or(false); }

bool requestAccessibility(bool screenReader, int timeoutMs) {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session || !*session) return false;
  Connection c;
  if (!open(session, c)) return false;
  const char* property = screenReader ? "ScreenReaderEnabled" : "IsEnabled";
  const auto before = statusProperty(c, property, timeoutMs);
  if (before == true) return true;
  if (!setStatusProperty(c, property, true, timeoutMs)) return false;
  // Turned on here: put back when the requests are withdrawn.
  if (before == false) {
    std::lock_guard<std::mutex> g(changedLock);
    changed.insert(property);
  }
  return true;
}

void withdrawAccessibilityRequests(int timeoutMs) {
  std::set<std::string> taken;
  {
    std::lock_guard<std::mutex> g(changedLock);
    taken.swap(changed);
  }
  if (taken.empty()) return;
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session || !*session) return;
  Connection c;
  if (!open(session, c)) return;
  // One turned off meanwhile by someone else stays as they left it.
  for (const auto& property : taken)
    if (statusProperty(c, property.c_str(), timeoutMs) == true) setStatusProperty(c, property.c_str(), false, timeoutMs);
}

}  // namespace platform::desktop
