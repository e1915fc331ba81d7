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
  auto args = opt::arguments(env, info, 1);
  if (!args) return std::nullopt;
  return (*args)[0];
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

napi_value Init(napi_env env, napi_value exports) {
  if (!opt::exportFunction(env, exports, "movePointer", "move_pointer", MovePointer) ||
      !opt::exportFunction(env, exports, "postScrollWheel", "post_scroll_wheel", PostScrollWheel) ||
      !opt::exportFunction(env, exports, "restoreScrollOverlay", "restore_scroll_overlay", RestoreScrollOverlay) ||
      !opt::exportFunction(env, exports, "isScrollInputAvailable", "is_scroll_input_available",
                           IsScrollInputAvailable))
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::scroll_input

VEXA_NAPI_MODULE(8, addons::scroll_input::Init)
