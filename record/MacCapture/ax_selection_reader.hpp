#pragma once
// "selection.changed" events from an element whose text selection, selected items or
// focus changed, each element read twice and nothing answered when it changed between.

#include <cstdint>
#include <optional>
#include <string>

#include "MacCapture/ax_target_resolver.hpp"
#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

class AXSelectionReader {
 public:
  static constexpr std::size_t kMaxSelectedItems = 20;
  static constexpr int kMaxItemLabelLength = 120;

  // Absent predicates answer false (the capture observer's readers are built that way
  // when no workspace is at hand).
  AXSelectionReader(AXReaderRef reader, PidPredicate inAppBrowserPID = nullptr, PidPredicate externalBrowserPID = nullptr,
                    int32_t ownPID = 0);

  std::optional<RecordedEvent> event(const AXElement& element, int32_t pid, bool isSelection, int64_t timestampMs) const;
  std::optional<RecordedEvent> itemsEvent(const AXElement& container, int32_t pid, int64_t timestampMs) const;

  const AXReaderRef reader;
  const PidPredicate inAppBrowserPID;
  const PidPredicate externalBrowserPID;
  const AXTargetResolver targetResolver;

 private:
  TargetIdentity target(const AXAttributes& attributes, const AXElement& element, int32_t pid) const;
  std::optional<std::string> itemLabel(const AXElement& item, int32_t pid, double deadline) const;
};

}  // namespace rr
