#include "platform/event_tap/devices.hpp"

#include <dirent.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/event_tap/scripted_session.hpp"
#include "platform/keyboard/mac_keycodes.hpp"

namespace platform::event_tap::devices {
namespace {

constexpr std::uint64_t kAlphaShift = 0x10000;

struct ModifierKey {
  std::uint16_t evdev;
  int slot;
  std::uint64_t flag;
};
constexpr ModifierKey kModifiers[] = {
    {KEY_LEFTSHIFT, 0, flag::shift},  {KEY_RIGHTSHIFT, 0, flag::shift},   {KEY_LEFTCTRL, 1, flag::control},
    {KEY_RIGHTCTRL, 1, flag::control}, {KEY_LEFTALT, 2, flag::alternate}, {KEY_RIGHTALT, 2, flag::alternate},
    {KEY_LEFTMETA, 3, flag::command},  {KEY_RIGHTMETA, 3, flag::command}, {KEY_FN, 4, flag::secondaryFn},
};

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

bool isEventNode(const char* name) { return std::strncmp(name, "event", 5) == 0; }

// A device we must not read: our own re-typing keyboard, or another process's (reading
// that would send keys round between the two for ever).
bool isRetyper(const DeviceIdentity& id) { return id.name == kRetyperName && id.bustype == BUS_VIRTUAL; }

struct Keyboard {
  int fd = -1;
  std::uint64_t serial = 0;  // tells a node taken again under the same name from the one before
  // False while keys held since before we opened it are waited for: their releases must
  // reach the display server from the device that pressed them, not from ours.
  bool grabbed = false;
  std::set<std::uint16_t> down;    // keys pressed on it and not yet released
  std::set<std::uint16_t> passed;  // of those, the ones typed again on our keyboard
  std::vector<input_event> motion;  // pointer motion of the report being read
};

// The keyboards taken, the input folder's watch and the re-typing keyboard, owned by the
// reader thread once it runs.
class Session {
 public:
  explicit Session(std::shared_ptr<DeviceLayer> layer) : layer_(std::move(layer)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { close(); }

  // Watches the folder first so no keyboard plugged meanwhile is missed, takes the
  // keyboards there, and only then makes our own keyboard. With no keyboard readable yet
  // the reader runs all the same, waiting for one to appear in the folder.
  bool open() {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, layer_->inputFolder().c_str(), kWatchMask) < 0) {
      ::close(watch_);
      watch_ = -1;  // no hot-plugging, but the keyboards there now still work
    }
    scan();
    if (keyboards_.empty() && watch_ < 0) return false;
    retyper_ = layer_->createRetyper();
    if (retyper_ < 0) return false;
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return wake_ >= 0;
  }

  void run(const std::atomic<bool>& stop) {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::string, std::uint64_t>> polled;
    while (!stop.load()) {
      fds.clear();
      polled.clear();
      fds.push_back({wake_, POLLIN, 0});
      fds.push_back({watch_, POLLIN, 0});
      for (const auto& [path, k] : keyboards_) {
        fds.push_back({k.fd, POLLIN, 0});
        polled.emplace_back(path, k.serial);
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        // Leaving would keep the keyboards grabbed and unread; wait and try again.
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (fds[0].revents) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
        if (stop.load()) return;
        if (rescan_.exchange(false)) scan();
      }
      if (fds[1].revents & POLLIN) readWatch();
      for (std::size_t i = 2; i < fds.size(); ++i) {
        const short ev = fds[i].revents;
        if (!ev) continue;
        auto it = keyboards_.find(polled[i - 2].first);
        if (it == keyboards_.end() || it->second.serial != polled[i - 2].second) continue;  // dropped meanwhile
        // Whatever is still queued is read before a hung-up device is let go.
        if (!drain(it->second) || (ev & (POLLHUP | POLLERR | POLLNVAL))) drop(it);
      }
    }
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  }

  // Has the reader look at the whole folder again.
  void rescan() {
    rescan_ = true;
    wake();
  }

 private:
  void scan() {
    DIR* dir = opendir(layer_->inputFolder().c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
      if (isEventNode(e->d_name)) names.emplace_back(e->d_name);
    closedir(dir);
    for (const auto& name : names) take(name);
  }

  // Opens, checks and grabs one keyboard (or waits for its held keys); anything else is
  // closed again.
  void take(const std::string& name) {
    const std::string path = layer_->inputFolder() + "/" + name;
    if (keyboards_.count(path)) return;
    const int fd = layer_->openDevice(path);
    if (fd < 0) return;  // not readable (yet): its permissions may still change
    auto id = layer_->identify(fd);
    Keyboard k;
    k.fd = fd;
    if (!id || !id->keyboard || isRetyper(*id) || !tryGrab(k)) {
      layer_->closeDevice(fd);
      return;
    }
    k.serial = ++taken_;
    keyboards_.emplace(path, std::move(k));
    scripted::setTrusted(true);
  }

  // Grabs the keyboard unless a key is held on it; false when the grab is refused (another
  // reader has it). A key pressed just before the grab shows in the second look, and the
  // grab is undone until it is released.
  bool tryGrab(Keyboard& k) {
    if (layer_->anyKeyHeld(k.fd).value_or(false)) return true;
    if (!layer_->grab(k.fd, true)) return false;
    if (layer_->anyKeyHeld(k.fd).value_or(false)) {
      layer_->grab(k.fd, false);
      return true;
    }
    k.grabbed = true;
    return true;
  }

  void readWatch() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = ::read(watch_, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t off = 0; off < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          scan();
          continue;
        }
        if (!e->len || !isEventNode(e->name)) continue;
        if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
          if (auto it = keyboards_.find(layer_->inputFolder() + "/" + e->name); it != keyboards_.end()) drop(it);
        } else {
          take(e->name);
        }
      }
    }
  }

  // Reads what the device has queued; false once it is gone. Until it is grabbed its
  // reports reach the display server directly and are only looked at for the moment all
  // its keys are up.
  bool drain(Keyboard& k) {
    input_event ev;
    for (;;) {
      const ssize_t n = ::read(k.fd, &ev, sizeof ev);
      if (n == static_cast<ssize_t>(sizeof ev)) {
        if (k.grabbed) report(k, ev);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (!(n < 0 && errno == EAGAIN)) return false;
      return k.grabbed || tryGrab(k);
    }
  }

  void report(Keyboard& k, const input_event& ev) {
    if (ev.type == EV_KEY) return key(k, ev.code, ev.value);
    if (ev.type == EV_REL) return k.motion.push_back(ev);
    if (ev.type != EV_SYN) return;
    if (ev.code == SYN_DROPPED) return k.motion.clear();
    if (ev.code != SYN_REPORT || k.motion.empty()) return;
    // The motion of one report goes on as one report.
    k.motion.push_back(ev);
    layer_->retype(retyper_, k.motion.data(), k.motion.size());
    k.motion.clear();
  }

  // Posts one key through the taps and types again what none swallowed.
  void key(Keyboard& k, std::uint16_t code, int value) {
    if (value == 1) k.down.insert(code);
    if (value == 0) k.down.erase(code);
    if (post(code, value)) return;
    if (value == 1) k.passed.insert(code);
    if (value == 0 && !k.passed.erase(code)) return;  // our keyboard never pressed it
    retype(code, value);
  }

  bool post(std::uint16_t code, int value) {
    auto event = translator_.translate(code, value);
    return event && scripted::post(*event).swallowed;
  }

  void retype(std::uint16_t code, int value) {
    input_event events[2] = {};
    events[0].type = EV_KEY;
    events[0].code = code;
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    layer_->retype(retyper_, events, 2);
  }

  // Lets a keyboard go; keys it still held are released, so none stays down for ever.
  void drop(std::map<std::string, Keyboard>::iterator it) {
    Keyboard k = std::move(it->second);
    keyboards_.erase(it);
    layer_->closeDevice(k.fd);
    for (std::uint16_t code : k.down) {
      post(code, 0);
      if (k.passed.count(code)) retype(code, 0);
    }
  }

  void close() {
    for (auto& [path, k] : keyboards_) {
      if (k.grabbed) layer_->grab(k.fd, false);
      layer_->closeDevice(k.fd);
    }
    keyboards_.clear();
    if (retyper_ >= 0) layer_->destroyRetyper(retyper_);
    retyper_ = -1;
    if (watch_ >= 0) ::close(watch_);
    if (wake_ >= 0) ::close(wake_);
    watch_ = wake_ = -1;
  }

  std::shared_ptr<DeviceLayer> layer_;
  std::map<std::string, Keyboard> keyboards_;  // by node path
  std::atomic<bool> rescan_{false};
  Translator translator_;
  std::uint64_t taken_ = 0;
  int watch_ = -1;
  int wake_ = -1;
  int retyper_ = -1;
};

struct Reader {
  std::mutex mutex;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::shared_ptr<Session> session;
  int users = 0;
  std::shared_ptr<DeviceLayer> layer;  // set by tests; null for the system's
};
Reader& reader() {
  static auto* r = new Reader;  // never destroyed: the thread may outlive exit handlers
  return *r;
}

std::shared_ptr<DeviceLayer> layerOf(const Reader& r) { return r.layer ? r.layer : systemLayer(); }

bool startLocked(Reader& r) {
  if (r.session) return true;
  auto session = std::make_shared<Session>(layerOf(r));
  if (!session->open()) {
    scripted::setTrusted(false);
    return false;
  }
  r.stop = false;
  try {
    r.thread = std::thread([&r, session] { session->run(r.stop); });
  } catch (const std::system_error&) {
    scripted::setTrusted(false);
    return false;
  }
  pthread_setname_np(r.thread.native_handle(), "vexa-keyboards");
  r.session = std::move(session);
  return true;
}

void stopLocked(Reader& r) {
  if (!r.session) return;
  r.stop = true;
  r.session->wake();
  r.thread.join();
  r.session.reset();  // lets the keyboards go and removes ours
  scripted::setTrusted(false);
}

}  // namespace

std::optional<Event> Translator::translate(std::uint16_t evdevCode, int value) {
  const auto mac = keyboard::macKeycodeFromEvdev(evdevCode);
  if (!mac) return std::nullopt;
  Event e;
  e.keycode = *mac;
  for (const auto& m : kModifiers) {
    if (m.evdev != evdevCode) continue;
    if (value == 2) return std::nullopt;  // held modifiers do not repeat as changes
    if (value == 1) {
      ++held_[m.slot];
    } else if (held_[m.slot] > 0) {
      --held_[m.slot];
    }
    flags_ = held_[m.slot] ? (flags_ | m.flag) : (flags_ & ~m.flag);
    e.type = EventType::flagsChanged;
    e.flags = flags_;
    return e;
  }
  if (evdevCode == KEY_CAPSLOCK) {
    if (value != 1) return std::nullopt;
    flags_ ^= kAlphaShift;
    e.type = EventType::flagsChanged;
    e.flags = flags_;
    return e;
  }
  e.type = value == 0 ? EventType::keyUp : EventType::keyDown;
  e.autorepeat = value == 2 ? 1 : 0;
  e.flags = flags_;
  return e;
}

void setDeviceLayer(std::shared_ptr<DeviceLayer> layer) {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  r.layer = std::move(layer);
}

bool available(std::string* whyNot) {
  std::shared_ptr<DeviceLayer> layer;
  {
    auto& r = reader();
    std::lock_guard lock(r.mutex);
    layer = layerOf(r);
  }
  auto fail = [&](const char* why) {
    if (whyNot) *whyNot = why;
    return false;
  };
  if (!layer->canCreateRetyper()) return fail("/dev/uinput is absent or not writable");
  DIR* dir = opendir(layer->inputFolder().c_str());
  bool found = false;
  while (dir && !found) {
    dirent* e = readdir(dir);
    if (!e) break;
    if (!isEventNode(e->d_name)) continue;
    const int fd = layer->openDevice(layer->inputFolder() + "/" + e->d_name);
    if (fd < 0) continue;
    auto id = layer->identify(fd);
    found = id && id->keyboard && !isRetyper(*id);
    layer->closeDevice(fd);
  }
  if (dir) closedir(dir);
  if (!found) return fail("no readable keyboard under /dev/input");
  return true;
}

bool acquire() {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  ++r.users;
  return startLocked(r);
}

bool release() {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  if (r.users > 0 && --r.users == 0) stopLocked(r);
  return r.session != nullptr;
}

bool retry() {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  if (r.users > 0 && r.session) r.session->rescan();
  return r.users > 0 && startLocked(r);
}

bool running() {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  return r.session != nullptr;
}

}  // namespace platform::event_tap::devices
