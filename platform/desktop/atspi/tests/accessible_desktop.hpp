#pragma once
// A desktop of a test's own for AT-SPI: a session bus, Xvfb, and a GTK program on both,
// with the process environment pointed at them. Used by the AT-SPI tests and benchmarks.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/testing/child_process.hpp"
#include "base/testing/session_bus.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/xvfb.hpp"
#include "platform/desktop/atspi/atspi_accessibility.hpp"

namespace platform::desktop::testing {

struct AccessibleDesktop {
  // First, so it goes last, after everything that may write in it.
  base::testing::TempDir runtime{"atspi-desktop-run-"};
  base::testing::SessionBus bus;
  base::testing::ChildProcess app;
  std::unique_ptr<base::testing::Xvfb> xvfb;
  std::shared_ptr<AtspiAccessibility> backend;

  // Starts everything and the GTK program `script` (which prints "ready" once it has the
  // input focus); waits until the program shows a window on the accessibility bus. The
  // reason it could not, or empty.
  std::string start(const std::string& script) {
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (!base::testing::on_path("Xvfb") || !base::testing::on_path("dbus-daemon")) return "Xvfb or dbus-daemon is not installed";
    if (std::system((python + " -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")' >/dev/null 2>&1").c_str()) != 0)
      return "python3-gi with GTK 3 is not installed";
    // The accessibility bus puts its socket in the runtime folder: one of our own keeps
    // runs side by side off each other's bus.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    if (!bus.start()) return "no session bus could be started";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    xvfb = std::make_unique<base::testing::Xvfb>("1024x768x24");
    if (!xvfb->start()) return "Xvfb did not start";
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "0", 1);
    setenv("GTK_A11Y", "atspi", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    app = base::testing::ChildProcess::spawn({python, script});
    if (app.readLine(15s) != "ready") return "the GTK window did not come up";
    backend = AtspiAccessibility::connect();
    if (!backend) return "no accessibility bus";
    // The toolkit joins the bus a moment after its window maps.
    for (int i = 0; i < 100 && !window(); ++i) std::this_thread::sleep_for(100ms);
    if (!window()) return "the GTK window never showed on the accessibility bus";
    return {};
  }

  // The program's first window on the bus.
  AXElementRef window() const {
    std::optional<AXValue> windows;
    if (backend->copyAttribute(backend->application(app.pid), "AXWindows", windows) != axerr::success) return {};
    auto* list = windows->get<AXArray>();
    if (!list || list->empty()) return {};
    auto* w = list->front().get<AXElementRef>();
    return w ? *w : AXElementRef();
  }

  // Sends a command line to the program and waits for its "done".
  bool command(const std::string& line) const {
    using namespace std::chrono_literals;
    return app.writeLine(line) && app.readLine(10s) == "done";
  }

  ~AccessibleDesktop() {
    backend.reset();
    app.stop();
    xvfb.reset();
    bus.stop();
  }
};

}  // namespace platform::desktop::testing
