#pragma once
// Conversions that throw on a value of the wrong type, with the binding's texts:
// "Expected a <kind>, got <type>" coded by the status a typed read would have failed with
// ("StringExpected", "NumberExpected", "BooleanExpected", "ObjectExpected"), and for an
// option field the same text followed by " on <OptionType>.<field>".

#include <node_api.h>

#include <optional>
#include <string>
#include <string_view>

namespace napi {

// "undefined", "null", "boolean", "number", "string", "symbol", "object", "function",
// "external", "bigint".
std::string_view typeName(napi_valuetype type);

// "Expected a <kind>, got <type>".
std::string expectedText(std::string_view kind, napi_valuetype got);
// "<text> on <OptionType>.<field>".
std::string onField(std::string text, std::string_view optionType, std::string_view field);

// The string's UTF-8 bytes, or nullopt after throwing.
std::optional<std::string> requireString(napi_env env, napi_value value);

// Reads `field` of an options object; nullopt after throwing (not an object, or the read
// failed). An absent field reads as undefined.
std::optional<napi_value> readField(napi_env env, napi_value options, std::string_view optionType,
                                    const char* field);

// The field's value converted, or nullopt after throwing with " on <type>.<field>".
std::optional<double> requireNumberField(napi_env env, napi_value value, std::string_view optionType,
                                         std::string_view field);
std::optional<bool> requireBoolField(napi_env env, napi_value value, std::string_view optionType,
                                     std::string_view field);

// True for undefined and, when `nullToo`, for null.
bool isNullish(napi_env env, napi_value value, bool nullToo = true);

}  // namespace napi
