#include "platform/desktop/atspi/accessibility_bus.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_ops.hpp"
#include "base/private_file.hpp"
#include "platform/desktop/app_identity.hpp"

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

// The bus's own id: each start of a session bus has a new one.
std::optional<std::string> busId(Connection& c) {
  DBusError error;
  dbus_error_init(&error);
  char* id = dbus_bus_get_id(c.c, &error);
  dbus_error_free(&error);
  if (!id) return std::nullopt;
  std::string out = id;
  dbus_free(id);
  return out;
}

// What requests turned on that was off before, kept in a file so that a process that
// ends without withdrawing (killed) leaves it for the next to put back. One line per
// change: the bus's id, the property and the process that made it (its id and start
// time, so a new process with a recycled id is not taken for it). The file sits in the
// session's runtime folder, which lives as long as the session's bus.
struct Change {
  std::string bus;
  std::string property;
  int32_t pid = 0;
  int64_t started = 0;
  bool operator==(const Change&) const = default;
};

// Only the runtime folder lives as long as the session's bus does: a record anywhere
// else could outlive it and be taken for the next session's.
std::optional<std::filesystem::path> recordFolder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') return std::filesystem::path(run);
  return std::nullopt;
}

constexpr const char* kRecordName = "vexa-accessibility-requests";

int64_t startOf(int32_t pid) { return ProcessFiles{}.startTimeMs(pid).value_or(0); }

bool alive(const Change& c) {
  if (c.pid <= 0) return false;
  if (::kill(c.pid, 0) != 0 && errno == ESRCH) return false;
  return startOf(c.pid) == c.started;
}

// Holds the record's lock (between processes) for one read and one write of it; never
// held across a call on the bus. Without a runtime folder, the record is this process's
// memory alone.
class Record {
 public:
  Record() {
    auto folder = recordFolder();
    if (!folder) {
      memory_.emplace(memoryLock());
      return;
    }
    file_ = (*folder / kRecordName).string();
    lock_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0) {
      while (::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~Record() {
    if (lock_ >= 0) ::close(lock_);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  bool usable() const { return lock_ >= 0; }

  std::vector<Change> read() const {
    std::vector<Change> out;
    if (memory_) return remembered();
    if (!usable()) return out;
    auto bytes = base::readFileUpTo(base::FileOps::system(), file_, 1 << 16, "read " + file_);
    if (!bytes) return out;
    std::istringstream in(*bytes);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      Change c;
      if (fields >> c.bus >> c.property >> c.pid >> c.started) out.push_back(std::move(c));
    }
    return out;
  }

  void write(const std::vector<Change>& changes) const {
    if (memory_) {
      remembered() = changes;
      return;
    }
    if (!usable()) return;
    if (changes.empty()) {
      ::unlink(file_.c_str());
      return;
    }
    std::string text;
    for (const auto& c : changes)
      text += c.bus + " " + c.property + " " + std::to_string(c.pid) + " " + std::to_string(c.started) + "\n";
    (void)base::writePrivateFile(file_, text);
  }

 private:
  static std::mutex& memoryLock() {
    static std::mutex m;
    return m;
  }
  static std::vector<Change>& remembered() {
    static std::vector<Change> changes;
    return changes;
  }
  std::string file_;
  int lock_ = -1;
  std::optional<std::lock_guard<std::mutex>> memory_;
};

Change ownChange(const std::string& bus, const char* property) {
  const auto pid = static_cast<int32_t>(::getpid());
  return Change{bus, property, pid, startOf(pid)};
}

// Takes out of the record the changes on `bus` to put back: this process's (with
// `own`) and those of processes that ended without withdrawing. Changes of this process
// on other buses go too (those buses are no longer the one asked); a property another
// live process still wants on stays on.
std::set<std::string> takeChanges(const std::string& bus, bool own) {
  Record record;
  auto changes = record.read();
  const auto self = ownChange(bus, "");
  std::vector<Change> kept;
  std::set<std::string> taken;
  for (auto& c : changes) {
    const bool mine = c.pid == self.pid && c.started == self.started;
    if (mine && !own) {
      kept.push_back(c);
    } else if (mine || !alive(c)) {
      if (c.bus == bus) taken.insert(c.property);
    } else {
      kept.push_back(c);
    }
  }
  for (const auto& c : kept)
    if (c.bus == bus) taken.erase(c.property);
  if (kept.size() != changes.size()) record.write(kept);
  return taken;
}

void putBack(Connection& c, const std::set<std::string>& properties, int timeoutMs) {
  // One turned off meanwhile by someone else stays as they left it.
  for (const auto& property : properties)
    if (statusProperty(c, property.c_str(), timeoutMs) == true) setStatusProperty(c, property.c_str(), false, timeoutMs);
}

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
  const auto bus = busId(c);
  const auto before = statusProperty(c, property, timeoutMs);
  if (before == true) {
    // On because another request turned it on (one of a process still recording, or of
    // one that was killed): this process wants it too, and the last to withdraw puts it
    // back. Otherwise it is the user's own setting.
    if (bus) {
      Record record;
      auto changes = record.read();
      const bool requested = std::any_of(changes.begin(), changes.end(),
                                         [&](const Change& x) { return x.bus == *bus && x.property == property; });
      const auto mine = ownChange(*bus, property);
      if (requested && std::find(changes.begin(), changes.end(), mine) == changes.end()) {
        changes.push_back(mine);
        record.write(changes);
      }
    }
    return true;
  }
  if (!setStatusProperty(c, property, true, timeoutMs)) return false;
  // Turned on here: put back when the requests are withdrawn, by this process or, should
  // it end first, by the next one to ask.
  if (before == false && bus) {
    Record record;
    auto changes = record.read();
    changes.push_back(ownChange(*bus, property));
    record.write(changes);
  }
  return true;
}

namespace {
// Whether the record holds a change to put back: this process's (with `own`) or one of
// a process that ended without withdrawing. Asked before the bus is, so that a start or
// a stop with nothing to put back costs no call on it.
bool anythingToPutBack(bool own) {
  Record record;
  auto changes = record.read();
  const auto self = ownChange("", "");
  return std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
    const bool mine = c.pid == self.pid && c.started == self.started;
    return mine ? own : !alive(c);
  });
}

void withdraw(bool own, int timeoutMs) {
  if (!anythingToPutBack(own)) return;
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session || !*session) return;
  Connection c;
  if (!open(session, c)) return;
  const auto bus = busId(c);
  if (!bus) return;
  const auto taken = takeChanges(*bus, own);
  if (!taken.empty()) putBack(c, taken, timeoutMs);
}
}  // namespace

void withdrawAccessibilityRequests(int timeoutMs) { withdraw(true, timeoutMs); }

void recoverAccessibilityRequests(int timeoutMs) { withdraw(false, timeoutMs); }

}  // namespace platform::desktop
