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
#include "base/environment.hpp"

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("recbridge-mcp takes no arguments\n", stderr);
    return 2;
  }
  std::optional<std::string> endpoint;
  if (const char* ipc = std::getenv("VEXA_WORK_CONTEXT_IPC")) endpoint = ipc;
  auto client = std::make_shared<rr::DesktopRecordingClient>(endpoint);
  const auto environment = base::processEnvironment();
  auto notifications = std::make_shared<rr::VexaWorkNotificationClient>(
      rr::VexaWorkNotificationClient::runnerPath(environment), nullptr,
      [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
  rr::mcp::RecordReplayMCPServer server(
      rr::RecordingUIStrings::consentPrompt(), client, false, notifications,
      "Reconnect the recording plugin to this Vexa Work instance, then check recording status before retrying an "
      "operation.",
      [](const rr::mcp::Json& payload) { return rr::mcp::RecordingStopResult::make(payload, base::processEnvironment(), 10); },
      false);
  server.run(STDIN_FILENO, STDOUT_FILENO);
  return 0;
}
