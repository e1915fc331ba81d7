// recbridge-mcp: the recording MCP server an agent host starts over stdio.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "RRDesktopBridge/notification_client.hpp"
#include "RRDesktopClient/desktop_recording_client.hpp"
#include "RRMCPServer/mcp_server.hpp"
#include "RRMCPServer/stop_result.hpp"
#include "RecordReplayCore/recording_ui_strings.hpp"

extern char** environ;

namespace {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("recbridge-mcp takes no arguments\n", stderr);
    return 2;
  }
  std::optional<std::string> endpoint;
  if (const char* ipc = std::getenv("VEXA_WORK_CONTEXT_IPC")) endpoint = ipc;
  auto client = std::make_shared<rr::DesktopRecordingClient>(endpoint);
  const auto environment = processEnvironment();
  auto notifications = std::make_shared<rr::VexaWorkNotificationClient>(
      rr::VexaWorkNotificationClient::runnerPath(environment), nullptr,
      [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
  rr::mcp::RecordReplayMCPServer server(
      rr::RecordingUIStrings::consentPrompt(), client, false, notifications,
      "Reconnect the recording plugin to this Vexa Work instance, then check recording status before retrying an "
      "operation.",
      [](const rr::mcp::Json& payload) { return rr::mcp::RecordingStopResult::make(payload, processEnvironment(), 10); },
      false);
  server.run(STDIN_FILENO, STDOUT_FILENO);
  return 0;
}
