#pragma once
// Node-API statuses as script sees them: a failed call becomes an Error whose `code` is
// the status's name.

#include <node_api.h>

#include <string_view>

namespace napi {

// "Ok", "InvalidArg", ... by status number 0 to 22; "Unknown" for any other.
std::string_view statusName(napi_status status);

// Throws an Error with the message and the status's name as its code. Returns false.
bool throwStatus(napi_env env, napi_status status, std::string_view message);

}  // namespace napi
