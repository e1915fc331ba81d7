#pragma once
// A bounded capture of an application's focused window as text, one line per node
// indented by depth (AXTreeRender renders one node), packed with the window's context.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacCapture/ax_reading.hpp"
#include "RecordReplayCore/event_vocabulary.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

struct AXRenderOptions {
  int maxNameLength = 120;         // user-perceived characters
  int maxValueLength = 400;        // UTF-16 units, values of other roles
  int maxEditableTextLength = 1000;  // UTF-16 units, values of editable text roles
  int maxChildrenPerNode = 200;
  int maxListRows = 50;
};

struct AXWindowSnapshot {
  int32_t pid = 0;
  std::optional<EventApp> app;
  std::optional<EventWindow> window;
  std::vector<std::string> lines;
  std::optional<AXElement> windowElement;
  std::vector<AXElement> observationRoots;
  bool containsWebArea = false;
};

namespace AXTreeRender {
std::string quote(std::string_view text);
std::string line(const AXAttributes& attributes, const std::string& role, bool isFocused, const AXRenderOptions& options);
// The first count user-perceived characters of a text.
std::string prefixCharacters(std::string_view text, int count);
}  // namespace AXTreeRender

class AXTreeSnapshot {
 public:
  struct Outcome {
    enum class Kind { captured, noWindow, changedDuringRead, unreadable };
    Kind kind = Kind::noWindow;
    std::optional<AXWindowSnapshot> snapshot;  // for captured
  };
  using AllowWebArea = std::function<bool(const std::optional<std::string>& url)>;

  static constexpr double kTimeBudgetSeconds = 1.0;
  static constexpr std::size_t kTextBudgetBytes = 2'097'152;
  static constexpr std::size_t kMaxObservationRoots = 15;

  explicit AXTreeSnapshot(std::shared_ptr<platform::desktop::Workspace> workspace) : workspace_(std::move(workspace)) {}

  // What a read keeps so that a later one may read the focused element's part of the
  // tree alone: its lines, where the focused element's block lies in them, and what was
  // seen outside that block. Kept only when the block holds no window, sheet or web area
  // and the read hit no node limit and met no element twice.
  struct FocusedBlock {
    std::vector<std::string> lines;
    AXElement window, focused;
    std::size_t lineBegin = 0, lineEnd = 0;  // the focused element's line and its descendants'
    int depth = 0;
    bool viaContainers = false;
    std::size_t nodesOutside = 0, bytesOutside = 0;
    std::shared_ptr<const AXElementSet> outside;
    AXAttributes rootAttributes;
    std::optional<std::string> webAreaURL;
    std::vector<AXElement> observationRoots;
    bool containsWebArea = false;
    std::optional<EventApp> app;  // a process's application stays the one it is
  };

  std::optional<int32_t> frontmostPID() const;
  // `abandoned`, when given, is asked between nodes: once it answers true the walk ends
  // and the outcome is changedDuringRead (its owner no longer wants the window). `keep`,
  // when given, receives what a later captureFocusedChange needs (or null).
  Outcome captureWindow(int32_t pid, int maxDepth, int maxNodes, const AXRenderOptions& options,
                        const AXReading& reader, const AllowWebArea& allowWebArea,
                        const std::function<bool()>& abandoned = nullptr,
                        std::shared_ptr<const FocusedBlock>* keep = nullptr) const;
  // The window as captureWindow would read it now, for a tree in which only the focused
  // element's text may have changed since `previous` was read: that element's block is
  // read again and the rest of the lines kept. Nullopt when the window must be read in
  // full (another window or element focused, the window's own line changed, a limit
  // reached, the block now holding what a block may not).
  std::optional<Outcome> captureFocusedChange(int32_t pid, int maxDepth, int maxNodes, const AXRenderOptions& options,
                                              const AXReading& reader, const AllowWebArea& allowWebArea,
                                              const FocusedBlock& previous, const std::function<bool()>& abandoned,
                                              std::shared_ptr<const FocusedBlock>* keep) const;
  std::optional<AXWindowSnapshot> renderWindow(int32_t pid, int maxDepth, int maxNodes, const AXRenderOptions& options,
                                               const AXReading& reader, const AllowWebArea& allowWebArea) const;
  std::optional<AXWindowSnapshot> renderFrontmostWindow(int maxDepth, const AXReading& systemReader) const;

  struct Visible {
    std::vector<AXElement> children;
    std::size_t leftOut = 0;
    std::string noun;
  };
  static Visible visibleChildren(const AXElement& node, const std::string& role, const std::vector<AXElement>& children,
                                 const AXReading& reader, const AXRenderOptions& options);

  // The attributes read for every node, in order.
  static const std::vector<std::string>& nodeAttributes();

 private:
  std::shared_ptr<platform::desktop::Workspace> workspace_;
};

}  // namespace rr
