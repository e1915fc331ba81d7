#pragma once
// One piece of work on the host's worker threads whose outcome settles a Promise on the
// script thread. Work the host cancels before it ran rejects with an AbortError
// (message "AbortError", code "Cancelled").

#include <node_api.h>

#include <functional>
#include <string_view>

#include "napi/promise.hpp"

namespace napi {

struct PromiseWork {
  std::function<void()> execute;                       // worker thread; must not touch script
  std::function<void(napi_env, Deferred&)> complete;   // script thread; settles the deferred
};

// Queues the work and returns its Promise. When the host refuses to make the Promise or
// to create or queue the work, throws an Error coded with the failed status's name and
// returns null.
napi_value queuePromiseWork(napi_env env, std::string_view resourceName, PromiseWork work);

}  // namespace napi
