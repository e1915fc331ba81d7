// VexaWorkShare: the share extension as a program. Builds the request from its
// command line, hands it to the controller and pumps the main queue until the
// request is completed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "share-extension/command_line.hpp"
#include "platform/dispatch.hpp"
#include "platform/overlay/ui.hpp"
#include "share-extension/share_sheet.hpp"
#include "share-extension/share_view_controller.hpp"

namespace {

// The extension's bundle: the ".appex" three levels above the program when it sits
// in <bundle>/Contents/MacOS, else the program's folder.
std::filesystem::path ownBundle() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path dir = exe.parent_path();
  if (dir.filename() == "MacOS" && dir.parent_path().filename() == "Contents") return dir.parent_path().parent_path();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  auto cl = share::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!cl) {
    std::fprintf(stderr, "VexaWorkShare: %s\n%s", cl.error().c_str(), share::kUsage);
    return 2;
  }
  if (cl->help) {
    std::fputs(share::kUsage, stdout);
    return 0;
  }
  share::ShareEnvironment env;
  env.workspace = std::make_shared<share::DesktopWorkspace>();
  env.log = share::standardErrorLog();
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') env.runtimeDirectory = runtime;
  std::error_code ec;
  env.temporaryDirectory = std::filesystem::temp_directory_path(ec);
  if (ec) env.temporaryDirectory = "/tmp";
  env.mainBundle = cl->bundle ? *cl->bundle : ownBundle();
  env.loadWatchdogTimeoutSeconds = cl->loadWatchdogTimeoutSeconds;
  env.hostOpenTimeoutSeconds = cl->hostOpenTimeoutSeconds;
  std::optional<share::ShareOutcome> outcome;
  env.onOutcome = [&outcome](const share::ShareOutcome& o) { outcome = o; };  // on the main queue

  auto controller = std::make_shared<share::VexaWorkShareViewController>(env);
  // The sheet shows while the request runs, on a display when there is one.
  std::shared_ptr<platform::overlay::Window> sheet;
  if (!platform::overlay::Ui::shared().isHeadless()) sheet = share::showShareSheet(controller->loadView());
  auto context = std::make_shared<share::ExtensionContext>(std::move(cl->inputItems));
  platform::Queue::main().async([controller, context] { controller->beginRequest(context); });
  const auto limit = std::chrono::duration<double>(env.loadWatchdogTimeoutSeconds + env.hostOpenTimeoutSeconds + 30);
  const bool completed = platform::mainloop::runUntil(
      [&] { return context->completions() > 0; }, std::chrono::duration_cast<platform::Duration>(limit));
  // A copy still under way (the watchdog finished without it) must not leave half a file.
  controller->stopStaging();
  const int status = completed ? share::tellOutcome(outcome, stderr) : 1;
  std::fflush(stderr);
  // Loads or an application still running must not keep the process.
  _exit(status);
}
