#pragma once
// A shared library opened when one of its functions is first called, not when the program
// starts: a program that starts often and seldom needs a heavy library (recbridge-mcp and
// TLS, or ICU's locale data) does not pay for mapping and relocating it on every start.

#include <atomic>
#include <mutex>
#include <string>

namespace platform {

class OnDemandLibrary {
 public:
  explicit OnDemandLibrary(std::string soname) : soname_(std::move(soname)) {}
  // Opens the library once; false when it cannot be opened.
  bool load();
  // Why it could not be opened ("<soname>: <loader's reason>"); empty while it is open or untried.
  const std::string& error() const { return error_; }
  const std::string& soname() const { return soname_; }
  // The function of that name in the library; a missing library or function stops the
  // program with a message (callers that can do without it ask load() first).
  void* function(const char* name);

 private:
  std::string soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::string error_;
};

// One function of an on-demand library, called like the function itself.
template <class F>
struct OnDemandFunction;
template <class R, class... A>
struct OnDemandFunction<R(A...)> {
  OnDemandLibrary& library;
  const char* name;
  mutable std::atomic<R (*)(A...)> resolved{nullptr};
  R operator()(A... a) const {
    auto f = resolved.load(std::memory_order_acquire);
    if (!f) {
      f = reinterpret_cast<R (*)(A...)>(library.function(name));
      resolved.store(f, std::memory_order_release);
    }
    return f(a...);
  }
};
// A function with a variable argument list (printf-like, or libcurl's option setters).
template <class R, class... A>
struct OnDemandFunction<R(A..., ...)> {
  OnDemandLibrary& library;
  const char* name;
  mutable std::atomic<R (*)(A..., ...)> resolved{nullptr};
  template <class... V>
  R operator()(A... a, V... v) const {
    auto f = resolved.load(std::memory_order_acquire);
    if (!f) {
      f = reinterpret_cast<R (*)(A..., ...)>(library.function(name));
      resolved.store(f, std::memory_order_release);
    }
    return f(a..., v...);
  }
};

}  // namespace platform
