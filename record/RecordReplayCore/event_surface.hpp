#pragma once
// EventSurface: the in-app web view, an outside browser, or native; plus the
// bundle-identifier sets and the HTTP page test the capture side reuses.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "RecordReplayCore/event_vocabulary.hpp"

namespace rr {

enum class EventSurface { webInapp, webExternal, native };
std::string_view rawValue(EventSurface surface);
std::optional<EventSurface> eventSurfaceFromRaw(std::string_view raw);

namespace surface {

inline constexpr std::string_view vexaWorkBundleID = "com.tarnwell.vexachat";
const std::unordered_set<std::string>& vexaWorkBundleIDs();
const std::unordered_set<std::string>& externalBrowserBundleIDs();

EventSurface classify(const std::optional<EventApp>& app, const std::optional<EventWindow>& window);
bool isHTTPPageURL(const std::optional<std::string>& text);
bool isVexaWork(const std::optional<std::string>& bundleIdentifier);

}  // namespace surface

base::json::Value toJson(EventSurface surface);
template <> base::Result<EventSurface> fromJson<EventSurface>(const Json& json);

}  // namespace rr
