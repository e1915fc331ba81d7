// vexa-keyboard-environment: proposes the default global hotkey for the user's keyboards.

#include "napi/binding_texts.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/status.hpp"
#include "napi/values.hpp"
#include "option_alternative.hpp"

namespace addons::keyboard_environment {
namespace {

constexpr std::string_view kAltRight = "AltRight";
constexpr std::string_view kAltSpace = "Alt+Space";

napi_value Evaluate(napi_env env, napi_callback_info) {
  const auto text = needs_option_alternative(platform::keyboard::currentKeyboardSettings()) ? kAltSpace : kAltRight;
  napi_value out = nullptr;
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &out);
  if (status != napi_ok) return napi::throwStatus(env, status, "Failed to create string"), nullptr;
  return out;
}

napi_value Init(napi_env env, napi_value exports) {
  if (napi::defineFunctions(env, exports, {{"evaluate", Evaluate}}) != napi_ok) {
    napi::throwError(env, napi::texts::keyboard_environment::kRegisterEvaluateFailed, "GenericFailure");
    return nullptr;
  }
  napi_value hotkeys = nullptr;
  napi_create_object(env, &hotkeys);
  napi_set_named_property(env, hotkeys, "AltRight", napi::makeString(env, kAltRight));
  napi_set_named_property(env, hotkeys, "AltSpace", napi::makeString(env, kAltSpace));
  napi_object_freeze(env, hotkeys);
  napi_set_named_property(env, exports, "DefaultHotkey", hotkeys);
  return exports;
}

}  // namespace
}  // namespace addons::keyboard_environment

VEXA_NAPI_MODULE(8, addons::keyboard_environment::Init)
