#include "napi/conversion.hpp"

#include "napi/errors.hpp"
#include "napi/values.hpp"

namespace napi {

std::string expectedText(std::string_view kind, napi_valuetype got) {
  return "Expected a " + std::string(kind) + ", got " + std::string(typeName(got));
}

std::string onField(std::string text, std::string_view optionType, std::string_view field) {
  return text + " on " + std::string(optionType) + "." + std::string(field);
}

std::string_view typeName(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "boolean";
    case napi_number: return "number";
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    case napi_object: return "object";
    case napi_function: return "function";
    case napi_external: return "external";
    case napi_bigint: return "bigint";
  }
  return "unknown";
}

bool isNullish(napi_env env, napi_value value, bool nullToo) {
  auto t = typeOf(env, value);
  return t && (*t == napi_undefined || (nullToo && *t == napi_null));
}

std::optional<std::string> requireString(napi_env env, napi_value value) {
  auto t = typeOf(env, value);
  if (!t) return throwError(env, "cannot read the value's type", "GenericFailure"), std::nullopt;
  if (*t != napi_string) return throwError(env, expectedText("string", *t), "StringExpected"), std::nullopt;
  auto s = toString(env, value);
  if (!s) throwError(env, "cannot read the string", "StringExpected");
  return s;
}

std::optional<napi_value> readField(napi_env env, napi_value options, std::string_view optionType,
                                    const char* field) {
  auto t = typeOf(env, options);
  if (!t) return throwError(env, "cannot read the value's type", "GenericFailure"), std::nullopt;
  if (*t != napi_object && *t != napi_function)
    return throwError(env, expectedText("object", *t) + " for " + std::string(optionType), "ObjectExpected"),
           std::nullopt;
  napi_value v = nullptr;
  if (napi_get_named_property(env, options, field, &v) != napi_ok) {
    if (!isExceptionPending(env)) throwError(env, onField("cannot read the field", optionType, field), "GenericFailure");
    return std::nullopt;
  }
  return v;
}

std::optional<double> requireNumberField(napi_env env, napi_value value, std::string_view optionType,
                                         std::string_view field) {
  auto t = typeOf(env, value);
  if (!t || *t != napi_number) {
    throwError(env, onField(expectedText("number", t.value_or(napi_undefined)), optionType, field), "NumberExpected");
    return std::nullopt;
  }
  return toDouble(env, value);
}

std::optional<bool> requireBoolField(napi_env env, napi_value value, std::string_view optionType,
                                     std::string_view field) {
  auto t = typeOf(env, value);
  if (!t || *t != napi_boolean) {
    throwError(env, onField(expectedText("boolean", t.value_or(napi_undefined)), optionType, field), "BooleanExpected");
    return std::nullopt;
  }
  return toBool(env, value);
}

}  // namespace napi
