// recbridge-helper: hosts the desktop recording host for a parent process over JSON
// lines on standard input and output, or answers one accessibility question and exits.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "MacCapture/recording_overlay_panel.hpp"
#include "MacCapture/recording_permissions.hpp"
#include "RRDesktopBridge/desktop_recording_host.hpp"
#include "RRDesktopBridge/headless_environment.hpp"
#include "RRDesktopBridge/linux_environment.hpp"
#include "helper_protocol.hpp"
#include "platform/desktop/app_identity.hpp"
#include "platform/dispatch.hpp"
#include "platform/signal_source.hpp"

namespace {

using namespace rr;

constexpr int kUsage = 64;
constexpr int kSoftware = 74;

// An application is named by its desktop entry (its bundle), and is one only while the
// program that entry starts can be found: a bare program file has no identity to be
// granted by, and an entry whose program is gone starts nothing.
bool namesApplication(const char* path) {
  const auto entry = platform::desktop::readDesktopEntry(path);
  return entry && platform::desktop::programFound(*entry);
}

class Helper {
 public:
  Helper() : host_(LinuxEnvironment::chosenTrust(), false, LinuxEnvironment::chosen()) {}

  void run() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    term_ = std::make_unique<platform::SignalSource>(SIGTERM, platform::Queue::main(), [this] { shutdown(); });
    int_ = std::make_unique<platform::SignalSource>(SIGINT, platform::Queue::main(), [this] { shutdown(); });
    writeLine(helper::readyLine(static_cast<int>(::getpid())));
    std::thread([this] { readLoop(); }).detach();
    for (;;) platform::mainloop::runUntil([] { return false; }, std::chrono::hours(24));
  }

 private:
  void readLoop() {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return scheduleShutdown();
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        auto request = line.size() > helper::kMaxInputLine ? std::nullopt : helper::decodeRequest(line);
        if (!request) return scheduleShutdown();
        platform::Semaphore handled;
        platform::Queue::main().async([this, r = std::move(*request), handled] {
          handle(r);
          handled.signal();
        });
        handled.wait();
      }
      if (buffer.size() > helper::kMaxInputLine) return scheduleShutdown();
    }
  }

  void scheduleShutdown() {
    platform::Queue::main().async([this] { shutdown(); });
  }

  void handle(const helper::HelperRequest& request) {
    if (shuttingDown_) return;
    if (request.appearance) {
      RecordingOverlayPanel::shared().setAppearance(
          *request.appearance == helper::Appearance::dark ? RecordingAppearance::dark : RecordingAppearance::light);
    }
    RRRecordReply reply = request.recording.command == "appearance" ? RRRecordReply(true) : host_.handle(request.recording);
    writeLine(helper::responseLine(request.requestID, reply));
    if (request.recording.command == "shutdown") shutdown();
  }

  void writeLine(const std::optional<std::string>& encoded) {
    bool ok = encoded && encoded->size() < helper::kMaxOutputLine;
    if (ok) {
      const std::string line = *encoded + "\n";
      std::lock_guard lock(outputLock_);
      ok = ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    if (ok) return;
    if (shuttingDown_) return;
    shuttingDown_ = true;
    if (!host_.handle(DesktopRecordingRequest{"shutdown", {}, {}, {}, {}, {}, {}}).ok)
      std::fputs("RR helper shutdown incomplete\n", stderr);
    std::_Exit(kSoftware);
  }

  void shutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    const bool ok = host_.handle(DesktopRecordingRequest{"shutdown", {}, {}, {}, {}, {}, {}}).ok;
    if (ok) std::_Exit(0);
    std::fputs("RR helper shutdown incomplete\n", stderr);
    std::fflush(stderr);
    std::_Exit(kSoftware);
  }

  DesktopRecordingHost host_;
  bool shuttingDown_ = false;
  std::mutex outputLock_;
  std::unique_ptr<platform::SignalSource> term_, int_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--accessibility-trust") {
    if (argc != 2) return kUsage;
    std::puts(LinuxEnvironment::chosenTrust()() ? "granted" : "denied");
    return 0;
  }
  if (first == "--accessibility-grant") {
    if (argc != 3 || argv[2][0] != '/') return kUsage;
    // No privacy database grants applications one by one here: the session's
    // accessibility bus lets every application read the others, or none. That answer
    // is for applications only: a path naming none has no grant to tell.
    const auto granted = LinuxEnvironment::accessibilityGranted();
    const auto status = !namesApplication(argv[2]) || !granted ? RecordingAuthorization::Status::unknown
                        : *granted ? RecordingAuthorization::Status::granted
                                   : RecordingAuthorization::Status::denied;
    std::printf("%s\n", std::string(RecordingAuthorization::rawValue(status)).c_str());
    return 0;
  }
  Helper helper;
  helper.run();
}
