// Peer of the agent-runner client's JavaScript tests, found through VEXA_BINARY_DIR:
//   rr-notify-tool send <target JSON> <text> [<system prompt>]   prints "ok" or the error
//   rr-notify-tool resolve <runner state path> <workspace path>  prints the target or the error
//   rr-notify-tool runner-path                                    prints the path from the environment
// Log lines go to standard error.
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "RRDesktopBridge/notification_client.hpp"
#include "base/environment.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string verb = argv[1];
  if (verb == "runner-path") {
    auto p = rr::VexaWorkNotificationClient::runnerPath(base::processEnvironment());
    std::cout << (p ? *p : std::string("(none)")) << "\n";
    return 0;
  }
  if (verb == "send" && argc >= 4) {
    auto target = rr::RecordingNotificationTarget::decode(argv[2]);
    if (!target) {
      std::cout << "bad target\n";
      return 2;
    }
    rr::VexaWorkNotificationClient client(target->runnerStatePath);
    std::optional<std::string> prompt;
    if (argc >= 5) prompt = argv[4];
    auto r = client.send(*target, argv[3], prompt);
    std::cout << (r ? std::string("ok") : r.error()) << "\n";
    return 0;
  }
  if (verb == "resolve" && argc >= 4) {
    rr::VexaWorkNotificationClient client{std::string(argv[2])};
    auto r = client.resolve(argv[3]);
    std::cout << (r ? r->encode() : r.error()) << "\n";
    return 0;
  }
  return 2;
}
