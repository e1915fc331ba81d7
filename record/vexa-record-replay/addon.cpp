// The Node-API glue of the recording add-on: `call(request)` and `abiVersion()`, and a
// shutdown of the recording host when the script environment is torn down. It only
// checks and copies strings; all recording logic sits behind the C interface.
#include <cstring>
#include <string>
#include <vector>

#include "RRDesktopBridge/c_interface.hpp"
#include "napi/binding_texts.hpp"
#include "napi/cleanup_hook.hpp"
#include "napi/errors.hpp"
#include "napi/main_queue_pump.hpp"
#include "napi/module.hpp"
#include "napi/values.hpp"
#include "platform/dispatch.hpp"

namespace {

namespace texts = napi::texts::record_replay;

#ifndef VEXA_RR_EXPECTED_ABI
#define VEXA_RR_EXPECTED_ABI 1  // a test build sets another value to see the refusal
#endif
constexpr std::uint32_t kExpectedABI = VEXA_RR_EXPECTED_ABI;
constexpr std::size_t kRequestLimit = 262'144;
constexpr char kShutdownRequest[] = R"({"command":"shutdown"})";

bool Check(napi_env env, napi_status status) { return napi::check(env, status, texts::kBindingFailed); }

napi_value Call(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return Check(env, napi_generic_failure), nullptr;
  if (args->count != 1 || !napi::isType(env, args->values[0], napi_string)) {
    napi::throwTypeError(env, texts::kRequestMustBeJsonString);
    return nullptr;
  }
  std::size_t length = 0;
  if (!Check(env, napi_get_value_string_utf8(env, args->values[0], nullptr, 0, &length))) return nullptr;
  if (length > kRequestLimit) {
    napi::throwRangeError(env, texts::kRequestTooLarge);
    return nullptr;
  }
  std::vector<char> buffer(length + 1, '\0');
  std::size_t copied = 0;
  if (!Check(env, napi_get_value_string_utf8(env, args->values[0], buffer.data(), buffer.size(), &copied))) {
    return nullptr;
  }
  if (std::strlen(buffer.data()) != copied) {
    napi::throwTypeError(env, texts::kRequestContainsNul);
    return nullptr;
  }
  char* reply = rr_desktop_call(buffer.data());
  if (!reply) {
    napi::throwError(env, texts::kResponseAllocationFailed);
    return nullptr;
  }
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, reply, NAPI_AUTO_LENGTH, &result);
  rr_desktop_free(reply);
  if (!Check(env, status)) return nullptr;
  return result;
}

napi_value ABIVersion(napi_env env, napi_callback_info) {
  napi_value result = nullptr;
  if (!Check(env, napi_create_uint32(env, rr_desktop_abi_version(), &result))) return nullptr;
  return result;
}

void Cleanup(void*) { rr_desktop_free(rr_desktop_call(kShutdownRequest)); }

napi_value Init(napi_env env, napi_value exports) {
  if (!platform::isMainThread()) {
    napi::throwError(env, texts::kMainThreadRequired);
    return nullptr;
  }
  if (rr_desktop_abi_version() != kExpectedABI) {
    napi::throwError(env, texts::kAbiMismatch);
    return nullptr;
  }
  if (!Check(env, napi::defineFunctions(env, exports, {{"call", Call}, {"abiVersion", ABIVersion}}))) return nullptr;
  if (!Check(env, napi_add_env_cleanup_hook(env, Cleanup, nullptr))) return nullptr;
  // Time limits, postponed stops and notice results run on the main queue.
  napi::startMainQueuePump(env);
  return exports;
}

}  // namespace

VEXA_NAPI_MODULE(8, Init)
