#pragma once
// JSON parts that several event forms write and read alike: raw-value enums, an
// event id, a drag endpoint, a mouse's button fields and the page-event fields a
// browser capture event shares with its stored evidence. For the codec .cpp files
// only (it pulls in the JSON reader). Readers keep the writers' key order, so a document with
// several faults reports the same first one whichever form reads it.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "RecordReplayCore/json_codec.hpp"
#include "base/json_read.hpp"
#include "base/json_writer.hpp"
#include "base/uuid.hpp"

namespace rr::event_json {

// An enum written as its raw text; fromRaw maps the text back, what names the
// enum in the error ("unknown <what> \"<text>\"").
template <typename FromRaw>
auto decodeRawValue(const Json& json, FromRaw fromRaw, std::string_view what)
    -> base::Result<typename decltype(fromRaw(std::string_view{}))::value_type> {
  auto s = base::json::asString(json);
  if (!s) return s.failure();
  auto v = fromRaw(*s);
  if (!v) return base::fail("unknown " + std::string(what) + " \"" + *s + "\"");
  return *v;
}

inline base::Result<base::Uuid> decodeUuid(const Json& json) {
  auto s = base::json::asString(json);
  if (!s) return s.failure();
  auto u = base::Uuid::parse(*s);
  if (!u) return base::fail("invalid UUID \"" + *s + "\"");
  return *u;
}

// Where a drag started or ended: target, app and window, each only when known.
template <typename Endpoint>
base::json::Value endpointToJson(const Endpoint& d) {
  auto v = base::json::Value::object();
  if (d.target) v.set("target", toJson(*d.target));
  if (d.app) v.set("app", toJson(*d.app));
  if (d.window) v.set("window", toJson(*d.window));
  return v;
}

template <typename Endpoint>
base::Result<Endpoint> endpointFromJson(const Json& json) {
  base::json::ObjectReader r(json);
  Endpoint d;
  d.target = r.optObject("target", fromJson<typename decltype(d.target)::value_type>);
  d.app = r.optObject("app", fromJson<typename decltype(d.app)::value_type>);
  d.window = r.optObject("window", fromJson<typename decltype(d.window)::value_type>);
  if (!r.ok()) return r.failure();
  return d;
}

// A mouse's optional "button", "clickCount" and "modifiers".
template <typename Mouse>
void writeButtonFields(base::json::Value& v, const Mouse& m) {
  v.setOpt("button", m.button).setOpt("clickCount", m.clickCount);
  if (m.modifiers) v.set("modifiers", base::json::Value::stringArray(*m.modifiers));
}

template <typename Mouse>
void readButtonFields(base::json::ObjectReader& r, Mouse& m) {
  m.button = r.optString("button");
  m.clickCount = r.optInt("clickCount");
  m.modifiers = r.optStringArray("modifiers");
}

// The page event's identity: "captureId" through "timestampMs".
template <typename Page>
void writePageIdentity(base::json::Value& v, const Page& e) {
  v.set("captureId", e.captureId)
      .set("producerEpoch", e.producerEpoch)
      .set("id", e.id)
      .set("sequence", e.sequence)
      .set("timestampMs", e.timestampMs);
}

template <typename Page>
void readPageIdentity(base::json::ObjectReader& r, Page& e) {
  e.captureId = r.reqString("captureId");
  e.producerEpoch = r.reqString("producerEpoch");
  e.id = r.reqString("id");
  e.sequence = r.reqInt("sequence");
  e.timestampMs = r.reqInt("timestampMs");
}

// Kind and where the page was: "kind" through "incognito". The url is required
// where the type holds a plain string and optional where it holds an optional.
template <typename Page>
void writePagePlace(base::json::Value& v, const Page& e) {
  v.set("kind", rawValue(e.kind))
      .set("browserInstanceId", e.browserInstanceId)
      .set("browserProduct", e.browserProduct)
      .set("windowId", e.windowId)
      .set("tabId", e.tabId)
      .set("frameId", e.frameId)
      .set("documentId", e.documentId);
  if constexpr (std::is_same_v<decltype(e.url), std::optional<std::string>>)
    v.setOpt("url", e.url);
  else
    v.set("url", e.url);
  v.setOpt("title", e.title)
      .set("activeTab", e.activeTab)
      .set("focusedWindow", e.focusedWindow)
      .set("visibility", e.visibility)
      .set("isTrusted", e.isTrusted)
      .set("incognito", e.incognito);
}

template <typename Page>
void readPagePlace(base::json::ObjectReader& r, Page& e) {
  using Kind = decltype(e.kind);
  e.kind = r.req("kind", fromJson<Kind>, Kind{});
  e.browserInstanceId = r.reqString("browserInstanceId");
  e.browserProduct = r.reqString("browserProduct");
  e.windowId = r.reqInt("windowId");
  e.tabId = r.reqInt("tabId");
  e.frameId = r.reqInt("frameId");
  e.documentId = r.reqString("documentId");
  if constexpr (std::is_same_v<decltype(e.url), std::optional<std::string>>)
    e.url = r.optString("url");
  else
    e.url = r.reqString("url");
  e.title = r.optString("title");
  e.activeTab = r.reqBool("activeTab");
  e.focusedWindow = r.reqBool("focusedWindow");
  e.visibility = r.reqString("visibility");
  e.isTrusted = r.reqBool("isTrusted");
  e.incognito = r.reqBool("incognito");
}

// What happened on the page: "target" through "reason", each only when present.
// The members' types pick the nested decoders, so no browser header is needed here.
template <typename Page>
void writePageDetails(base::json::Value& v, const Page& e) {
  if (e.target) v.set("target", toJson(*e.target));
  if (e.mouse) v.set("mouse", toJson(*e.mouse));
  if (e.input) v.set("input", toJson(*e.input));
  v.setOpt("key", e.key);
  if (e.scroll) v.set("scroll", toJson(*e.scroll));
  if (e.dom) v.set("dom", toJson(*e.dom));
  v.setOpt("reason", e.reason);
}

template <typename Page>
void readPageDetails(base::json::ObjectReader& r, Page& e) {
  e.target = r.optObject("target", fromJson<typename decltype(e.target)::value_type>);
  e.mouse = r.optObject("mouse", fromJson<typename decltype(e.mouse)::value_type>);
  e.input = r.optObject("input", fromJson<typename decltype(e.input)::value_type>);
  e.key = r.optString("key");
  e.scroll = r.optObject("scroll", fromJson<typename decltype(e.scroll)::value_type>);
  e.dom = r.optObject("dom", fromJson<typename decltype(e.dom)::value_type>);
  e.reason = r.optString("reason");
}

}  // namespace rr::event_json
