#include "napi/promise.hpp"

#include <utility>

namespace napi {

Deferred::Deferred(napi_env env) {
  if (napi_create_promise(env, &deferred_, &promise_) != napi_ok) {
    deferred_ = nullptr;
    promise_ = nullptr;
  }
}

Deferred::Deferred(Deferred&& other) noexcept
    : deferred_(std::exchange(other.deferred_, nullptr)), promise_(std::exchange(other.promise_, nullptr)) {}

// An unsettled deferred leaks its Promise handle in Node-API; there is nothing safe to
// do without an env here, so owners settle before dropping it.
Deferred::~Deferred() = default;

bool Deferred::resolve(napi_env env, napi_value value) {
  if (!deferred_) return false;
  napi_deferred d = std::exchange(deferred_, nullptr);
  return napi_resolve_deferred(env, d, value) == napi_ok;
}

bool Deferred::reject(napi_env env, napi_value error) {
  if (!deferred_) return false;
  napi_deferred d = std::exchange(deferred_, nullptr);
  return napi_reject_deferred(env, d, error) == napi_ok;
}

}  // namespace napi
