#pragma once
// Reading option objects field by field, in declared order, with the binding layer's
// texts: a failed property read throws "Failed to get property", an undefined required
// field "Missing field `<name>`" (code "InvalidArg"), and a value that does not convert
// "<conversion message> on <OptionType>.<field>" coded by the failed call's status. Also
// the call plumbing the option-reading add-ons share, so their texts stay the same.

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace napi::options {

inline constexpr std::string_view kFailedToGetProperty = "Failed to get property";
inline constexpr std::string_view kFailedToInitialize = "Failed to initialize napi function call.";
inline constexpr std::string_view kBufferReference = "Failed to create reference from Buffer";
inline constexpr std::string_view kBufferInfo = "Failed to get Buffer pointer and length";
inline constexpr std::string_view kArrayLength = "Failed to get Array length";

// "Missing field `name`".
std::string missingField(std::string_view field);
// "Failed to get element with index `i`".
std::string elementIndex(std::uint32_t index);
// "Failed to register function `name`".
std::string registerFunction(std::string_view name);

// The call's first `count` arguments, undefined where the caller passed fewer. Nullopt
// after throwing "Failed to initialize napi function call." coded by the status.
std::optional<std::vector<napi_value>> arguments(napi_env env, napi_callback_info info, std::size_t count);

// Sets `target.name` to a new function (writable, enumerable, configurable). False after
// throwing "Failed to register function `nativeName`" coded by the status.
bool exportFunction(napi_env env, napi_value target, const char* name, const char* nativeName, napi_callback cb);

// A Buffer held by a reference for as long as this object lives; the bytes are read in
// place.
class BufferRef {
 public:
  BufferRef() = default;
  BufferRef(napi_env env, napi_ref ref, const std::uint8_t* data, std::size_t size)
      : env_(env), ref_(ref), data_(data), size_(size) {}
  BufferRef(BufferRef&& o) noexcept { *this = std::move(o); }
  BufferRef& operator=(BufferRef&& o) noexcept;
  BufferRef(const BufferRef&) = delete;
  BufferRef& operator=(const BufferRef&) = delete;
  ~BufferRef();
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  napi_env env_ = nullptr;
  napi_ref ref_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A failed conversion: the message and the status it failed with. Nothing is thrown yet,
// so the caller can add the field suffix.
struct Failure {
  std::string message;
  napi_status status = napi_generic_failure;
};

template <typename T>
struct Converted {
  std::optional<T> value;
  Failure failure;
  explicit operator bool() const { return value.has_value(); }
};

Converted<double> toDouble(napi_env env, napi_value v);
Converted<std::int32_t> toInt32(napi_env env, napi_value v);
Converted<std::uint32_t> toUint32(napi_env env, napi_value v);
Converted<bool> toBool(napi_env env, napi_value v);
Converted<std::string> toString(napi_env env, napi_value v);
Converted<BufferRef> toBuffer(napi_env env, napi_value v);
Converted<std::vector<BufferRef>> toBufferArray(napi_env env, napi_value v);
Converted<std::vector<std::string>> toStringArray(napi_env env, napi_value v);

// Throws the failure as is (an argument) or with " on <type>.<field>" (an option field).
void throwFailure(napi_env env, const Failure& f);
void throwFieldFailure(napi_env env, const Failure& f, std::string_view optionType, std::string_view field);

// Reads one field. Nullopt after throwing "Failed to get property". An absent field gives
// undefined.
std::optional<napi_value> get(napi_env env, napi_value object, const char* field);
bool isUndefined(napi_env env, napi_value v);

// A reader over one options object that stops at the first failure.
class Reader {
 public:
  Reader(napi_env env, napi_value object, std::string_view optionType)
      : env_(env), object_(object), type_(optionType) {}
  bool failed() const { return failed_; }

  // Required fields: throw "Missing field" when undefined.
  std::optional<double> requiredDouble(const char* field) { return required(field, &options::toDouble); }
  std::optional<std::int32_t> requiredInt32(const char* field) { return required(field, &options::toInt32); }
  std::optional<std::uint32_t> requiredUint32(const char* field) { return required(field, &options::toUint32); }
  std::optional<BufferRef> requiredBuffer(const char* field) { return required(field, &options::toBuffer); }
  // Optional fields: nullopt when undefined (check failed() to tell a throw apart).
  std::optional<bool> optionalBool(const char* field) { return optional(field, &options::toBool); }
  std::optional<BufferRef> optionalBuffer(const char* field) { return optional(field, &options::toBuffer); }
  std::optional<std::vector<BufferRef>> optionalBufferArray(const char* field) {
    return optional(field, &options::toBufferArray);
  }
  std::optional<std::vector<std::string>> optionalStringArray(const char* field) {
    return optional(field, &options::toStringArray);
  }

 private:
  template <typename T>
  std::optional<T> required(const char* field, Converted<T> (*convert)(napi_env, napi_value)) {
    auto v = read(field);
    if (!v) return std::nullopt;
    if (isUndefined(env_, *v)) return missing(field), std::nullopt;
    return finish(field, convert(env_, *v));
  }
  template <typename T>
  std::optional<T> optional(const char* field, Converted<T> (*convert)(napi_env, napi_value)) {
    auto v = read(field);
    if (!v || isUndefined(env_, *v)) return std::nullopt;
    return finish(field, convert(env_, *v));
  }
  template <typename T>
  std::optional<T> finish(const char* field, Converted<T> c) {
    if (!c) {
      failed_ = true;
      throwFieldFailure(env_, c.failure, type_, field);
      return std::nullopt;
    }
    return std::move(c.value);
  }
  std::optional<napi_value> read(const char* field);
  void missing(const char* field);

  napi_env env_;
  napi_value object_;
  std::string_view type_;
  bool failed_ = false;
};

}  // namespace napi::options
