#pragma once
// RecordedEvent: one captured user event, unredacted, with its plain JSON form
// (the form of legacy event log lines and of a session's in-memory event list).
// DragEndpoint: where a drag ended.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/browser_evidence.hpp"
#include "RecordReplayCore/event_surface.hpp"
#include "RecordReplayCore/event_vocabulary.hpp"
#include "RecordReplayCore/pointer_offset.hpp"
#include "RecordReplayCore/target_identity.hpp"
#include "base/uuid.hpp"

namespace rr {

struct DragEndpoint {
  std::optional<TargetIdentity> target;
  std::optional<EventApp> app;
  std::optional<EventWindow> window;
  friend bool operator==(const DragEndpoint&, const DragEndpoint&) = default;
};

// Where a raw input event stands in the display's own order (server time in milliseconds,
// which wraps, and a count of inputs); carried from the tap to the coordinator, never stored.
struct InputStamp {
  uint32_t serverTime = 0;
  uint64_t serial = 0;
  friend bool operator==(const InputStamp&, const InputStamp&) = default;
};

struct RecordedEvent {
  base::Uuid id;
  int64_t timestampMs = 0;
  EventKind kind = EventKind::mouseClick;
  EventSource source = EventSource::unknown;
  std::optional<TargetIdentity> target;
  std::optional<TargetIdentity> capturedTarget;
  std::optional<EventApp> app;
  std::optional<EventWindow> window;
  std::optional<std::string> value;
  std::optional<std::string> key;
  std::optional<std::string> url;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<AXPayload> ax;
  std::optional<std::string> mouseButton;
  std::optional<int64_t> clickCount;
  std::optional<std::vector<std::string>> keyboardModifiers;
  bool noise = false;
  std::optional<EventSurface> surface;
  std::optional<bool> secureInput;
  std::optional<std::vector<std::string>> mouseModifiers;
  std::optional<DragEndpoint> dragDestination;
  std::optional<std::vector<std::string>> selectedItems;
  std::optional<TextRange> selectedRange;
  std::optional<PointerOffset> pointerOffset;
  std::optional<BrowserEvidence> browser;
  std::optional<InputStamp> input;  // not part of the event's value: neither compared nor written

  // Texts by canonical equivalence; x/y as doubles (a NaN is unequal to itself).
  friend bool operator==(const RecordedEvent& a, const RecordedEvent& b);
};

// A new event of a kind and source, with a fresh id.
RecordedEvent newEvent(EventKind kind, EventSource source, int64_t timestampMs);
// A debug-error event: the diagnostic's code in `key`, its sentence in `value`.
RecordedEvent diagnosticEvent(EventSource source, std::string code, std::string message, int64_t timestampMs);

base::json::Value toJson(const DragEndpoint& v);
base::json::Value toJson(const RecordedEvent& v);
template <> base::Result<DragEndpoint> fromJson<DragEndpoint>(const Json& json);
template <> base::Result<RecordedEvent> fromJson<RecordedEvent>(const Json& json);

// The plain form as one compact line, keys in declaration order, or an error for
// a non-finite number.
base::Result<std::string> encodePlainEvent(const RecordedEvent& event, bool sortKeys = false);
base::Result<RecordedEvent> decodePlainEvent(std::string_view jsonText);

bool textListEqual(const std::optional<std::vector<std::string>>& a,
                   const std::optional<std::vector<std::string>>& b);

}  // namespace rr
