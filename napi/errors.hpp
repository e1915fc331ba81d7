#pragma once
// Throwing and making script errors. Every thrower leaves an exception pending only when
// none is pending yet, so the first failure of a call is the one script sees.

#include <node_api.h>

#include <optional>
#include <string_view>

namespace napi {

enum class ErrorKind { error, typeError, rangeError };

// Throws an Error, TypeError or RangeError with the message and, when given, a `code`
// property. Returns false so callers can write `return throwError(...), nullptr`.
bool throwError(napi_env env, std::string_view message, std::optional<std::string_view> code = std::nullopt,
                ErrorKind kind = ErrorKind::error);
inline bool throwTypeError(napi_env env, std::string_view message,
                           std::optional<std::string_view> code = std::nullopt) {
  return throwError(env, message, code, ErrorKind::typeError);
}
inline bool throwRangeError(napi_env env, std::string_view message,
                            std::optional<std::string_view> code = std::nullopt) {
  return throwError(env, message, code, ErrorKind::rangeError);
}

// An error object (not thrown), e.g. to reject a Promise. Null when it cannot be made.
napi_value makeError(napi_env env, std::string_view message, std::optional<std::string_view> code = std::nullopt,
                     ErrorKind kind = ErrorKind::error);
// An Error whose `name` is "AbortError", as cancelled operations reject.
napi_value makeAbortError(napi_env env, std::string_view message,
                          std::optional<std::string_view> code = std::nullopt);

// True for napi_ok. Otherwise throws an Error with the given message (when nothing is
// pending yet) and returns false.
bool check(napi_env env, napi_status status, std::string_view message);

bool isExceptionPending(napi_env env);

}  // namespace napi
