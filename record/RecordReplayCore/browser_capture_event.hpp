#pragma once
// BrowserCaptureEvent: one page event as the local browser bridge reports it,
// with its parts (target, mouse, input, scroll, DOM text, window bounds).
// Strict decoding: required keys may be neither missing nor null; integers must
// be integral and within int64; numbers must be finite.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/json_codec.hpp"
#include "base/json_writer.hpp"

namespace rr {

enum class BrowserCaptureKind { click, input, key, navigation, scroll, context, gap };
std::string_view rawValue(BrowserCaptureKind kind);
std::optional<BrowserCaptureKind> browserCaptureKindFromRaw(std::string_view raw);

struct BrowserWindowBounds {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const BrowserWindowBounds&, const BrowserWindowBounds&) = default;
};

struct BrowserTarget {
  std::optional<std::string> role;
  std::optional<std::string> name;
  std::optional<std::string> selector;
  std::optional<std::string> placeholder;
  friend bool operator==(const BrowserTarget&, const BrowserTarget&) = default;
};

struct BrowserMouse {
  std::optional<std::string> button;
  std::optional<int64_t> clickCount;
  std::optional<std::vector<std::string>> modifiers;
  std::optional<double> clientX;
  std::optional<double> clientY;
  std::optional<double> screenX;
  std::optional<double> screenY;
  std::optional<std::string> coordinateSpace;
  std::optional<double> viewportWidth;
  std::optional<double> viewportHeight;
  std::optional<double> devicePixelRatio;
  friend bool operator==(const BrowserMouse&, const BrowserMouse&) = default;
};

struct BrowserInput {
  std::string valueMode;
  std::optional<std::string> value;
  bool secureInput = false;
  std::optional<std::string> inputType;
  friend bool operator==(const BrowserInput&, const BrowserInput&) = default;
};

struct BrowserScroll {
  double x = 0;
  double y = 0;
  friend bool operator==(const BrowserScroll&, const BrowserScroll&) = default;
};

struct BrowserDOMContext {
  std::string format;
  std::string text;
  bool truncated = false;
  friend bool operator==(const BrowserDOMContext&, const BrowserDOMContext&) = default;
};

// The fields a page event and the evidence kept from it share, copied as they are.
struct BrowserPageFields {
  std::string captureId;
  std::string producerEpoch;
  std::string id;
  int64_t sequence = 0;
  int64_t timestampMs = 0;
  BrowserCaptureKind kind = BrowserCaptureKind::click;
  std::string browserInstanceId;
  std::string browserProduct;
  int64_t windowId = 0;
  int64_t tabId = 0;
  int64_t frameId = 0;
  std::string documentId;
  bool activeTab = false;
  bool focusedWindow = false;
  std::string visibility;
  bool isTrusted = false;
  bool incognito = false;
  friend bool operator==(const BrowserPageFields&, const BrowserPageFields&) = default;
};

struct BrowserCaptureEvent : BrowserPageFields {
  int64_t protocolVersion = 1;
  // Left unset by a producer, it reads as timestampMs (see receivedAt()).
  std::optional<int64_t> receivedAtMs;
  std::string url;
  std::optional<std::string> title;
  std::optional<BrowserWindowBounds> windowBounds;
  std::optional<BrowserTarget> target;
  std::optional<BrowserMouse> mouse;
  std::optional<BrowserInput> input;
  std::optional<std::string> key;
  std::optional<BrowserScroll> scroll;
  std::optional<BrowserDOMContext> dom;
  std::optional<std::string> reason;

  int64_t receivedAt() const { return receivedAtMs.value_or(timestampMs); }
  friend bool operator==(const BrowserCaptureEvent& a, const BrowserCaptureEvent& b);
};

base::json::Value toJson(BrowserCaptureKind kind);
base::json::Value toJson(const BrowserWindowBounds& v);
base::json::Value toJson(const BrowserTarget& v);
base::json::Value toJson(const BrowserMouse& v);
base::json::Value toJson(const BrowserInput& v);
base::json::Value toJson(const BrowserScroll& v);
base::json::Value toJson(const BrowserDOMContext& v);
base::json::Value toJson(const BrowserCaptureEvent& v);

template <> base::Result<BrowserCaptureKind> fromJson<BrowserCaptureKind>(const Json& json);
template <> base::Result<BrowserWindowBounds> fromJson<BrowserWindowBounds>(const Json& json);
template <> base::Result<BrowserTarget> fromJson<BrowserTarget>(const Json& json);
template <> base::Result<BrowserMouse> fromJson<BrowserMouse>(const Json& json);
template <> base::Result<BrowserInput> fromJson<BrowserInput>(const Json& json);
template <> base::Result<BrowserScroll> fromJson<BrowserScroll>(const Json& json);
template <> base::Result<BrowserDOMContext> fromJson<BrowserDOMContext>(const Json& json);
template <> base::Result<BrowserCaptureEvent> fromJson<BrowserCaptureEvent>(const Json& json);

// Parses one JSON text (non-finite numbers are refused) and decodes it.
base::Result<BrowserCaptureEvent> decodeBrowserCaptureEvent(std::string_view jsonText);

}  // namespace rr
