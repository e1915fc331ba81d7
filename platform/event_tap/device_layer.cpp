// The system's device layer: evdev nodes under /dev/input and a uinput keyboard.
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/event_tap/devices.hpp"

namespace platform::event_tap::devices {
namespace {

bool testBit(const unsigned long* bits, int bit) {
  return (bits[bit / (8 * sizeof(long))] >> (bit % (8 * sizeof(long)))) & 1;
}

class SystemLayer final : public DeviceLayer {
 public:
  std::string inputFolder() const override { return "/dev/input"; }

  int openDevice(const std::string& path) override { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

  std::optional<DeviceIdentity> identify(int fd) override {
    unsigned long keys[(KEY_MAX + 1) / (8 * sizeof(long)) + 1] = {};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return std::nullopt;
    DeviceIdentity id;
    id.keyboard = testBit(keys, KEY_A) && testBit(keys, KEY_SPACE);
    char name[256] = {};
    if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) >= 0) id.name = name;
    input_id ids{};
    if (ioctl(fd, EVIOCGID, &ids) >= 0) id.bustype = ids.bustype;
    return id;
  }

  std::optional<bool> anyKeyHeld(int fd) override {
    unsigned long keys[(KEY_MAX + 1) / (8 * sizeof(long)) + 1] = {};
    if (ioctl(fd, EVIOCGKEY(sizeof keys), keys) < 0) return std::nullopt;
    for (unsigned long word : keys)
      if (word) return true;
    return false;
  }

  bool grab(int fd, bool on) override { return ioctl(fd, EVIOCGRAB, on ? 1 : 0) == 0; }

  void closeDevice(int fd) override { ::close(fd); }

  bool canCreateRetyper() override { return access("/dev/uinput", W_OK) == 0; }

  int createRetyper() override {
    const int fd = ::open("/dev/uinput", O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_EVBIT, EV_SYN);
    ioctl(fd, UI_SET_EVBIT, EV_REL);
    for (int k = 1; k < KEY_MAX; ++k) ioctl(fd, UI_SET_KEYBIT, k);
    for (int r = 0; r <= REL_MAX; ++r) ioctl(fd, UI_SET_RELBIT, r);
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, kRetyperName, UINPUT_MAX_NAME_SIZE - 1);
    if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  void retype(int fd, const input_event* events, std::size_t count) override {
    [[maybe_unused]] auto n = ::write(fd, events, count * sizeof(input_event));
  }

  void destroyRetyper(int fd) override {
    ioctl(fd, UI_DEV_DESTROY);
    ::close(fd);
  }
};

}  // namespace

std::shared_ptr<DeviceLayer> systemLayer() {
  static const auto layer = std::make_shared<SystemLayer>();
  return layer;
}

}  // namespace platform::event_tap::devices
