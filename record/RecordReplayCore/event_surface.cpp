#include "RecordReplayCore/event_surface.hpp"

#include "RecordReplayCore/event_json_parts.hpp"
#include "base/json_read.hpp"
#include "base/url.hpp"

namespace rr {

std::string_view rawValue(EventSurface surface) {
  switch (surface) {
    case EventSurface::webInapp: return "web-inapp";
    case EventSurface::webExternal: return "web-external";
    case EventSurface::native: return "native";
  }
  return "native";
}

std::optional<EventSurface> eventSurfaceFromRaw(std::string_view raw) {
  if (raw == "web-inapp") return EventSurface::webInapp;
  if (raw == "web-external") return EventSurface::webExternal;
  if (raw == "native") return EventSurface::native;
  return std::nullopt;
}

namespace surface {

const std::unordered_set<std::string>& vexaWorkBundleIDs() {
  static const std::unordered_set<std::string> ids = {"com.tarnwell.vexachat", "com.tarnwell.vexachat.beta"};
  return ids;
}

const std::unordered_set<std::string>& externalBrowserBundleIDs() {
  static const std::unordered_set<std::string> ids = {
      "com.google.Chrome",
      "com.google.Chrome.beta",
      "com.google.Chrome.dev",
      "com.google.Chrome.canary",
      "com.google.chrome.for.testing",
      "org.chromium.Chromium",
      "com.apple.Safari",
      "com.apple.SafariTechnologyPreview",
      "com.microsoft.edgemac",
      "com.microsoft.edgemac.Beta",
      "com.microsoft.edgemac.Dev",
      "com.microsoft.edgemac.Canary",
      "com.brave.Browser",
      "com.brave.Browser.beta",
      "com.brave.Browser.nightly",
      "company.thebrowser.Browser",
      "company.thebrowser.dia",
      "org.mozilla.firefox",
      "org.mozilla.firefoxdeveloperedition",
      "org.mozilla.nightly",
      "com.operasoftware.Opera",
      "com.operasoftware.OperaGX",
      "com.vivaldi.Vivaldi",
      "com.duckduckgo.macos.browser",
      // The same browsers on Linux, by desktop-entry id (the distributions' packages, Snap
      // and Flatpak; a Flatpak id that equals a macOS one is listed once, above).
      "google-chrome",
      "google-chrome-beta",
      "google-chrome-unstable",
      "chromium",
      "chromium-browser",
      "chromium_chromium",
      "microsoft-edge",
      "microsoft-edge-beta",
      "microsoft-edge-dev",
      "com.microsoft.Edge",
      "brave-browser",
      "brave-browser-beta",
      "brave-browser-nightly",
      "brave_brave",
      "firefox",
      "firefox-esr",
      "firefox_firefox",
      "firefox-developer-edition",
      "firefox-nightly",
      "opera",
      "com.opera.Opera",
      "vivaldi-stable",
  };
  return ids;
}

bool isHTTPPageURL(const std::optional<std::string>& text) {
  if (!text) return false;
  auto parts = base::parseUrl(*text);
  if (!parts || !base::buildUrl(*parts)) return false;
  if (!parts->scheme) return false;
  std::string scheme = *parts->scheme;
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme != "http" && scheme != "https") return false;
  return parts->host && !parts->host->empty();
}

bool isVexaWork(const std::optional<std::string>& bundleIdentifier) {
  return bundleIdentifier && vexaWorkBundleIDs().count(*bundleIdentifier) > 0;
}

EventSurface classify(const std::optional<EventApp>& app, const std::optional<EventWindow>& window) {
  std::string b = app && app->bundleIdentifier ? *app->bundleIdentifier : std::string();
  if (externalBrowserBundleIDs().count(b)) return EventSurface::webExternal;
  if (vexaWorkBundleIDs().count(b) && isHTTPPageURL(window ? window->url : std::nullopt))
    return EventSurface::webInapp;
  return EventSurface::native;
}

}  // namespace surface

base::json::Value toJson(EventSurface s) { return base::json::Value(rawValue(s)); }

template <>
base::Result<EventSurface> fromJson<EventSurface>(const Json& json) {
  return event_json::decodeRawValue(json, eventSurfaceFromRaw, "event surface");
}

}  // namespace rr
