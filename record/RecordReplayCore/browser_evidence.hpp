#pragma once
// BrowserEvidence: the part of a page event kept with a recorded event, and how
// it relates to the native stream (BrowserAssociation). BrowserNativeBinding ties
// a browser window to a native one for fusion; it is never serialised.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/browser_capture_event.hpp"
#include "RecordReplayCore/event_vocabulary.hpp"

namespace rr {

enum class BrowserAssociation { matchedSystem, unmatched };
std::string_view rawValue(BrowserAssociation association);
std::optional<BrowserAssociation> browserAssociationFromRaw(std::string_view raw);

struct BrowserMouseEvidence {
  std::optional<std::string> button;
  std::optional<int64_t> clickCount;
  std::optional<std::vector<std::string>> modifiers;
  friend bool operator==(const BrowserMouseEvidence&, const BrowserMouseEvidence&) = default;
};

struct BrowserEvidence : BrowserPageFields {
  // Both left unset for a gap.
  std::optional<std::string> url;
  std::optional<std::string> title;
  BrowserAssociation association = BrowserAssociation::unmatched;
  std::optional<BrowserTarget> target;
  std::optional<BrowserMouseEvidence> mouse;
  std::optional<BrowserInput> input;
  std::optional<std::string> key;
  std::optional<BrowserScroll> scroll;
  std::optional<BrowserDOMContext> dom;
  std::optional<std::string> reason;

  BrowserEvidence() = default;
  BrowserEvidence(const BrowserCaptureEvent& event, BrowserAssociation association);

  // The gap reason to store: itself when 1..80 bytes of [a-z0-9_], else "unspecified_gap".
  static std::string diagnosticCode(const std::optional<std::string>& reason);

  friend bool operator==(const BrowserEvidence&, const BrowserEvidence&) = default;
};

struct BrowserNativeBinding {
  int32_t pid = 0;
  uint32_t windowID = 0;
  EventApp app;
  bool coordinateSpaceVerified = false;
  friend bool operator==(const BrowserNativeBinding&, const BrowserNativeBinding&) = default;
};

base::json::Value toJson(BrowserAssociation association);
base::json::Value toJson(const BrowserMouseEvidence& v);
base::json::Value toJson(const BrowserEvidence& v);
template <> base::Result<BrowserAssociation> fromJson<BrowserAssociation>(const Json& json);
template <> base::Result<BrowserMouseEvidence> fromJson<BrowserMouseEvidence>(const Json& json);
template <> base::Result<BrowserEvidence> fromJson<BrowserEvidence>(const Json& json);

}  // namespace rr
