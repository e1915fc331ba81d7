#include "napi/options.hpp"

#include "napi/conversion.hpp"
#include "napi/errors.hpp"
#include "napi/status.hpp"
#include "napi/values.hpp"

namespace napi::options {
namespace {

std::string expected(std::string_view kind, napi_env env, napi_value v) {
  return expectedText(kind, typeOf(env, v).value_or(napi_undefined));
}

template <typename T>
Converted<T> fail(std::string message, napi_status status) {
  Converted<T> c;
  c.failure = Failure{std::move(message), status};
  return c;
}

template <typename T>
Converted<T> ok(T value) {
  Converted<T> c;
  c.value = std::move(value);
  return c;
}

}  // namespace

std::string missingField(std::string_view field) { return "Missing field `" + std::string(field) + "`"; }
std::string elementIndex(std::uint32_t index) {
  return "Failed to get element with index `" + std::to_string(index) + "`";
}
std::string registerFunction(std::string_view name) {
  return "Failed to register function `" + std::string(name) + "`";
}

std::optional<std::vector<napi_value>> arguments(napi_env env, napi_callback_info info, std::size_t count) {
  std::vector<napi_value> argv(count, nullptr);
  std::size_t argc = count;
  napi_status s = napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  if (s != napi_ok) return throwStatus(env, s, kFailedToInitialize), std::nullopt;
  for (std::size_t i = argc; i < count; ++i) napi_get_undefined(env, &argv[i]);
  return argv;
}

bool exportFunction(napi_env env, napi_value target, const char* name, const char* nativeName, napi_callback cb) {
  napi_value fn = nullptr;
  napi_status s = napi_create_function(env, name, NAPI_AUTO_LENGTH, cb, nullptr, &fn);
  if (s == napi_ok) s = napi_set_named_property(env, target, name, fn);
  if (s != napi_ok) return throwStatus(env, s, registerFunction(nativeName));
  return true;
}

BufferRef& BufferRef::operator=(BufferRef&& o) noexcept {
  if (this != &o) {
    this->~BufferRef();
    env_ = o.env_;
    ref_ = o.ref_;
    data_ = o.data_;
    size_ = o.size_;
    o.ref_ = nullptr;
    o.env_ = nullptr;
  }
  return *this;
}

BufferRef::~BufferRef() {
  if (ref_) napi_delete_reference(env_, ref_);
  ref_ = nullptr;
}

Converted<double> toDouble(napi_env env, napi_value v) {
  double d = 0;
  napi_status s = napi_get_value_double(env, v, &d);
  if (s != napi_ok) return fail<double>(expected("number", env, v), s);
  return ok(d);
}

Converted<std::int32_t> toInt32(napi_env env, napi_value v) {
  std::int32_t i = 0;
  napi_status s = napi_get_value_int32(env, v, &i);
  if (s != napi_ok) return fail<std::int32_t>(expected("number", env, v), s);
  return ok(i);
}

Converted<std::uint32_t> toUint32(napi_env env, napi_value v) {
  std::uint32_t i = 0;
  napi_status s = napi_get_value_uint32(env, v, &i);
  if (s != napi_ok) return fail<std::uint32_t>(expected("number", env, v), s);
  return ok(i);
}

Converted<bool> toBool(napi_env env, napi_value v) {
  bool b = false;
  napi_status s = napi_get_value_bool(env, v, &b);
  if (s != napi_ok) return fail<bool>(expected("boolean", env, v), s);
  return ok(b);
}

Converted<std::string> toString(napi_env env, napi_value v) {
  std::size_t n = 0;
  napi_status s = napi_get_value_string_utf8(env, v, nullptr, 0, &n);
  if (s != napi_ok) return fail<std::string>(expected("string", env, v), s);
  std::string out(n + 1, '\0');
  s = napi_get_value_string_utf8(env, v, out.data(), out.size(), &n);
  if (s != napi_ok) return fail<std::string>(expected("string", env, v), s);
  out.resize(n);
  return ok(std::move(out));
}

Converted<BufferRef> toBuffer(napi_env env, napi_value v) {
  napi_ref ref = nullptr;
  napi_status s = napi_create_reference(env, v, 1, &ref);
  if (s != napi_ok) return fail<BufferRef>(std::string(kBufferReference), s);
  void* data = nullptr;
  std::size_t size = 0;
  bool isBuffer = false;
  s = napi_is_buffer(env, v, &isBuffer);
  if (s == napi_ok && !isBuffer) s = napi_invalid_arg;
  if (s == napi_ok) s = napi_get_buffer_info(env, v, &data, &size);
  if (s != napi_ok) {
    napi_delete_reference(env, ref);
    return fail<BufferRef>(std::string(kBufferInfo), s);
  }
  return ok(BufferRef(env, ref, static_cast<const std::uint8_t*>(data), size));
}

namespace {

template <typename T>
Converted<std::vector<T>> toArray(napi_env env, napi_value v, Converted<T> (*convert)(napi_env, napi_value)) {
  std::uint32_t n = 0;
  napi_status s = napi_get_array_length(env, v, &n);
  if (s != napi_ok) return fail<std::vector<T>>(std::string(kArrayLength), s);
  std::vector<T> out;
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    napi_value e = nullptr;
    s = napi_get_element(env, v, i, &e);
    if (s != napi_ok) return fail<std::vector<T>>(elementIndex(i), s);
    auto c = convert(env, e);
    if (!c) return fail<std::vector<T>>(std::move(c.failure.message), c.failure.status);
    out.push_back(std::move(*c.value));
  }
  return ok(std::move(out));
}

}  // namespace

Converted<std::vector<BufferRef>> toBufferArray(napi_env env, napi_value v) { return toArray(env, v, &toBuffer); }
Converted<std::vector<std::string>> toStringArray(napi_env env, napi_value v) { return toArray(env, v, &toString); }

void throwFailure(napi_env env, const Failure& f) { throwStatus(env, f.status, f.message); }

void throwFieldFailure(napi_env env, const Failure& f, std::string_view optionType, std::string_view field) {
  throwStatus(env, f.status, onField(f.message, optionType, field));
}

std::optional<napi_value> get(napi_env env, napi_value object, const char* field) {
  napi_value v = nullptr;
  napi_status s = napi_get_named_property(env, object, field, &v);
  if (s != napi_ok) {
    // The host's own exception (a throwing getter, a value that is no object) gives way to
    // the binding's text.
    if (isExceptionPending(env)) {
      napi_value ignored = nullptr;
      napi_get_and_clear_last_exception(env, &ignored);
    }
    if (!isExceptionPending(env)) throwStatus(env, s, kFailedToGetProperty);
    return std::nullopt;
  }
  return v;
}

bool isUndefined(napi_env env, napi_value v) { return napi::isNullish(env, v, false); }

std::optional<napi_value> Reader::read(const char* field) {
  if (failed_) return std::nullopt;
  auto v = get(env_, object_, field);
  if (!v) failed_ = true;
  return v;
}

void Reader::missing(const char* field) {
  failed_ = true;
  throwStatus(env_, napi_invalid_arg, missingField(field));
}

}  // namespace napi::options
