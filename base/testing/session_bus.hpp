#pragma once
// Test support: a private D-Bus session bus. Services it activates (from the installed
// .service files) inherit the environment of the moment it starts, so set XDG_DATA_HOME
// and the like first. They leave when the bus goes. Header-only.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/testing/xvfb.hpp"

namespace base::testing {

class SessionBus {
 public:
  SessionBus() = default;
  ~SessionBus() { stop(); }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Starts dbus-daemon and waits for its address; false when it cannot be started.
  bool start() {
    pid_ = start_reporting(
        [](const std::string& fd) {
          return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=" + fd};
        },
        address_);
    if (address_.empty()) stop();
    return !address_.empty();
  }

  // Ends the bus and waits (up to two seconds) for the services it started to leave, so
  // none is still writing in the session's folders afterwards.
  void stop() {
    if (pid_ > 0) {
      const std::vector<pid_t> services = children(pid_);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      for (pid_t service : services)
        while (kill(service, 0) == 0 && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    address_.clear();
  }

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

  // A session of the process's own below `root`: data and runtime folders there, then
  // the bus, named in the environment. Call it before anything looks at the session
  // (GLib keeps the first bus and data folder it sees for the life of the process).
  bool startPrivateSession(const std::string& root) {
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    if (!start()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
  }

 private:
  static std::vector<pid_t> children(pid_t parent) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // "pid (name) state ppid ...": the name may hold spaces, so read after its ")".
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      std::string state;
      pid_t ppid = 0;
      if (rest >> state >> ppid && ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
  }

  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace base::testing
