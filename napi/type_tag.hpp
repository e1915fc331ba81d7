#pragma once
// Type tags: a 128-bit mark on an object so a native pointer taken back from script is
// known to be of the expected kind before it is used.

#include <node_api.h>

#include <cstdint>

namespace napi {

struct TypeTag {
  std::uint64_t lower;
  std::uint64_t upper;
};

bool tagObject(napi_env env, napi_value object, const TypeTag& tag);
// False on a wrong tag, no tag, a non-object or a failed call.
bool hasTypeTag(napi_env env, napi_value object, const TypeTag& tag);

// Wraps `native` in `object` (tagged) with a finalizer that deletes it; `unwrapTagged`
// returns it only when the tag matches.
template <typename T>
bool wrapTagged(napi_env env, napi_value object, T* native, const TypeTag& tag) {
  if (!tagObject(env, object, tag)) return false;
  return napi_wrap(
             env, object, native, [](napi_env, void* data, void*) { delete static_cast<T*>(data); }, nullptr,
             nullptr) == napi_ok;
}

template <typename T>
T* unwrapTagged(napi_env env, napi_value object, const TypeTag& tag) {
  if (!hasTypeTag(env, object, tag)) return nullptr;
  void* p = nullptr;
  if (napi_unwrap(env, object, &p) != napi_ok) return nullptr;
  return static_cast<T*>(p);
}

}  // namespace napi
