#include "platform/event_tap/devices.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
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

bool testBit(const unsigned long* bits, int bit) {
  return (bits[bit / (8 * sizeof(long))] >> (bit % (8 * sizeof(long)))) & 1;
}

// Keyboards: devices reporting letter keys.
std::vector<std::string> keyboardPaths() {
  std::vector<std::string> out;
  DIR* dir = opendir("/dev/input");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "event", 5) != 0) continue;
    const std::string path = std::string("/dev/input/") + e->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    unsigned long keys[(KEY_MAX + 1) / (8 * sizeof(long)) + 1] = {};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) >= 0 && testBit(keys, KEY_A) && testBit(keys, KEY_SPACE))
      out.push_back(path);
    close(fd);
  }
  closedir(dir);
  return out;
}

struct Reader {
  std::mutex mutex;
  std::thread thread;
  std::atomic<bool> stop{false};
  bool running = false;
};
Reader& reader() {
  static auto* r = new Reader;  // never destroyed: the thread may outlive exit handlers
  return *r;
}

int openUinput() {
  const int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  ioctl(fd, UI_SET_EVBIT, EV_SYN);
  for (int k = 1; k < KEY_MAX; ++k) ioctl(fd, UI_SET_KEYBIT, k);
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  std::strncpy(setup.name, "vexa re-typed keys", UINPUT_MAX_NAME_SIZE - 1);
  if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void emit(int fd, std::uint16_t type, std::uint16_t code, int value) {
  input_event ev{};
  ev.type = type;
  ev.code = code;
  ev.value = value;
  [[maybe_unused]] auto n = write(fd, &ev, sizeof ev);
}

void run(std::vector<int> keyboards, int out) {
  Translator translator;
  std::vector<pollfd> fds;
  for (int fd : keyboards) fds.push_back({fd, POLLIN, 0});
  while (!reader().stop.load()) {
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (auto& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      input_event ev;
      while (read(p.fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev)) {
        if (ev.type != EV_KEY) continue;
        bool swallowed = false;
        if (auto event = translator.translate(ev.code, ev.value)) swallowed = scripted::post(*event).swallowed;
        if (swallowed) continue;
        emit(out, EV_KEY, ev.code, ev.value);
        emit(out, EV_SYN, SYN_REPORT, 0);
      }
    }
  }
  for (int fd : keyboards) {
    ioctl(fd, EVIOCGRAB, 0);
    close(fd);
  }
  ioctl(out, UI_DEV_DESTROY);
  close(out);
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

bool available(std::string* whyNot) {
  auto fail = [&](const char* why) {
    if (whyNot) *whyNot = why;
    return false;
  };
  if (access("/dev/uinput", W_OK) != 0) return fail("/dev/uinput is absent or not writable");
  if (keyboardPaths().empty()) return fail("no readable keyboard under /dev/input");
  return true;
}

bool start() {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  if (r.running) return true;
  if (!available()) return false;
  const int out = openUinput();
  if (out < 0) return false;
  std::vector<int> keyboards;
  for (const auto& path : keyboardPaths()) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (ioctl(fd, EVIOCGRAB, 1) < 0) {
      close(fd);
      continue;
    }
    keyboards.push_back(fd);
  }
  if (keyboards.empty()) {
    close(out);
    return false;
  }
  r.stop = false;
  r.thread = std::thread(run, std::move(keyboards), out);
  r.running = true;
  scripted::setTrusted(true);
  return true;
}

void stop() {
  auto& r = reader();
  std::lock_guard lock(r.mutex);
  if (!r.running) return;
  r.stop = true;
  r.thread.join();
  r.running = false;
  scripted::setTrusted(false);
}

}  // namespace platform::event_tap::devices
