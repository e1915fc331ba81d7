#pragma once
// What a recorded event is and where it happened: EventKind, EventSource,
// EventApp, EventWindow, TextRange, AXPayload. Plain values; raw strings are the
// stored format. Text fields compare by Unicode canonical equivalence.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RecordReplayCore/json_codec.hpp"
#include "base/json_writer.hpp"

namespace rr {

enum class EventKind {
  mouseClick,
  mouseContextMenu,
  mouseDrag,
  mouseDoubleClick,
  keyboardTextInput,
  keyboardSubmit,
  keyboardShortcut,
  selectionChanged,
  windowChanged,
  sessionStarted,
  sessionEnded,
  debugError,
  browserEvent,
  keyDown,
  keyUp,
  navigate,
  mouseUp,
};
inline constexpr std::array<EventKind, 17> kAllEventKinds = {
    EventKind::mouseClick,       EventKind::mouseContextMenu,  EventKind::mouseDrag,
    EventKind::mouseDoubleClick, EventKind::keyboardTextInput, EventKind::keyboardSubmit,
    EventKind::keyboardShortcut, EventKind::selectionChanged,  EventKind::windowChanged,
    EventKind::sessionStarted,   EventKind::sessionEnded,      EventKind::debugError,
    EventKind::browserEvent,     EventKind::keyDown,           EventKind::keyUp,
    EventKind::navigate,         EventKind::mouseUp,
};
std::string_view rawValue(EventKind kind);
std::optional<EventKind> eventKindFromRaw(std::string_view raw);

enum class EventSource { accessibility, eventTap, application, browser, unknown };
std::string_view rawValue(EventSource source);
std::optional<EventSource> eventSourceFromRaw(std::string_view raw);

struct EventApp {
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> name;
  friend bool operator==(const EventApp& a, const EventApp& b);
};

struct EventWindow {
  std::optional<std::string> title;
  std::optional<std::string> url;
  friend bool operator==(const EventWindow& a, const EventWindow& b);
};

struct TextRange {
  int64_t location = 0;
  int64_t length = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct AXPayload {
  std::string mode;  // "fullTree" or "diffFromPrevious" (not enforced here)
  std::string text;
  friend bool operator==(const AXPayload& a, const AXPayload& b);
};

base::json::Value toJson(EventKind kind);
base::json::Value toJson(EventSource source);
base::json::Value toJson(const EventApp& app);
base::json::Value toJson(const EventWindow& window);
base::json::Value toJson(const TextRange& range);
base::json::Value toJson(const AXPayload& payload);

template <> base::Result<EventKind> fromJson<EventKind>(const Json& json);
template <> base::Result<EventSource> fromJson<EventSource>(const Json& json);
template <> base::Result<EventApp> fromJson<EventApp>(const Json& json);
template <> base::Result<EventWindow> fromJson<EventWindow>(const Json& json);
template <> base::Result<TextRange> fromJson<TextRange>(const Json& json);
template <> base::Result<AXPayload> fromJson<AXPayload>(const Json& json);

}  // namespace rr
