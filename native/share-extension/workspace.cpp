#include "share-extension/workspace.hpp"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace share {

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds settle) {
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child keeps none of our standard streams: the log is ours alone, and a
  // handler that stays open must not hold the pipes of whoever started us.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = program.find('/') == std::string::npos
                     ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  if (rc != 0) {
    result.startError = std::strerror(rc);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + settle;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return result;
    }
    if (done < 0 && errno != EINTR) {
      result.startError = std::strerror(errno);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.stillRunning = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool DesktopWorkspace::openURL(const std::string& url) {
  return runProgram("xdg-open", {url}, kSettle).succeeded();
}

void DesktopWorkspace::openURLs(const std::vector<std::string>& urls, const std::filesystem::path& application,
                                std::function<void(std::optional<std::string> error)> completion) {
  const std::filesystem::path executable = application / "Contents" / "MacOS" / application.stem();
  const std::string appName = application.filename().string();
  std::thread([urls, executable, appName, completion = std::move(completion)] {
    RunResult r = runProgram(executable.string(), urls, kSettle);
    if (r.startError) {
      completion("The application “" + appName + "” could not be launched: " + *r.startError);
    } else if (!r.succeeded()) {
      completion("The application “" + appName + "” could not open the link (exit status " +
                 std::to_string(r.exitStatus) + ").");
    } else {
      completion(std::nullopt);
    }
  }).detach();
}

LogSink standardErrorLog() {
  return [](const std::string& line) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace share
