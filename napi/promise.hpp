#pragma once
// A Promise and its deferred, settled at most once on the script thread.

#include <node_api.h>

namespace napi {

class Deferred {
 public:
  // Makes a new Promise; `promise()` is null when that failed.
  explicit Deferred(napi_env env);
  Deferred(Deferred&& other) noexcept;
  Deferred& operator=(Deferred&&) = delete;
  Deferred(const Deferred&) = delete;
  ~Deferred();

  napi_value promise() const { return promise_; }
  bool settled() const { return deferred_ == nullptr; }
  // False when already settled or Node-API refused.
  bool resolve(napi_env env, napi_value value);
  bool reject(napi_env env, napi_value error);

 private:
  napi_deferred deferred_ = nullptr;
  napi_value promise_ = nullptr;
};

}  // namespace napi
