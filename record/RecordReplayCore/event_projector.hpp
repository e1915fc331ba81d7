#pragma once
// EventProjector: RecordedEvent <-> PersistedEvent (the event log line).
// project() redacts every free text (and page addresses through redactURL), never
// writes secure input, and drops capture-only fields; restore() rebuilds a
// reduced event and fails only on a timestamp it cannot parse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RecordReplayCore/persisted_event.hpp"
#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

struct EventProjectionError {
  enum class Kind { invalidTimestamp };
  Kind kind = Kind::invalidTimestamp;
  std::string timestamp;
  std::string description() const { return "invalid event timestamp: " + timestamp; }
  friend bool operator==(const EventProjectionError& a, const EventProjectionError& b) {
    return a.description() == b.description();
  }
};

namespace EventProjector {

inline constexpr std::string_view kRedactedQueryValue = "[REDACTED]";

PersistedEvent project(const RecordedEvent& event);
// On failure the error message is EventProjectionError::description().
base::Result<RecordedEvent> restore(const PersistedEvent& line);
std::optional<std::string> redactURL(const std::optional<std::string>& text);
bool isSensitiveQueryName(std::string_view lowerCasedName);

// Milliseconds since the epoch in the line's timestamp form, and back.
std::string formatEventDate(int64_t ms);
std::optional<int64_t> parseEventDate(std::string_view text);

}  // namespace EventProjector

}  // namespace rr
