#pragma once
// Redactor: sixteen ordered pattern rules that replace secrets and personal
// numbers in one free text by fixed markers ("[REDACTED_SECRET]" ...). Compiled
// once per process (ICU regular expressions over UTF-16), thread-safe.
// InputPrivacyRedactor: over a whole event list, joins text typed in pieces into
// one field and blanks every piece ("[REDACTED_PRIVATE_INPUT]") when the joined
// text redacts differently from the pieces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

namespace Redactor {

std::string redact(std::string_view text);
std::optional<std::string> redactOptional(const std::optional<std::string>& text);
// An absent text stays absent (a template so plain texts never convert to it).
template <typename T>
  requires std::is_same_v<T, std::string>
std::optional<std::string> redact(const std::optional<T>& text) {
  return redactOptional(text);
}
std::string redactLines(std::string_view text);

bool isValidChineseID(std::string_view text);
bool passesLuhn(std::string_view digits);

}  // namespace Redactor

namespace InputPrivacyRedactor {

inline constexpr std::string_view kPrivateInputMarker = "[REDACTED_PRIVATE_INPUT]";

struct Context {
  std::string fingerprint;
  int32_t pid = 0;
  uint32_t windowID = 0;
  std::optional<std::string> app;
  std::optional<std::string> windowURL;
  std::optional<std::string> pageURL;
  friend bool operator==(const Context& a, const Context& b);
};

std::vector<RecordedEvent> redact(const std::vector<RecordedEvent>& events);

// The walk's rules, shared with the incremental form (IncrementalInputRedaction).
inline constexpr std::size_t kMaxSegment = 32;  // pieces kept in one segment at most
// Where a text-input event's typing belongs; none for secure, valueless or untargeted input.
std::optional<Context> contextOf(const RecordedEvent& event);
// Kinds that close the current segment.
bool endsSegment(EventKind kind);

}  // namespace InputPrivacyRedactor

}  // namespace rr
