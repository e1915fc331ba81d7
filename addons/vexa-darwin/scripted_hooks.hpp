#pragma once
// `exports.__scripted`, present only when the add-on runs on a scripted desktop: lets a
// test name views by their fixture ids, change the desktop and read the model back.

#include <node_api.h>

#include "platform/desktop/desktop_model.hpp"

namespace addons::darwin {

// False after throwing.
bool registerScriptedHooks(napi_env env, napi_value exports, platform::desktop::DesktopModel& model);

}  // namespace addons::darwin
