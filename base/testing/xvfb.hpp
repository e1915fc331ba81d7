#pragma once
// Test support: runs helper programs and starts a private X server (Xvfb) for tests
// that need a real display. Header-only so tests link nothing extra.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace base::testing {

// Runs a program found on PATH and waits for it; its exit status, or -1.
inline int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool on_path(const std::string& program) {
  return run({"sh", "-c", "command -v " + program + " >/dev/null"}) == 0;
}

// Starts a program found on PATH that reports one line (a display number, an address) on
// a descriptor it is told of: `argv` gets that descriptor's number. Returns the child's pid,
// or -1, and the line without its newline (empty when none came before the child closed it).
// The child is ended with the thread that started it, so a test program that dies leaves no
// server behind.
template <typename Argv>
pid_t start_reporting(Argv argv, std::string& line) {
  line.clear();
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::vector<std::string> args = argv(std::to_string(fds[1]));
  // Built before the fork: the child of a threaded process must not allocate.
  std::vector<char*> raw;
  for (const auto& a : args) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return pid;
}

// A server on a display number it picks itself, black root, kept alive when its last
// client leaves (-noreset), so availability checks cannot make it refuse connections.
// Servers started at the same moment can race for one number: a server that cannot be
// reached, or that exits right after starting, is replaced.
class Xvfb {
 public:
  // `extra` goes on the server's command line (e.g. "-extension", "RECORD").
  explicit Xvfb(std::string screen = "640x480x24", std::vector<std::string> extra = {})
      : screen_(std::move(screen)), extra_(std::move(extra)) {}
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (launch() && reachable() && alive()) return true;
      stop();
    }
    return false;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
    number_.clear();
  }

  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  bool launch() {
    std::string number;
    pid_ = start_reporting(
        [&](const std::string& fd) {
          std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen_, "-nolisten", "tcp", "-noreset", "-br"};
          args.insert(args.end(), extra_.begin(), extra_.end());
          return args;
        },
        number);
    if (pid_ < 0 || number.empty()) return false;
    number_ = number;
    display_ = ":" + number;
    return true;
  }

  // The server's local socket accepts a connection.
  bool reachable() const {
    const std::string path = "/tmp/.X11-unix/X" + number_;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    for (int i = 0; i < 100; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A server that lost the race for its number exits; the one answering was another's.
  bool alive() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  std::string screen_;
  std::vector<std::string> extra_;
  pid_t pid_ = -1;
  std::string display_;
  std::string number_;
};

}  // namespace base::testing
