// The vexa-scroll-input add-on: movePointer, postScrollWheel, restoreScrollOverlay and
// isScrollInputAvailable, all synchronous. Malformed arguments throw; a refused or failed
// post returns false.
#include <optional>

#include "napi/module.hpp"
#include "napi/options.hpp"
#include "napi/status.hpp"
#include "napi/values.hpp"
#include "platform/desktop/x11/xtest_pointer_events.hpp"
#include "vexa-scroll-input/scroll_input.hpp"

namespace addons::scroll_input {
namespace {

namespace opt = napi::options;

constexpr const char* kPointerMoveOptions = "PointerMoveOptions";
constexpr const char* kScrollWheelOptions = "ScrollWheelOptions";

platform::desktop::PointerEvents& events() {
  static platform::desktop::x11::XTestPointerEvents instance;
  return instance;
}

std::optional<napi_value> firstArgument(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_status s = napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  if (s != napi_ok) return napi::throwStatus(env, s, opt::kFailedToInitialize), std::nullopt;
  if (argc < 1) napi_get_undefined(env, &argv[0]);
  return argv[0];
}

napi_value MovePointer(napi_env env, napi_callback_info info) {
  auto arg = firstArgument(env, info);
  if (!arg) return nullptr;
  opt::Reader r(env, *arg, kPointerMoveOptions);
  auto x = r.requiredDouble("x");
  if (!x) return nullptr;
  auto y = r.requiredDouble("y");
  if (!y) return nullptr;
  auto scale = r.requiredDouble("scaleFactor");
  if (!scale) return nullptr;
  return napi::makeBool(env, movePointer(events(), {*x, *y, *scale}));
}

napi_value PostScrollWheel(napi_env env, napi_callback_info info) {
  auto arg = firstArgument(env, info);
  if (!arg) return nullptr;
  opt::Reader r(env, *arg, kScrollWheelOptions);
  auto x = r.requiredDouble("x");
  if (!x) return nullptr;
  auto y = r.requiredDouble("y");
  if (!y) return nullptr;
  auto lines = r.requiredInt32("lines");
  if (!lines) return nullptr;
  // Accepted and not used; the reference is dropped on every way out.
  auto exclude = r.optionalBuffer("excludeHandle");
  if (r.failed()) return nullptr;
  return napi::makeBool(env, postScrollWheel(events(), {*x, *y, *lines}));
}

napi_value RestoreScrollOverlay(napi_env env, napi_callback_info info) {
  auto arg = firstArgument(env, info);
  if (!arg) return nullptr;
  auto handle = opt::toBuffer(env, *arg);
  if (!handle) return opt::throwFailure(env, handle.failure), nullptr;
  return napi::makeBool(env, true);
}

napi_value IsScrollInputAvailable(napi_env env, napi_callback_info) {
  return napi::makeBool(env, events().isTrusted());
}

bool registerFunction(napi_env env, napi_value exports, const char* name, const char* nativeName, napi_callback cb) {
  napi_value fn = nullptr;
  napi_status s = napi_create_function(env, name, NAPI_AUTO_LENGTH, cb, nullptr, &fn);
  if (s == napi_ok) s = napi_set_named_property(env, exports, name, fn);
  if (s != napi_ok) return napi::throwStatus(env, s, opt::registerFunction(nativeName));
  return true;
}

napi_value Init(napi_env env, napi_value exports) {
  if (!registerFunction(env, exports, "movePointer", "move_pointer", MovePointer) ||
      !registerFunction(env, exports, "postScrollWheel", "post_scroll_wheel", PostScrollWheel) ||
      !registerFunction(env, exports, "restoreScrollOverlay", "restore_scroll_overlay", RestoreScrollOverlay) ||
      !registerFunction(env, exports, "isScrollInputAvailable", "is_scroll_input_available", IsScrollInputAvailable))
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::scroll_input

VEXA_NAPI_MODULE(8, addons::scroll_input::Init)
