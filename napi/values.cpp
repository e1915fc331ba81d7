#include "napi/values.hpp"

namespace napi {

std::optional<CallArgs> callArgs(napi_env env, napi_callback_info info, std::size_t capacity) {
  CallArgs args;
  args.values.assign(capacity, nullptr);
  std::size_t argc = capacity;
  if (napi_get_cb_info(env, info, &argc, capacity ? args.values.data() : nullptr, &args.self, &args.data) !=
      napi_ok) {
    return std::nullopt;
  }
  args.count = argc;
  return args;
}

std::optional<napi_valuetype> typeOf(napi_env env, napi_value value) {
  napi_valuetype t;
  if (!value || napi_typeof(env, value, &t) != napi_ok) return std::nullopt;
  return t;
}

bool isType(napi_env env, napi_value value, napi_valuetype type) {
  auto t = typeOf(env, value);
  return t && *t == type;
}

std::optional<std::size_t> utf8Length(napi_env env, napi_value value) {
  std::size_t len = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &len) != napi_ok) return std::nullopt;
  return len;
}

std::optional<std::string> toString(napi_env env, napi_value value) {
  auto len = utf8Length(env, value);
  if (!len) return std::nullopt;
  std::string out(*len + 1, '\0');
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, out.data(), out.size(), &copied) != napi_ok) return std::nullopt;
  out.resize(copied);
  return out;
}

std::optional<double> toDouble(napi_env env, napi_value value) {
  double d;
  if (napi_get_value_double(env, value, &d) != napi_ok) return std::nullopt;
  return d;
}

std::optional<std::int32_t> toInt32(napi_env env, napi_value value) {
  std::int32_t v;
  if (napi_get_value_int32(env, value, &v) != napi_ok) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> toUint32(napi_env env, napi_value value) {
  std::uint32_t v;
  if (napi_get_value_uint32(env, value, &v) != napi_ok) return std::nullopt;
  return v;
}

std::optional<std::int64_t> toInt64(napi_env env, napi_value value) {
  std::int64_t v;
  if (napi_get_value_int64(env, value, &v) != napi_ok) return std::nullopt;
  return v;
}

std::optional<bool> toBool(napi_env env, napi_value value) {
  bool v;
  if (napi_get_value_bool(env, value, &v) != napi_ok) return std::nullopt;
  return v;
}

napi_value makeString(napi_env env, std::string_view utf8) {
  napi_value v = nullptr;
  if (napi_create_string_utf8(env, utf8.data(), utf8.size(), &v) != napi_ok) return nullptr;
  return v;
}

napi_value makeUint32(napi_env env, std::uint32_t value) {
  napi_value v = nullptr;
  if (napi_create_uint32(env, value, &v) != napi_ok) return nullptr;
  return v;
}

napi_value makeInt32(napi_env env, std::int32_t value) {
  napi_value v = nullptr;
  if (napi_create_int32(env, value, &v) != napi_ok) return nullptr;
  return v;
}

napi_value makeDouble(napi_env env, double value) {
  napi_value v = nullptr;
  if (napi_create_double(env, value, &v) != napi_ok) return nullptr;
  return v;
}

napi_value makeBool(napi_env env, bool value) {
  napi_value v = nullptr;
  if (napi_get_boolean(env, value, &v) != napi_ok) return nullptr;
  return v;
}

napi_value undefinedValue(napi_env env) {
  napi_value v = nullptr;
  napi_get_undefined(env, &v);
  return v;
}

napi_value nullValue(napi_env env) {
  napi_value v = nullptr;
  napi_get_null(env, &v);
  return v;
}

bool setProperty(napi_env env, napi_value object, const char* name, napi_value value) {
  return value && napi_set_named_property(env, object, name, value) == napi_ok;
}

napi_status defineFunctions(napi_env env, napi_value target, const std::vector<FunctionExport>& functions) {
  std::vector<napi_property_descriptor> props;
  props.reserve(functions.size());
  for (const auto& f : functions) {
    props.push_back(napi_property_descriptor{f.name, nullptr, f.callback, nullptr, nullptr, nullptr, napi_default,
                                             nullptr});
  }
  return napi_define_properties(env, target, props.size(), props.data());
}

}  // namespace napi
