#pragma once
// Test support: a private D-Bus session bus. Services it activates (from the installed
// .service files) inherit the environment of the moment it starts, so set XDG_DATA_HOME
// and the like first. They are gone when stop() returns. Header-only.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

  // Ends the bus and waits for the services it started, and theirs, to leave, so none is
  // still writing in the session's folders afterwards. Those still there after five
  // seconds are killed.
  void stop() {
    if (pid_ > 0) {
      const std::vector<pid_t> services = servicesOf(address_);
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      // A bus stopped right after it started may not handle the signal yet: it dies
      // without removing its socket, which is left in /tmp.
      if (WIFSIGNALED(status)) removeSocket(address_);
      if (!waitGone(services, std::chrono::seconds(5))) {
        for (pid_t service : services) kill(service, SIGKILL);
        waitGone(services, std::chrono::seconds(2));
      }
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
  // The socket of a "unix:path=..." address.
  static void removeSocket(const std::string& address) {
    const std::string key = "unix:path=";
    if (address.rfind(key, 0) != 0) return;
    const std::string path = address.substr(key.size(), address.find(',') - key.size());
    std::error_code ec;
    if (std::filesystem::is_socket(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
  }

  // The bus hands the services it starts to init, so they are found by the address the
  // bus puts in their environment (which their own children inherit).
  static std::vector<pid_t> servicesOf(const std::string& address) {
    const std::string mark = "DBUS_STARTER_ADDRESS=" + address + '\0';
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ", std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>()};
      if (text.find(mark) != std::string::npos) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
  }

  // Not a zombie: a zombie has let go of its files, and an init that reaps slowly keeps it.
  static bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // "pid (name) state ...": the name may hold spaces, so read after its ")".
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
  }

  static bool waitGone(const std::vector<pid_t>& pids, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (pid_t pid : pids)
      while (alive(pid)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    return true;
  }

  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace base::testing
