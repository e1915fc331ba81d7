#pragma once
// The event log line, schema version 2: PersistedEvent and its nested records.
// Reader-oriented: free text already redacted, targets cut down to EventTarget.
// Decoding accepts schema versions 1 and 2 and refuses browser evidence in 1.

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

struct PersistedDragEndpoint {
  std::optional<EventTarget> target;
  std::optional<EventApp> app;
  std::optional<EventWindow> window;
  friend bool operator==(const PersistedDragEndpoint&, const PersistedDragEndpoint&) = default;
};

struct PersistedMouse {
  std::optional<std::string> button;
  std::optional<int64_t> clickCount;
  std::optional<std::vector<std::string>> modifiers;
  std::optional<EventTarget> target;
  std::optional<PersistedDragEndpoint> origin;
  std::optional<PersistedDragEndpoint> destination;
  std::optional<PointerOffset> offset;
  friend bool operator==(const PersistedMouse&, const PersistedMouse&) = default;
};

struct PersistedKeyboard {
  std::optional<std::string> text;
  std::optional<std::string> keyEquivalent;
  std::optional<std::vector<std::string>> modifiers;
  std::optional<bool> secureInput;
  std::optional<EventTarget> target;
  friend bool operator==(const PersistedKeyboard&, const PersistedKeyboard&) = default;
};

struct PersistedSelection {
  std::optional<std::string> selectedText;
  std::optional<TextRange> selectedRange;
  std::optional<std::vector<std::string>> selectedItems;
  std::optional<EventTarget> target;
  friend bool operator==(const PersistedSelection&, const PersistedSelection&) = default;
};

struct PersistedDiagnostic {
  std::string code;
  std::optional<std::string> message;
  friend bool operator==(const PersistedDiagnostic&, const PersistedDiagnostic&) = default;
};

struct PersistedEvent {
  static constexpr int64_t schemaVersionCurrent = 2;  // what writers put in every new line

  int64_t schemaVersion = schemaVersionCurrent;
  base::Uuid id;
  std::string timestamp;
  EventKind kind = EventKind::mouseClick;
  std::optional<EventApp> app;
  std::optional<EventWindow> window;
  std::optional<AXPayload> ax;
  std::optional<PersistedMouse> mouse;
  std::optional<PersistedKeyboard> keyboard;
  std::optional<PersistedSelection> selection;
  std::optional<PersistedDiagnostic> diagnostic;
  std::optional<bool> noise;
  std::optional<EventSurface> surface;
  std::optional<BrowserEvidence> browser;

  friend bool operator==(const PersistedEvent&, const PersistedEvent&) = default;
};

// Fixed texts of the line reader.
inline constexpr std::string_view kUnsupportedSchemaVersion = "unsupported event schema version ";
inline constexpr std::string_view kBrowserEvidenceRequiresSchema2 = "browser evidence requires event schema 2";

base::json::Value toJson(const PersistedDragEndpoint& v);
base::json::Value toJson(const PersistedMouse& v);
base::json::Value toJson(const PersistedKeyboard& v);
base::json::Value toJson(const PersistedSelection& v);
base::json::Value toJson(const PersistedDiagnostic& v);
base::json::Value toJson(const PersistedEvent& v);

template <> base::Result<PersistedDragEndpoint> fromJson<PersistedDragEndpoint>(const Json& json);
template <> base::Result<PersistedMouse> fromJson<PersistedMouse>(const Json& json);
template <> base::Result<PersistedKeyboard> fromJson<PersistedKeyboard>(const Json& json);
template <> base::Result<PersistedSelection> fromJson<PersistedSelection>(const Json& json);
template <> base::Result<PersistedDiagnostic> fromJson<PersistedDiagnostic>(const Json& json);
template <> base::Result<PersistedEvent> fromJson<PersistedEvent>(const Json& json);

}  // namespace rr
