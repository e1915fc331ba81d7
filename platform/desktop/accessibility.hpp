#pragma once
// The accessibility interface as the recorder calls it: application and system-wide
// elements, attribute reads with the interface's error codes, the element at a point,
// actions, the per-element messaging timeout and the window number of an element.
// Every call answers with an error code (axerr) and fills its out-parameter on success.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop {

class AccessibilityBackend {
 public:
  virtual ~AccessibilityBackend() = default;

  virtual AXElementRef application(int32_t pid) = 0;
  virtual AXElementRef systemWide() = 0;
  virtual int pid(const AXElementRef& element, int32_t& out) = 0;

  virtual int copyAttribute(const AXElementRef& element, std::string_view name,
                            std::optional<AXValue>& out) = 0;
  // Several attributes in one call; an attribute that fails leaves an AXErrorValue in its
  // place and does not stop the copy.
  virtual int copyAttributes(const AXElementRef& element, const std::vector<std::string>& names,
                             std::optional<AXArray>& out) = 0;
  virtual int setAttribute(const AXElementRef& element, std::string_view name, const AXValue& value) = 0;
  virtual int elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) = 0;
  // The action names, as an array value (normally of strings).
  virtual int actionNames(const AXElementRef& element, std::optional<AXValue>& out) = 0;
  // Seconds; 0 restores the default. Bounds how long one request to the element may block.
  virtual int setMessagingTimeout(const AXElementRef& element, float seconds) = 0;

  // The undocumented window-number lookup; absent on some systems.
  virtual bool hasWindowNumberLookup() = 0;
  virtual int windowNumber(const AXElementRef& element, uint32_t& out) = 0;

  // Whether this process may use the interface (prompt: let the system ask the user).
  virtual bool isProcessTrusted(bool prompt) = 0;
};

}  // namespace platform::desktop
