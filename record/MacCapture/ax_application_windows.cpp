#include "MacCapture/ax_application_windows.hpp"

#include <vector>

namespace rr::AXApplicationWindows {

namespace {

constexpr std::size_t kMaxWindows = 128;
constexpr double kBudgetSeconds = 0.5;

// Role, subrole and parent of a candidate: a standard window whose parent is the application.
bool isStandardWindowOf(const AXElement& candidate, const AXElement& app, const AXReading& reader) {
  auto read = reader.read(candidate, {"AXRole", "AXSubrole", "AXParent"});
  if (!read) return false;
  auto parent = read->element("AXParent");
  return read->text("AXRole") == "AXWindow" && read->text("AXSubrole") == "AXStandardWindow" && parent && *parent == app;
}

}  // namespace

std::optional<Match> resolveExactWindow(int32_t pid, uint32_t windowID, const AXReading& reader,
                                        const WindowOwner& windowOwner) {
  if (pid <= 0 || windowID == 0) return std::nullopt;
  AXElement app = reader.application(pid);
  const double start = uptimeSeconds();
  auto spent = [&] { return uptimeSeconds() - start >= kBudgetSeconds; };
  auto list = reader.read(app, {"AXWindows"});
  std::vector<AXElement> windows = list ? list->elements("AXWindows").value_or(std::vector<AXElement>{}) : std::vector<AXElement>{};
  if (windows.size() > kMaxWindows) windows.resize(kMaxWindows);
  for (auto& w : windows) {
    if (spent()) return std::nullopt;
    if (reader.pid(w) == pid && reader.windowID(w) == windowID) return Match{w, std::nullopt};
  }
  AXElementSet seen(windows.begin(), windows.end());
  for (const char* attribute : {"AXMainWindow", "AXFocusedWindow"}) {
    if (spent()) return std::nullopt;
    auto candidate = reader.focused(attribute, pid);
    if (!candidate || seen.count(*candidate)) continue;
    seen.insert(*candidate);
    if (reader.windowID(*candidate) != windowID || !isStandardWindowOf(*candidate, app, reader) ||
        windowOwner(windowID) != pid)
      continue;
    if (reader.pid(*candidate) != pid || reader.windowID(*candidate) != windowID ||
        !isStandardWindowOf(*candidate, app, reader))
      continue;
    auto again = reader.focused(attribute, pid);
    if (!again || !(*again == *candidate)) continue;
    return Match{*candidate, std::string(attribute)};
  }
  return std::nullopt;
}

std::optional<AXElement> exactWindow(int32_t pid, uint32_t windowID, const AXReading& reader, const WindowOwner& windowOwner) {
  auto match = resolveExactWindow(pid, windowID, reader, windowOwner);
  if (!match) return std::nullopt;
  return match->element;
}

bool isCurrent(const Match& match, int32_t pid, uint32_t windowID, const AXReading& reader, const WindowOwner& windowOwner) {
  if (reader.pid(match.element) != pid || reader.windowID(match.element) != windowID) return false;
  if (!match.attribute) return true;
  if (windowOwner(windowID) != pid) return false;
  auto named = reader.focused(*match.attribute, pid);
  if (!named || !(*named == match.element)) return false;
  if (!isStandardWindowOf(match.element, reader.application(pid), reader)) return false;
  if (reader.pid(match.element) != pid || reader.windowID(match.element) != windowID) return false;
  auto again = reader.focused(*match.attribute, pid);
  return again && *again == match.element;
}

WindowOwner systemWindowOwner(std::shared_ptr<platform::desktop::WindowServer> windows) {
  return [windows](uint32_t windowID) -> std::optional<int32_t> {
    if (windowID == 0) return std::nullopt;
    auto list = windows->windowsIncluding(windowID);
    if (!list) return std::nullopt;
    for (auto& w : *list) {
      if (w.number != windowID) continue;
      if (!w.ownerPID || *w.ownerPID <= 0) return std::nullopt;
      return static_cast<int32_t>(*w.ownerPID);
    }
    return std::nullopt;
  };
}

}  // namespace rr::AXApplicationWindows
