#include "RRMCPServer/stop_result.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch.hpp"

namespace rr::mcp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::string_view, 4> kIndexedEndReasons = {"tool_stopped", "recording_controls_stopped",
                                                                "max_duration", "recording_time_limit_reached"};
constexpr const char* kUnavailableMessage =
    "Recording has stopped; only the inline index is unavailable. Read the installed Quillmark references/distill.md "
    "and use rr-events index with this receipt's exact paths. Do not stop again or write a temporary parser.";

Json plain(const Json& payload) {
  return Json{{"content", Json::array({Json{{"type", "text"}, {"text", dumpJSON(payload)}}})}, {"isError", false}};
}

Json unavailable(const Json& payload, std::string_view code) {
  Json result = plain(payload);
  result["eventIndex"] = Json{{"status", "unavailable"}, {"code", std::string(code)}, {"message", kUnavailableMessage}};
  return result;
}

bool wantsIndex(const Json& p) {
  auto recording = p.find("recording");
  if (recording == p.end() || !recording->is_boolean() || recording->get<bool>()) return false;
  auto reason = p.find("endReason");
  if (reason == p.end() || !reason->is_string()) return false;
  const auto r = reason->get<std::string>();
  if (std::find(kIndexedEndReasons.begin(), kIndexedEndReasons.end(), r) == kIndexedEndReasons.end()) return false;
  if (auto delivered = p.find("alreadyDelivered"); delivered != p.end() && delivered->is_boolean())
    return !delivered->get<bool>();
  auto textIs = [&](const char* key, std::initializer_list<std::string_view> values) {
    auto it = p.find(key);
    if (it == p.end() || !it->is_string()) return false;
    const auto v = it->get<std::string>();
    return std::find(values.begin(), values.end(), v) != values.end();
  };
  return !(textIs("completionNotification", {"pending", "sent"}) || textIs("generationOwner", {"composer"}));
}

// What the script printed, if it is an acceptable MCP result.
std::optional<Json> acceptable(const std::string& output) {
  auto parsed = base::json::parse(output);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Json doc = std::move(parsed).value();
  auto isError = doc.find("isError");
  if (isError == doc.end() || !isError->is_boolean() || isError->get<bool>()) return std::nullopt;
  auto content = doc.find("content");
  if (content == doc.end() || !content->is_array() || content->empty()) return std::nullopt;
  std::string joined;
  bool first = true;
  for (const auto& item : *content) {
    if (!item.is_object()) return std::nullopt;
    for (const auto& [k, v] : item.items())
      if (!v.is_string()) return std::nullopt;
    auto type = item.find("type");
    auto text = item.find("text");
    if (type == item.end() || type->get<std::string>() != "text" || text == item.end()) return std::nullopt;
    if (!first) joined += '\n';
    joined += text->get<std::string>();
    first = false;
  }
  if (joined.size() > RecordingStopResult::kTextCap) return std::nullopt;
  return doc;
}

struct StopIndexOutput {
  std::mutex lock;
  std::string buffer;
  bool overflow = false;
};

}  // namespace

Json RecordingStopResult::make(const Json& payload, const std::map<std::string, std::string>& environment,
                               double timeout) {
  if (!wantsIndex(payload)) return plain(payload);
  auto root = environment.find("RR_PLUGIN_ROOT");
  if (root == environment.end() || root->second.empty() || root->second.front() != '/')
    return unavailable(payload, "INDEX_READER_UNAVAILABLE");
  const std::string script = root->second + "/bin/rr-events";
  if (::access(script.c_str(), R_OK) != 0) return unavailable(payload, "INDEX_READER_UNAVAILABLE");
  const std::string payloadText = dumpJSON(payload);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return unavailable(payload, "INDEX_READER_UNAVAILABLE");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : environment) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string sh = "/bin/sh", command = "stop-result", scriptArg = script, payloadArg = payloadText;
  char* argv[] = {sh.data(), scriptArg.data(), command.data(), payloadArg.data(), nullptr};
  // A group of its own, so a kill ends what the script started too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return unavailable(payload, "INDEX_READER_UNAVAILABLE");
  }

  auto output = std::make_shared<StopIndexOutput>();
  platform::Semaphore readDone;
  const int readFd = out[0];
  platform::Queue::global().async([output, readDone, readFd, pid] {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(readFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bool over = false;
      {
        std::lock_guard lock(output->lock);
        if (output->buffer.size() + static_cast<std::size_t>(n) <= kOutputCap)
          output->buffer.append(chunk, static_cast<std::size_t>(n));
        else
          over = output->overflow = true;
      }
      if (over) {
        ::kill(-pid, SIGKILL);
        break;
      }
    }
    ::close(readFd);
    readDone.signal();
  });

  // Wait for the exit, bounded by the timeout.
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  bool exited = false;
  while (!exited) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      exited = true;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!exited) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);  // reap; the reader finishes on its own
    return unavailable(payload, "INDEX_READER_TIMEOUT");
  }
  if (!readDone.wait(std::chrono::seconds(1))) return unavailable(payload, "INVALID_INDEX_RESULT");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return unavailable(payload, "INVALID_INDEX_RESULT");
  std::string text;
  {
    std::lock_guard lock(output->lock);
    if (output->overflow) return unavailable(payload, "INVALID_INDEX_RESULT");
    text = output->buffer;
  }
  if (auto result = acceptable(text)) return *result;
  return unavailable(payload, "INVALID_INDEX_RESULT");
}

}  // namespace rr::mcp
