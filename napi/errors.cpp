#include "napi/errors.hpp"

#include <string>

#include "napi/binding_texts.hpp"

namespace napi {
namespace {

napi_value makeString(napi_env env, std::string_view text) {
  napi_value v = nullptr;
  if (napi_create_string_utf8(env, text.data(), text.size(), &v) != napi_ok) return nullptr;
  return v;
}

}  // namespace

bool isExceptionPending(napi_env env) {
  bool pending = false;
  return napi_is_exception_pending(env, &pending) == napi_ok && pending;
}

napi_value makeError(napi_env env, std::string_view message, std::optional<std::string_view> code, ErrorKind kind) {
  napi_value msg = makeString(env, message);
  if (!msg) return nullptr;
  napi_value codeValue = nullptr;
  if (code && !(codeValue = makeString(env, *code))) return nullptr;
  napi_value err = nullptr;
  napi_status s = napi_generic_failure;
  switch (kind) {
    case ErrorKind::error: s = napi_create_error(env, codeValue, msg, &err); break;
    case ErrorKind::typeError: s = napi_create_type_error(env, codeValue, msg, &err); break;
    case ErrorKind::rangeError: s = napi_create_range_error(env, codeValue, msg, &err); break;
  }
  return s == napi_ok ? err : nullptr;
}

napi_value makeAbortError(napi_env env, std::string_view message, std::optional<std::string_view> code) {
  napi_value err = makeError(env, message, code);
  napi_value name = makeString(env, texts::common::kAbortError);
  if (!err || !name || napi_set_named_property(env, err, "name", name) != napi_ok) return nullptr;
  return err;
}

bool throwError(napi_env env, std::string_view message, std::optional<std::string_view> code, ErrorKind kind) {
  if (isExceptionPending(env)) return false;
  // The C throwers take NUL-terminated texts.
  const std::string msg(message);
  const std::string codeText = code ? std::string(*code) : std::string();
  const char* c = code ? codeText.c_str() : nullptr;
  switch (kind) {
    case ErrorKind::error: napi_throw_error(env, c, msg.c_str()); break;
    case ErrorKind::typeError: napi_throw_type_error(env, c, msg.c_str()); break;
    case ErrorKind::rangeError: napi_throw_range_error(env, c, msg.c_str()); break;
  }
  return false;
}

bool check(napi_env env, napi_status status, std::string_view message) {
  if (status == napi_ok) return true;
  throwError(env, message);
  return false;
}

}  // namespace napi
