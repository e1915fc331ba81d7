// The keyboard reader over a fake device layer: a folder of named pipes stands for
// /dev/input, so tests plug, type on, hang up and remove keyboards, and see what the
// reader opens, grabs and types again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/event_tap/devices.hpp"
#include "platform/event_tap/scripted_session.hpp"
#include "base/testing/temp_dir.hpp"

namespace et = platform::event_tap;
namespace dev = platform::event_tap::devices;
using namespace std::chrono_literals;

namespace {

class FakeInput final : public dev::DeviceLayer {
 public:
  ~FakeInput() override {
    for (auto& [name, node] : nodes_)
      if (node.writer >= 0) ::close(node.writer);
  }

  // A node the test types on; `held` keys were pressed before anyone opened it.
  void plug(const std::string& node, bool keyboard = true, std::set<std::uint16_t> held = {}) {
    {
      std::lock_guard lock(m_);
      nodes_[node] = Node{{keyboard, keyboard ? "test keyboard" : "test mouse", BUS_USB}, -1, std::move(held)};
    }
    const std::string path = folder_ + "/" + node;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::lock_guard lock(m_);
    nodes_[node].writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  void type(const std::string& node, std::uint16_t code, int value) { report(node, {{EV_KEY, code, value}}); }
  // One report of the device: its events, then the end of the report.
  void report(const std::string& node, const std::vector<std::array<int, 3>>& events) {
    std::vector<input_event> out;
    for (const auto& [type, code, value] : events) {
      input_event e = {};
      e.type = static_cast<std::uint16_t>(type);
      e.code = static_cast<std::uint16_t>(code);
      e.value = value;
      out.push_back(e);
    }
    out.push_back(input_event{});  // EV_SYN, SYN_REPORT
    std::lock_guard lock(m_);
    Node& n = nodes_[node];
    for (const auto& e : out) {
      if (e.type == EV_KEY && e.value == 1) n.held.insert(e.code);
      if (e.type == EV_KEY && e.value == 0) n.held.erase(e.code);
    }
    const auto size = static_cast<ssize_t>(out.size() * sizeof(input_event));
    ASSERT_EQ(::write(n.writer, out.data(), out.size() * sizeof(input_event)), size);
  }
  // As a device vanishes: every reader is hung up and the node goes.
  void unplug(const std::string& node) {
    std::lock_guard lock(m_);
    ::close(nodes_[node].writer);
    nodes_[node].writer = -1;
    ::unlink((folder_ + "/" + node).c_str());
  }

  std::vector<std::pair<std::uint16_t, int>> retyped() {
    std::lock_guard lock(m_);
    return retyped_;
  }
  // Every report written on our keyboard, as (type, code, value) triples.
  std::vector<std::vector<std::array<int, 3>>> reports() {
    std::lock_guard lock(m_);
    return reports_;
  }
  bool grabbed(const std::string& node) {
    std::lock_guard lock(m_);
    return grabs_.count(node) != 0;
  }
  int everGrabbed(const std::string& node) {
    std::lock_guard lock(m_);
    return grabCount_[node];
  }
  int closes(const std::string& node) {
    std::lock_guard lock(m_);
    return closes_[node];
  }
  int openNow() {
    std::lock_guard lock(m_);
    return static_cast<int>(fds_.size());
  }
  std::string retyperNode() {
    std::lock_guard lock(m_);
    return retyperNode_;
  }
  bool retyperLive() {
    std::lock_guard lock(m_);
    return retyperFd_ >= 0;
  }

  std::string inputFolder() const override { return folder_; }
  // A node that cannot be opened until it is unlocked, as one whose permissions are wrong.
  void setLocked(const std::string& node, bool locked) {
    std::lock_guard lock(m_);
    if (locked)
      locked_.insert(node);
    else
      locked_.erase(node);
  }
  int openDevice(const std::string& path) override {
    {
      std::lock_guard lock(m_);
      if (locked_.count(std::filesystem::path(path).filename().string())) return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      std::lock_guard lock(m_);
      fds_[fd] = std::filesystem::path(path).filename().string();
    }
    return fd;
  }
  std::optional<dev::DeviceIdentity> identify(int fd) override {
    std::lock_guard lock(m_);
    auto it = fds_.find(fd);
    if (it == fds_.end() || !nodes_.count(it->second)) return std::nullopt;
    return nodes_[it->second].identity;
  }
  std::optional<bool> anyKeyHeld(int fd) override {
    std::lock_guard lock(m_);
    auto it = fds_.find(fd);
    if (it == fds_.end() || !nodes_.count(it->second)) return std::nullopt;
    return !nodes_[it->second].held.empty();
  }
  bool grab(int fd, bool on) override {
    std::lock_guard lock(m_);
    const std::string& node = fds_[fd];
    if (!on) return grabs_.erase(node) > 0;
    if (grabs_.count(node)) return false;  // busy, as the kernel answers
    grabs_.insert(node);
    grabbedFd_[node] = fd;
    ++grabCount_[node];
    return true;
  }
  void closeDevice(int fd) override {
    std::lock_guard lock(m_);
    const std::string node = fds_[fd];
    ++closes_[node];
    if (grabbedFd_[node] == fd) grabs_.erase(node);  // a grab ends with its descriptor
    fds_.erase(fd);
    ::close(fd);
  }
  bool canCreateRetyper() override { return true; }
  // Like uinput: a new node appears in the folder, and what is typed on it can be read there.
  int createRetyper() override {
    std::string node;
    {
      std::lock_guard lock(m_);
      node = "event" + std::to_string(100 + retypers_++);
      nodes_[node] = Node{{true, dev::kRetyperName, BUS_VIRTUAL}, -1};
    }
    const std::string path = folder_ + "/" + node;
    if (::mkfifo(path.c_str(), 0600) != 0) return -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::lock_guard lock(m_);
    retyperNode_ = node;
    retyperFd_ = fd;
    return fd;
  }
  void retype(int fd, const input_event* events, std::size_t count) override {
    {
      std::lock_guard lock(m_);
      auto& report = reports_.emplace_back();
      for (std::size_t i = 0; i < count; ++i) {
        if (events[i].type == EV_KEY) retyped_.emplace_back(events[i].code, events[i].value);
        report.push_back({events[i].type, events[i].code, events[i].value});
      }
    }
    [[maybe_unused]] auto n = ::write(fd, events, count * sizeof(input_event));
  }
  void destroyRetyper(int fd) override {
    std::lock_guard lock(m_);
    ::close(fd);
    ::unlink((folder_ + "/" + retyperNode_).c_str());
    retyperFd_ = -1;
  }

 private:
  struct Node {
    dev::DeviceIdentity identity;
    int writer = -1;
    std::set<std::uint16_t> held;  // as the kernel keeps a device's key state
  };
  base::testing::TempDir dir_{"vexa-fake-input-"};
  std::string folder_ = dir_.string();
  std::mutex m_;
  std::map<std::string, Node> nodes_;
  std::map<int, std::string> fds_;
  std::set<std::string> grabs_, locked_;
  std::map<std::string, int> grabCount_, closes_, grabbedFd_;
  std::vector<std::pair<std::uint16_t, int>> retyped_;
  std::vector<std::vector<std::array<int, 3>>> reports_;
  int retypers_ = 0;
  std::string retyperNode_;
  int retyperFd_ = -1;
};

// The bound is for a reader that never gets there; a busy machine may take seconds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

using Keys = std::vector<std::pair<std::uint16_t, int>>;

class PlatformEventTapDeviceReader : public ::testing::Test {
 protected:
  void SetUp() override {
    et::scripted::reset();
    fake = std::make_shared<FakeInput>();
    dev::setDeviceLayer(fake);
  }
  void TearDown() override {
    for (int i = 0; i < 8 && dev::running(); ++i) dev::release();
    dev::setDeviceLayer(nullptr);
  }
  std::shared_ptr<FakeInput> fake;
};

}  // namespace

TEST_F(PlatformEventTapDeviceReader, NeverReadsItsOwnKeyboard) {
  fake->plug("event0");
  ASSERT_TRUE(dev::acquire());
  EXPECT_TRUE(et::isProcessTrusted());
  ASSERT_FALSE(fake->retyperNode().empty());
  fake->type("event0", KEY_B, 1);
  fake->type("event0", KEY_B, 0);
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 2; }));
  std::this_thread::sleep_for(150ms);  // time for an echo to come back, were it read
  EXPECT_EQ(fake->retyped(), (Keys{{KEY_B, 1}, {KEY_B, 0}}));
  EXPECT_EQ(fake->everGrabbed(fake->retyperNode()), 0);
  EXPECT_TRUE(fake->grabbed("event0"));
}

TEST_F(PlatformEventTapDeviceReader, AnUnpluggedKeyboardIsLetGoWithoutSpinning) {
  fake->plug("event0");
  fake->plug("event1");
  ASSERT_TRUE(dev::acquire());
  fake->type("event1", KEY_C, 1);  // held while it goes
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 1; }));
  const int closed = fake->closes("event1");
  fake->unplug("event1");
  ASSERT_TRUE(eventually([&] { return fake->closes("event1") > closed; })) << "the hung-up keyboard was never closed";
  const double before = cpuSeconds();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(cpuSeconds() - before, 0.05) << "the reader spins after a keyboard went";
  // The key it held is let go on our keyboard; the other keyboard still types.
  fake->type("event0", KEY_D, 1);
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 3; }));
  EXPECT_EQ(fake->retyped(), (Keys{{KEY_C, 1}, {KEY_C, 0}, {KEY_D, 1}}));
}

TEST_F(PlatformEventTapDeviceReader, KeyboardsPluggedInLaterAreTaken) {
  fake->plug("event0");
  ASSERT_TRUE(dev::acquire());
  fake->plug("event5");
  fake->plug("event6", false);  // not a keyboard
  ASSERT_TRUE(eventually([&] { return fake->grabbed("event5"); })) << "a keyboard plugged in later was not taken";
  fake->type("event5", KEY_E, 1);
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 1; }));
  EXPECT_EQ(fake->retyped(), (Keys{{KEY_E, 1}}));
  // Unplugged and plugged again under the same name: taken again.
  fake->type("event5", KEY_E, 0);
  fake->unplug("event5");
  ASSERT_TRUE(eventually([&] { return !fake->grabbed("event5") && fake->closes("event5") > 0; }));
  fake->plug("event5");
  ASSERT_TRUE(eventually([&] { return fake->everGrabbed("event5") == 2; }));
  fake->type("event5", KEY_F, 1);
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 3; }));
  EXPECT_EQ(fake->retyped(), (Keys{{KEY_E, 1}, {KEY_E, 0}, {KEY_F, 1}}));
  EXPECT_EQ(fake->everGrabbed("event6"), 0);
}

TEST_F(PlatformEventTapDeviceReader, KeysHeldAtTheGrabAreWaitedFor) {
  fake->plug("event0", true, {KEY_LEFTCTRL});  // held since before the first binding
  ASSERT_TRUE(dev::acquire());
  // Until it is up the keyboard is not grabbed: the display server reads it itself, so
  // the release comes from the device that pressed it.
  fake->type("event0", KEY_A, 1);
  fake->type("event0", KEY_A, 0);
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(fake->grabbed("event0"));
  fake->type("event0", KEY_LEFTCTRL, 0);
  ASSERT_TRUE(eventually([&] { return fake->grabbed("event0"); })) << "the keyboard was not taken once its keys were up";
  fake->type("event0", KEY_B, 1);
  fake->type("event0", KEY_B, 0);
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 2; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fake->retyped(), (Keys{{KEY_B, 1}, {KEY_B, 0}}));
}

TEST_F(PlatformEventTapDeviceReader, PointerMotionOfAKeyboardIsPassedOnReportByReport) {
  fake->plug("event0");  // a keyboard with a pointing stick or touch pad of its own
  ASSERT_TRUE(dev::acquire());
  fake->report("event0", {{EV_REL, REL_X, 5}, {EV_REL, REL_Y, -3}});
  fake->report("event0", {{EV_KEY, BTN_LEFT, 1}});
  fake->report("event0", {{EV_MSC, MSC_SCAN, 4}, {EV_REL, REL_WHEEL, -1}});
  ASSERT_TRUE(eventually([&] { return fake->reports().size() >= 3; }));
  using Report = std::vector<std::array<int, 3>>;
  EXPECT_EQ(fake->reports(), (std::vector<Report>{
                                 {{EV_REL, REL_X, 5}, {EV_REL, REL_Y, -3}, {EV_SYN, SYN_REPORT, 0}},
                                 {{EV_KEY, BTN_LEFT, 1}, {EV_SYN, SYN_REPORT, 0}},
                                 {{EV_REL, REL_WHEEL, -1}, {EV_SYN, SYN_REPORT, 0}},
                             }));
}

TEST_F(PlatformEventTapDeviceReader, WithNoKeyboardAtFirstTheReaderWaitsForOne) {
  fake->plug("event2", false);  // a mouse alone
  fake->plug("event4");
  fake->setLocked("event4", true);  // a keyboard not readable yet
  ASSERT_TRUE(dev::acquire()) << "the reader must run and wait for a keyboard";
  EXPECT_FALSE(et::isProcessTrusted());
  // One plugged in later is taken as it appears.
  fake->plug("event3");
  ASSERT_TRUE(eventually([&] { return fake->grabbed("event3"); })) << "a keyboard appearing later was not taken";
  EXPECT_TRUE(et::isProcessTrusted());
  fake->type("event3", KEY_G, 1);
  ASSERT_TRUE(eventually([&] { return fake->retyped().size() >= 1; }));
  EXPECT_EQ(fake->retyped(), (Keys{{KEY_G, 1}}));
  // One that became readable is taken when asked to look again.
  fake->setLocked("event4", false);
  EXPECT_TRUE(dev::retry());
  ASSERT_TRUE(eventually([&] { return fake->grabbed("event4"); }));
  EXPECT_EQ(fake->everGrabbed("event2"), 0);
}

TEST_F(PlatformEventTapDeviceReader, TheLastUserLetsTheKeyboardsGo) {
  fake->plug("event0");
  fake->plug("event1");
  ASSERT_TRUE(dev::acquire());
  ASSERT_TRUE(dev::acquire());
  EXPECT_TRUE(dev::release());  // one user is left
  EXPECT_TRUE(fake->grabbed("event0") && fake->grabbed("event1"));
  EXPECT_FALSE(dev::release());
  EXPECT_FALSE(dev::running());
  EXPECT_FALSE(fake->grabbed("event0") || fake->grabbed("event1"));
  EXPECT_FALSE(fake->retyperLive());
  EXPECT_EQ(fake->openNow(), 0);
  EXPECT_FALSE(et::isProcessTrusted());
  // A later user takes them again.
  {
    dev::Use use;
    EXPECT_TRUE(dev::running());
    EXPECT_TRUE(fake->grabbed("event0"));
  }
  EXPECT_FALSE(dev::running());
  EXPECT_FALSE(fake->grabbed("event0"));
}

TEST(PlatformEventTapDevices, KeyReportsBecomeSessionEvents) {
  dev::Translator t;
  auto shift = t.translate(KEY_LEFTSHIFT, 1);
  ASSERT_TRUE(shift);
  EXPECT_EQ(shift->type, et::EventType::flagsChanged);
  EXPECT_EQ(shift->keycode, 0x38);
  EXPECT_EQ(shift->flags, et::flag::shift);
  EXPECT_FALSE(t.translate(KEY_LEFTSHIFT, 2));  // a held modifier does not repeat
  auto a = t.translate(KEY_A, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, et::EventType::keyDown);
  EXPECT_EQ(a->keycode, 0x00);
  EXPECT_EQ(a->flags, et::flag::shift);
  EXPECT_EQ(t.translate(KEY_A, 2)->autorepeat, 1);
  EXPECT_EQ(t.translate(KEY_A, 0)->type, et::EventType::keyUp);
  t.translate(KEY_RIGHTSHIFT, 1);
  EXPECT_EQ(t.translate(KEY_LEFTSHIFT, 0)->flags, et::flag::shift);  // the right one still holds it
  EXPECT_EQ(t.translate(KEY_RIGHTSHIFT, 0)->flags, 0u);
  auto alt = t.translate(KEY_RIGHTALT, 1);
  EXPECT_EQ(alt->keycode, 0x3D);
  EXPECT_EQ(alt->flags, et::flag::alternate);
  EXPECT_FALSE(t.translate(KEY_MAX - 1, 1));  // no session code: not posted
}

TEST(PlatformEventTapDevices, RealKeyboardsWhereReachable) {
  std::string why;
  if (!dev::available(&why)) GTEST_SKIP() << "no input devices here: " << why;
  et::scripted::reset();
  ASSERT_TRUE(dev::acquire());
  EXPECT_TRUE(et::isProcessTrusted());
  EXPECT_FALSE(dev::release());
  EXPECT_FALSE(et::isProcessTrusted());
}
