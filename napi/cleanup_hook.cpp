#include "napi/cleanup_hook.hpp"

#include <memory>

namespace napi {
namespace {

void runHook(void* data) {
  std::unique_ptr<std::function<void()>> hook(static_cast<std::function<void()>*>(data));
  if (*hook) (*hook)();
}

}  // namespace

bool addCleanupHook(napi_env env, std::function<void()> hook) {
  auto* heap = new std::function<void()>(std::move(hook));
  if (napi_add_env_cleanup_hook(env, runHook, heap) != napi_ok) {
    delete heap;
    return false;
  }
  return true;
}

}  // namespace napi
