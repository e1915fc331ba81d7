#pragma once
// Argument fetching and conversion between script values and C++ values. Converters
// return nullopt (or null) on a wrong type or a failed Node-API call and throw nothing;
// the caller decides which error script sees.

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace napi {

struct CallArgs {
  std::vector<napi_value> values;  // the first `capacity` arguments, padded with undefined
  std::size_t count = 0;           // how many arguments the caller really passed
  napi_value self = nullptr;
  void* data = nullptr;
};

// Fetches the call's arguments with room for `capacity`. Nullopt when Node-API fails.
std::optional<CallArgs> callArgs(napi_env env, napi_callback_info info, std::size_t capacity);

std::optional<napi_valuetype> typeOf(napi_env env, napi_value value);
bool isType(napi_env env, napi_value value, napi_valuetype type);

// The UTF-8 length in bytes of a string value, without copying it.
std::optional<std::size_t> utf8Length(napi_env env, napi_value value);
// The string's UTF-8 bytes; embedded NULs are kept.
std::optional<std::string> toString(napi_env env, napi_value value);
std::optional<double> toDouble(napi_env env, napi_value value);
std::optional<std::int32_t> toInt32(napi_env env, napi_value value);
std::optional<std::uint32_t> toUint32(napi_env env, napi_value value);
std::optional<std::int64_t> toInt64(napi_env env, napi_value value);
std::optional<bool> toBool(napi_env env, napi_value value);

napi_value makeString(napi_env env, std::string_view utf8);
napi_value makeUint32(napi_env env, std::uint32_t value);
napi_value makeInt32(napi_env env, std::int32_t value);
napi_value makeDouble(napi_env env, double value);
napi_value makeBool(napi_env env, bool value);
napi_value undefinedValue(napi_env env);
napi_value nullValue(napi_env env);

// Sets a plain (writable, enumerable, configurable) property. False when `value` is null
// (its maker failed) or the set fails; throws nothing.
bool setProperty(napi_env env, napi_value object, const char* name, napi_value value);

// The data the add-on's Init attached to this environment; null when none.
template <typename T>
T* instanceData(napi_env env) {
  void* data = nullptr;
  napi_get_instance_data(env, &data);
  return static_cast<T*>(data);
}

// One exported function with the default attributes (not writable, enumerable or
// configurable) and no data.
struct FunctionExport {
  const char* name;
  napi_callback callback;
};
// Defines the functions on `target` in one call, in the given order.
napi_status defineFunctions(napi_env env, napi_value target, const std::vector<FunctionExport>& functions);

}  // namespace napi
