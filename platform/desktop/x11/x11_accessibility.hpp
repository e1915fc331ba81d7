#pragma once
// The accessibility interface of a live X session. The X server knows applications (by
// the _NET_WM_PID of their top-level windows) and windows (number, frame, title, focus,
// stacking); an element tree reader (the accessibility bus), when one is given, answers
// for the elements inside the windows of the applications it knows. Together they give
// every element the window number the server uses, which the bus alone has not:
// an element's window is matched to the owner's top-level window by its frame, then by
// its title.
//
// Applications the tree reader does not know stay readable at window level (role, title,
// frame, focus), and a hit test in their windows answers the application element, so
// callers treat the point as an element they cannot see into.

#include <functional>
#include <memory>

#include "platform/desktop/accessibility.hpp"

namespace platform::desktop::x11 {

class X11Accessibility final : public AccessibilityBackend {
 public:
  // The tree reader of the moment: absent until a bus answers, so one that connects late
  // joins a capture already running.
  using TreeSource = std::function<std::shared_ptr<AccessibilityBackend>()>;

  explicit X11Accessibility(std::shared_ptr<AccessibilityBackend> tree = nullptr);
  explicit X11Accessibility(TreeSource source);

  AXElementRef application(int32_t pid) override;
  AXElementRef systemWide() override;
  int pid(const AXElementRef& element, int32_t& out) override;
  int copyAttribute(const AXElementRef& element, std::string_view name, std::optional<AXValue>& out) override;
  int copyAttributes(const AXElementRef& element, const std::vector<std::string>& names,
                     std::optional<AXArray>& out) override;
  int setAttribute(const AXElementRef& element, std::string_view name, const AXValue& value) override;
  int elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) override;
  int actionNames(const AXElementRef& element, std::optional<AXValue>& out) override;
  int setMessagingTimeout(const AXElementRef& element, float seconds) override;
  bool hasWindowNumberLookup() override { return true; }
  int windowNumber(const AXElementRef& element, uint32_t& out) override;
  bool isProcessTrusted(bool) override { return true; }

  bool hasTree() const { return currentTree() != nullptr; }

  // How this session asks its applications to expose their trees (the accessibility bus's
  // status switches; `screenReader` for the stronger one). Setting "AXManualAccessibility"
  // or "AXEnhancedUserInterface" to true on an application element asks through it;
  // without one, those writes are unsupported.
  using TreeRequest = std::function<bool(bool screenReader)>;
  void setTreeRequest(TreeRequest request) { treeRequest_ = std::move(request); }

 private:
  std::shared_ptr<AccessibilityBackend> currentTree() const;
  // The tree reader's application element of pid, when it knows the process.
  static AXElementRef treeApplication(AccessibilityBackend* tree, int32_t pid);

  TreeSource source_;
  TreeRequest treeRequest_;
};

}  // namespace platform::desktop::x11
