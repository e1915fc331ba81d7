#include "vexa-darwin/scripted_hooks.hpp"

#include <cstring>

#include "base/json_read.hpp"
#include "napi/errors.hpp"
#include "napi/values.hpp"
#include "platform/desktop/app_kit.hpp"
#include "platform/desktop/notification_center.hpp"

namespace addons::darwin {
namespace {

using platform::desktop::AppKitModel;
using platform::desktop::DesktopModel;
using Json = base::json::Json;

DesktopModel* modelOf(napi_env env, napi_callback_info info, napi::CallArgs& args, std::size_t n) {
  auto a = napi::callArgs(env, info, n);
  if (!a) return nullptr;
  args = std::move(*a);
  return static_cast<DesktopModel*>(args.data);
}

napi_value handleBuffer(napi_env env, uint64_t handle) {
  void* data = nullptr;
  napi_value buffer = nullptr;
  if (napi_create_buffer(env, 8, &data, &buffer) != napi_ok) return nullptr;
  std::memcpy(data, &handle, 8);
  return buffer;
}

napi_value Handle(napi_env env, napi_callback_info info) {
  napi::CallArgs a;
  DesktopModel* m = modelOf(env, info, a, 1);
  if (!m) return nullptr;
  auto id = napi::toString(env, a.values[0]);
  auto handle = id ? m->appKit().handleOf(*id) : std::nullopt;
  return handle ? handleBuffer(env, *handle) : napi::undefinedValue(env);
}

napi_value State(napi_env env, napi_callback_info info) {
  napi::CallArgs a;
  DesktopModel* m = modelOf(env, info, a, 0);
  if (!m) return nullptr;
  return napi::makeString(env, m->appKit().describe());
}

napi_value DestroyView(napi_env env, napi_callback_info info) {
  napi::CallArgs a;
  DesktopModel* m = modelOf(env, info, a, 1);
  if (!m) return nullptr;
  if (auto id = napi::toString(env, a.values[0])) m->appKit().destroyView(*id);
  return napi::undefinedValue(env);
}

napi_value AddView(napi_env env, napi_callback_info info) {
  napi::CallArgs a;
  DesktopModel* m = modelOf(env, info, a, 2);
  if (!m) return nullptr;
  auto parent = napi::toString(env, a.values[0]);
  auto json = napi::toString(env, a.values[1]);
  if (!parent || !json) return napi::throwTypeError(env, "addView(parentId, viewJson)"), nullptr;
  auto handle = m->appKit().addView(*parent, *json);
  if (!handle) return napi::throwError(env, handle.error()), nullptr;
  return handleBuffer(env, *handle);
}

platform::desktop::Rect rect(const Json& j) {
  return {j.at(0).get<double>(), j.at(1).get<double>(), j.at(2).get<double>(), j.at(3).get<double>()};
}

// Applies {"mouse", "window", "active", "screens", "frontmost", "notificationStatus"}.
napi_value Set(napi_env env, napi_callback_info info) {
  napi::CallArgs a;
  DesktopModel* m = modelOf(env, info, a, 1);
  if (!m) return nullptr;
  auto text = napi::toString(env, a.values[0]);
  auto parsed = text ? base::json::parse(*text) : base::Result<Json>(base::fail("not a string"));
  if (!parsed) return napi::throwError(env, "set: " + parsed.error()), nullptr;
  const Json& j = *parsed;
  try {
    m->appKit().with([&](AppKitModel::State& s) {
      if (j.contains("mouse")) {
        s.mouseScripted = true;
        const Json& mouse = j["mouse"];
        if (mouse.contains("location")) s.mouse.location = {mouse["location"].at(0), mouse["location"].at(1)};
        if (mouse.contains("buttons")) s.mouse.buttons = mouse["buttons"].get<uint64_t>();
      }
      if (j.contains("active")) s.active = j["active"].get<bool>();
      if (j.contains("screens")) {
        s.screens.clear();
        for (const auto& r : j["screens"]) s.screens.push_back(rect(r));
      }
      if (j.contains("window")) {
        const Json& w = j["window"];
        auto id = s.ids.find(w.at("id").get<std::string>());
        platform::desktop::Window* win = id == s.ids.end() ? nullptr : s.window(id->second);
        if (!win) throw std::runtime_error("unknown window");
        if (w.contains("key")) win->key = w["key"].get<bool>();
        if (w.contains("visible")) win->visible = w["visible"].get<bool>();
        if (w.contains("ignoresMouseEvents")) win->ignoresMouseEvents = w["ignoresMouseEvents"].get<bool>();
      }
    });
    if (j.contains("frontmost"))
      m->setFrontmost(j["frontmost"].is_null() ? std::nullopt : std::optional<int32_t>(j["frontmost"].get<int32_t>()));
    if (j.contains("notificationStatus")) m->notificationCenter().setStatus(j["notificationStatus"].get<int64_t>());
  } catch (const std::exception& e) {
    return napi::throwError(env, std::string("set: ") + e.what()), nullptr;
  }
  return napi::undefinedValue(env);
}

napi_value NotificationRequests(napi_env env, napi_callback_info info) {
  napi::CallArgs a;
  DesktopModel* m = modelOf(env, info, a, 0);
  if (!m) return nullptr;
  auto requests = m->notificationCenter().requests();
  napi_value array = nullptr;
  napi_create_array_with_length(env, requests.size(), &array);
  for (std::size_t i = 0; i < requests.size(); ++i)
    napi_set_element(env, array, static_cast<uint32_t>(i), napi::makeDouble(env, static_cast<double>(requests[i])));
  return array;
}

}  // namespace

bool registerScriptedHooks(napi_env env, napi_value exports, DesktopModel& model) {
  napi_value hooks = nullptr;
  napi_status s = napi_create_object(env, &hooks);
  const std::pair<const char*, napi_callback> functions[] = {
      {"handle", Handle}, {"state", State}, {"destroyView", DestroyView}, {"addView", AddView},
      {"set", Set},       {"notificationRequests", NotificationRequests}};
  for (const auto& [name, cb] : functions) {
    napi_value fn = nullptr;
    if (s == napi_ok) s = napi_create_function(env, name, NAPI_AUTO_LENGTH, cb, &model, &fn);
    if (s == napi_ok) s = napi_set_named_property(env, hooks, name, fn);
  }
  if (s == napi_ok) s = napi_set_named_property(env, exports, "__scripted", hooks);
  return napi::check(env, s, "Failed to register the scripted desktop");
}

}  // namespace addons::darwin
