#pragma once
// Target identities from a screen point or an application's focus, confirmed by reading
// every element twice and re-checking the hit; a bare identity (process and window only)
// whenever a check fails. AXWebAreaProbe tells whether a point lies in a web area and
// whether that web area has children.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCapture/ax_reading.hpp"
#include "RecordReplayCore/target_identity.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

using PidPredicate = std::function<bool(int32_t)>;

// The running application with that pid is the desktop application (in-app browser).
PidPredicate inAppBrowserPredicate(std::shared_ptr<platform::desktop::Workspace> workspace);
// The running application with that pid is an external web browser.
PidPredicate externalBrowserPredicate(std::shared_ptr<platform::desktop::Workspace> workspace);

class AXTargetResolver {
 public:
  AXTargetResolver(AXReaderRef reader, int32_t recorderPID, PidPredicate inAppBrowserPID = nullptr);

  std::optional<TargetIdentity> resolve(Point point, std::optional<int32_t> pidHint, std::optional<uint32_t> windowHint) const;
  TargetIdentity focused(int32_t pid, std::optional<uint32_t> windowHint) const;
  std::optional<std::string> webAreaURL(const AXElement& element, int32_t pid, const std::optional<AXElement>& window,
                                        std::optional<uint32_t> windowID) const;
  std::optional<Rect> windowFrame(std::optional<uint32_t> windowID) const;
  bool ownsPointer(Point point, const TargetIdentity& target) const;

  static const std::vector<std::string>& identityAttributes();
  static bool isControlRole(const std::string& role);
  static bool isGenericRole(const std::string& role);

  const AXReaderRef reader;
  const int32_t recorderPID;
  const PidPredicate inAppBrowserPID;

 private:
  using Read = std::pair<AXElement, AXAttributes>;
  std::optional<TargetIdentity> validated(const AXElement& element, const AXAttributes& attrs, int32_t pid,
                                          std::optional<uint32_t> windowHint) const;
  bool stillHits(const AXElement& hit, Point point, const std::optional<Read>& control) const;
};

class AXWebAreaProbe {
 public:
  struct Hit {
    bool childless = false;
    Rect frame;
    friend bool operator==(const Hit&, const Hit&) = default;
  };
  explicit AXWebAreaProbe(AXReaderRef reader) : reader(std::move(reader)) {}
  std::optional<Hit> webArea(Point point, std::optional<int32_t> pid) const;
  const AXReaderRef reader;
};

TargetIdentity bareIdentity(std::optional<int32_t> pid, std::optional<uint32_t> windowID);

}  // namespace rr
