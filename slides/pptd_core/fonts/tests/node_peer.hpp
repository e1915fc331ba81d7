#pragma once
// A Node script run beside a test as its loopback peer: started with its folder as the
// one argument, it prints one JSON line (its ports and files) and serves until its
// standard input closes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <nlohmann/json.hpp>

extern char** environ;

namespace pptd::testing {

struct NodePeer {
  pid_t pid = -1;
  int stdin_fd = -1;
};

// Starts `node script dir` and returns its first line parsed; not an object when the
// peer could not start or said nothing.
inline nlohmann::json start_node_peer(NodePeer& peer, const std::string& script, const std::string& dir) {
  // Close-on-exec, so no other program this test starts (another peer, the test program
  // started anew) holds the peer's input open after the test closes it.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), const_cast<char*>(dir.c_str()),
                  nullptr};
  const int rc = posix_spawnp(&peer.pid, "node", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) return {};
  peer.stdin_fd = in[1];
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  return nlohmann::json::parse(line, nullptr, false);
}

// Closes the peer's input, gives it a second to finish, then ends it.
inline void stop_node_peer(NodePeer& peer) {
  if (peer.stdin_fd >= 0) ::close(peer.stdin_fd);
  if (peer.pid > 0) {
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(peer.pid, &status, WNOHANG) == 0; ++i) ::usleep(20'000);
    if (::waitpid(peer.pid, &status, WNOHANG) == 0) {
      ::kill(peer.pid, SIGTERM);
      ::waitpid(peer.pid, &status, 0);
    }
  }
}

}  // namespace pptd::testing
