#pragma once
// Test support: a helper program run beside a test with pipes to its standard input and
// output, and line reads from it with a time limit. Header-only so tests link nothing
// extra.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace base::testing {

struct ChildProcess {
  pid_t pid = -1;
  int in = -1;   // the child's standard input
  int out = -1;  // its standard output, non-blocking

  // Starts a program found on PATH, with this process's environment; its standard error
  // goes to /dev/null. pid stays -1 when it could not start.
  static ChildProcess spawn(const std::vector<std::string>& argv) {
    int out[2], in[2];
    if (pipe(out) != 0) return {};
    if (pipe(in) != 0) {
      close(out[0]);
      close(out[1]);
      return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ChildProcess c;
    if (posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    c.out = out[0];
    c.in = in[1];
    fcntl(c.out, F_SETFL, O_NONBLOCK);
    return c;
  }

  // One line of the child's output without its newline; what came so far when the limit
  // passes first.
  std::string readLine(std::chrono::milliseconds limit) const {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      char c;
      if (read(out, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return line;
  }

  bool writeLine(const std::string& text) const {
    const std::string line = text + "\n";
    return write(in, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    *this = {};
  }
};

}  // namespace base::testing
