#pragma once
// The accessibility element of exactly one window-server window of a process, found in
// the application's window list or, failing that, through its main or focused window,
// each candidate tested on several independent properties within half a second.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MacCapture/ax_reading.hpp"
#include "platform/desktop/window_server.hpp"

namespace rr {

namespace AXApplicationWindows {

struct Match {
  AXElement element;
  std::optional<std::string> attribute;  // absent: found in the window list
};

using WindowOwner = std::function<std::optional<int32_t>(uint32_t windowID)>;

std::optional<AXElement> exactWindow(int32_t pid, uint32_t windowID, const AXReading& reader, const WindowOwner& windowOwner);
std::optional<Match> resolveExactWindow(int32_t pid, uint32_t windowID, const AXReading& reader,
                                        const WindowOwner& windowOwner);
bool isCurrent(const Match& match, int32_t pid, uint32_t windowID, const AXReading& reader, const WindowOwner& windowOwner);
// The owner of a window as the window server lists it.
WindowOwner systemWindowOwner(std::shared_ptr<platform::desktop::WindowServer> windows);

}  // namespace AXApplicationWindows

}  // namespace rr
