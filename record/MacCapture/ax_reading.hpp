#pragma once
// The one reader of the accessibility interface and of the window list. AXElement is an
// element handle with platform equality; AXAttributes holds one read's values with typed
// accessors; AXReading is the small interface everything else is written against, and
// SystemAXReader its implementation over the desktop services. Nothing here fails loudly:
// a refused, timed-out or ill-typed answer is absent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "RecordReplayCore/event_vocabulary.hpp"
#include "RecordReplayCore/pointer_offset.hpp"
#include "RecordReplayCore/target_identity.hpp"
#include "platform/desktop/accessibility.hpp"
#include "platform/desktop/window_server.hpp"

namespace rr {

using AXValue = platform::desktop::AXValue;

struct AXElement {
  platform::desktop::AXElementRef raw;
  friend bool operator==(const AXElement& a, const AXElement& b) { return a.raw == b.raw; }
};

struct AXElementHash {
  std::size_t operator()(const AXElement& e) const noexcept { return e.raw.hash(); }
};
using AXElementSet = std::unordered_set<AXElement, AXElementHash>;

struct AXAttributes {
  std::map<std::string, AXValue, std::less<>> values;

  AXAttributes() = default;
  AXAttributes(const std::vector<std::string>& names, const std::vector<AXValue>& values);
  AXAttributes merging(const AXAttributes& other) const;

  std::optional<std::string> text(std::string_view name, bool trim = true) const;
  std::optional<std::string> label(std::string_view name) const;
  std::optional<bool> boolean(std::string_view name) const;
  std::optional<AXElement> element(std::string_view name) const;
  std::optional<std::vector<AXElement>> elements(std::string_view name) const;
  std::optional<int> error(std::string_view name) const;
  std::optional<std::string> url(std::string_view name) const;
  std::optional<TextRange> range(std::string_view name) const;
  std::optional<Rect> frame() const;
  bool isSecureTextField() const;
  bool isEditableText() const;
  bool hasSameIdentity(const AXAttributes& later) const;
};

namespace AXWebAreaPath {
const std::unordered_set<std::string>& containerRoles();
}

struct AXWindowOwner {
  int32_t pid = 0;
  uint32_t windowID = 0;
  friend bool operator==(const AXWindowOwner&, const AXWindowOwner&) = default;
};

// Seconds of the monotonic (uptime) clock, for the budgets of walks and climbs.
double uptimeSeconds();

class AXReading {
 public:
  virtual ~AXReading() = default;

  virtual AXElement application(int32_t pid) const = 0;
  virtual AXElement systemWide() const = 0;
  virtual std::optional<int32_t> pid(const AXElement& element) const = 0;
  virtual std::optional<AXAttributes> read(const AXElement& element, const std::vector<std::string>& attributes) const = 0;
  virtual std::optional<AXElement> hitTest(const AXElement& root, Point point) const = 0;
  virtual std::vector<std::string> actions(const AXElement&) const { return {}; }
  virtual std::optional<uint32_t> windowID(const AXElement&) const { return std::nullopt; }
  virtual std::optional<AXWindowOwner> windowOwner(Point) const { return std::nullopt; }
  virtual std::optional<AXWindowOwner> windowOwner(Point point, int32_t /*includingPID*/) const {
    return windowOwner(point);
  }
  virtual std::optional<Rect> windowBounds(uint32_t) const { return std::nullopt; }
  // The screen glow's panel under a point, whose number the window-owner lookups skip.
  virtual std::optional<uint32_t> glowWindow(Point) const { return std::nullopt; }

  // The element an application names in a focus attribute, when it belongs to it.
  std::optional<AXElement> focused(std::string_view attribute, int32_t pid) const;
  // The element under a point, preferring the given application.
  std::optional<AXElement> element(Point point, std::optional<int32_t> pid) const;
  // The address of the first web area found below a root, within the budgets.
  std::optional<std::string> webAreaURL(const AXElement& root, int maxDepth, int maxNodes) const;
};

using AXReaderRef = std::shared_ptr<const AXReading>;

class SystemAXReader final : public AXReading {
 public:
  using CopyAttribute = std::function<std::pair<int, std::optional<AXValue>>(const AXElement&, const std::string&)>;
  using CopyAttributes =
      std::function<std::pair<int, std::optional<std::vector<AXValue>>>(const AXElement&, const std::vector<std::string>&)>;

  CopyAttribute copyAttribute;
  CopyAttributes copyAttributes;

  // Without a window server (a desktop that has none) window owners and bounds are absent.
  SystemAXReader(std::shared_ptr<platform::desktop::AccessibilityBackend> ax,
                 std::shared_ptr<platform::desktop::WindowServer> windows);
  SystemAXReader(std::shared_ptr<platform::desktop::AccessibilityBackend> ax,
                 std::shared_ptr<platform::desktop::WindowServer> windows, CopyAttribute one, CopyAttributes many);

  AXElement application(int32_t pid) const override;
  AXElement systemWide() const override;
  std::optional<int32_t> pid(const AXElement& element) const override;
  std::optional<AXAttributes> read(const AXElement& element, const std::vector<std::string>& attributes) const override;
  std::optional<AXElement> hitTest(const AXElement& root, Point point) const override;
  std::vector<std::string> actions(const AXElement& element) const override;
  std::optional<uint32_t> windowID(const AXElement& element) const override;
  std::optional<AXWindowOwner> windowOwner(Point point) const override;
  std::optional<AXWindowOwner> windowOwner(Point point, int32_t includingPID) const override;
  std::optional<Rect> windowBounds(uint32_t windowID) const override;
  std::optional<uint32_t> glowWindow(Point point) const override;

  static constexpr float kMessagingTimeout = 0.2f;

 private:
  void setTimeout(const AXElement& element) const;
  std::shared_ptr<platform::desktop::AccessibilityBackend> ax_;
  std::shared_ptr<platform::desktop::WindowServer> windows_;
};

}  // namespace rr
