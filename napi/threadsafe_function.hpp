#pragma once
// Work posted from any thread to the script thread. Each posted closure runs once with
// the env, or with a null env when the environment is torn down before it could run (so
// it can free what it holds). The handle does not keep the event loop alive.

#include <node_api.h>

#include <functional>
#include <memory>
#include <string_view>

namespace napi {

class ThreadSafeFunction {
 public:
  using Work = std::function<void(napi_env env)>;

  // Null when Node-API refused.
  static std::shared_ptr<ThreadSafeFunction> create(napi_env env, std::string_view resourceName);
  ~ThreadSafeFunction();
  ThreadSafeFunction(const ThreadSafeFunction&) = delete;
  ThreadSafeFunction& operator=(const ThreadSafeFunction&) = delete;

  // From any thread. False when the function is closing; the work is then dropped unrun.
  bool post(Work work);
  // Lets go of it; later posts fail. Safe to call more than once.
  void release();
  // Keeps the event loop alive while held (script thread only).
  bool ref(napi_env env);
  bool unref(napi_env env);

 private:
  ThreadSafeFunction() = default;
  napi_threadsafe_function tsfn_ = nullptr;
  bool released_ = false;
};

}  // namespace napi
