// Test add-on over the napi helpers: every export exercises one helper from script.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "napi/cleanup_hook.hpp"
#include "napi/errors.hpp"
#include "napi/main_queue_pump.hpp"
#include "napi/module.hpp"
#include "napi/promise.hpp"
#include "napi/status.hpp"
#include "napi/threadsafe_function.hpp"
#include "napi/type_tag.hpp"
#include "napi/values.hpp"
#include "platform/dispatch.hpp"

namespace {

constexpr napi::TypeTag kCounterTag{0x7665786174657374ULL, 0x636f756e74657231ULL};

struct Counter {
  int value = 0;
};

// echo(string) -> the same string through a UTF-8 round trip; the byte length as second result.
napi_value Echo(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return nullptr;
  if (args->count != 1 || !napi::isType(env, args->values[0], napi_string)) {
    napi::throwTypeError(env, "echo_needs_string", "ERR_ECHO");
    return nullptr;
  }
  auto s = napi::toString(env, args->values[0]);
  if (!s) return napi::throwError(env, "echo_failed"), nullptr;
  return napi::makeString(env, *s);
}

// utf8Length(string) -> number of UTF-8 bytes.
napi_value Utf8Length(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  auto n = args ? napi::utf8Length(env, args->values[0]) : std::nullopt;
  if (!n) return napi::throwTypeError(env, "not_a_string"), nullptr;
  return napi::makeDouble(env, static_cast<double>(*n));
}

// fail(kind, message, code?) throws the requested error.
napi_value Fail(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 3);
  if (!args) return nullptr;
  auto kind = napi::toString(env, args->values[0]).value_or("error");
  auto message = napi::toString(env, args->values[1]).value_or("");
  std::optional<std::string> code;
  if (args->count > 2) code = napi::toString(env, args->values[2]);
  napi::ErrorKind k = kind == "type" ? napi::ErrorKind::typeError
                      : kind == "range" ? napi::ErrorKind::rangeError
                                        : napi::ErrorKind::error;
  napi::throwError(env, message, code ? std::optional<std::string_view>(*code) : std::nullopt, k);
  napi::throwError(env, "second_throw_is_ignored");
  return nullptr;
}

// checkFailure() -> throws through check() on a failed status.
napi_value CheckFailure(napi_env env, napi_callback_info) {
  napi::check(env, napi_generic_failure, "helper_check_failed");
  return nullptr;
}

// statusError(n) -> throws an Error coded with the name of status n.
napi_value StatusError(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return nullptr;
  const auto n = napi::toInt32(env, args->values[0]);
  napi::throwStatus(env, static_cast<napi_status>(n.value_or(0)), "status_error");
  return nullptr;
}

// abortError(message) -> an AbortError object (not thrown).
napi_value AbortErrorValue(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  return napi::makeAbortError(env, napi::toString(env, args->values[0]).value_or(""));
}

// later(ms, value, reject) -> Promise settled from a main-queue timer, through the pump.
napi_value Later(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 3);
  if (!args) return nullptr;
  auto ms = napi::toDouble(env, args->values[0]).value_or(0);
  auto value = napi::toString(env, args->values[1]).value_or("");
  bool reject = napi::toBool(env, args->values[2]).value_or(false);
  auto deferred = std::make_shared<napi::Deferred>(env);
  napi_value promise = deferred->promise();
  if (!promise || !napi::startMainQueuePump(env)) return napi::throwError(env, "pump_failed"), nullptr;
  static std::vector<platform::DelayedWork> timers;  // kept so they are not cancelled
  timers.push_back(platform::Queue::main().asyncAfter(
      std::chrono::microseconds(static_cast<long long>(ms * 1000)), [env, deferred, value, reject] {
        napi_handle_scope scope;
        napi_open_handle_scope(env, &scope);
        if (reject) {
          deferred->reject(env, napi::makeError(env, value, "ERR_LATER"));
        } else {
          deferred->resolve(env, napi::makeString(env, value));
        }
        napi_close_handle_scope(env, scope);
      }));
  return promise;
}

// fromThread(value) -> Promise resolved by work that a background thread posts to the
// main queue (async handle path) and, separately, through a thread-safe function.
napi_value FromThread(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 2);
  auto value = napi::toString(env, args->values[0]).value_or("");
  bool viaTsfn = napi::toBool(env, args->values[1]).value_or(false);
  auto deferred = std::make_shared<napi::Deferred>(env);
  napi_value promise = deferred->promise();
  if (viaTsfn) {
    auto tsfn = napi::ThreadSafeFunction::create(env, "napi-test");
    if (!tsfn) return napi::throwError(env, "tsfn_failed"), nullptr;
    std::thread([tsfn, deferred, value] {
      tsfn->post([deferred, value](napi_env e) {
        if (e) deferred->resolve(e, napi::makeString(e, value + ":" + std::to_string(platform::isMainThread())));
      });
      tsfn->release();
    }).detach();
  } else {
    if (!napi::startMainQueuePump(env)) return napi::throwError(env, "pump_failed"), nullptr;
    std::thread([env, deferred, value] {
      platform::Queue::main().async([env, deferred, value] {
        napi_handle_scope scope;
        napi_open_handle_scope(env, &scope);
        deferred->resolve(env, napi::makeString(env, value + ":" + std::to_string(platform::isMainThread())));
        napi_close_handle_scope(env, scope);
      });
    }).detach();
  }
  return promise;
}

napi_value MakeCounter(napi_env env, napi_callback_info) {
  napi_value obj;
  if (!napi::check(env, napi_create_object(env, &obj), "object_failed")) return nullptr;
  auto* c = new Counter();
  if (!napi::wrapTagged(env, obj, c, kCounterTag)) {
    delete c;
    return napi::throwError(env, "wrap_failed"), nullptr;
  }
  return obj;
}

// bump(counter) -> new count; TypeError for anything not made by makeCounter.
napi_value Bump(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  auto* c = napi::unwrapTagged<Counter>(env, args->values[0], kCounterTag);
  if (!c) return napi::throwTypeError(env, "not_a_counter"), nullptr;
  return napi::makeInt32(env, ++c->value);
}

// onTeardown(path) -> writes "torn down" to path when the environment ends.
napi_value OnTeardown(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  auto path = napi::toString(env, args->values[0]);
  if (!path) return napi::throwTypeError(env, "path_required"), nullptr;
  if (!napi::addCleanupHook(env, [p = *path] {
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
          ssize_t r = ::write(fd, "torn down", 9);
          (void)r;
          ::close(fd);
        }
      })) {
    return napi::throwError(env, "hook_failed"), nullptr;
  }
  return napi::undefinedValue(env);
}

napi_value IsMainThread(napi_env env, napi_callback_info) { return napi::makeBool(env, platform::isMainThread()); }

napi_value Init(napi_env env, napi_value exports) {
  napi_status s = napi::defineFunctions(env, exports,
                                        {{"echo", Echo},
                                         {"utf8Length", Utf8Length},
                                         {"fail", Fail},
                                         {"checkFailure", CheckFailure},
                                         {"statusError", StatusError},
                                         {"abortError", AbortErrorValue},
                                         {"later", Later},
                                         {"fromThread", FromThread},
                                         {"makeCounter", MakeCounter},
                                         {"bump", Bump},
                                         {"onTeardown", OnTeardown},
                                         {"isMainThread", IsMainThread}});
  if (!napi::check(env, s, "napi_test_registration_failed")) return nullptr;
  return exports;
}

}  // namespace

VEXA_NAPI_MODULE(8, Init)
