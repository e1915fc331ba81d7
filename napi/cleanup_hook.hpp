#pragma once
// Work that runs once when the script environment is torn down (the process exits or a
// worker ends), in reverse order of registration.

#include <node_api.h>

#include <functional>

namespace napi {

// Registers `hook`; false when Node-API refused (the hook is then dropped).
bool addCleanupHook(napi_env env, std::function<void()> hook);

// A plain C hook with no data, for add-ons whose hook needs nothing.
inline bool addCleanupHook(napi_env env, void (*hook)(void*)) {
  return napi_add_env_cleanup_hook(env, hook, nullptr) == napi_ok;
}

}  // namespace napi
