#include "napi/threadsafe_function.hpp"

#include <string>

#include "napi/values.hpp"

namespace napi {
namespace {

void callJs(napi_env env, napi_value /*js_cb*/, void* /*context*/, void* data) {
  std::unique_ptr<ThreadSafeFunction::Work> work(static_cast<ThreadSafeFunction::Work*>(data));
  if (work && *work) (*work)(env);
}

}  // namespace

std::shared_ptr<ThreadSafeFunction> ThreadSafeFunction::create(napi_env env, std::string_view resourceName) {
  napi_value name = makeString(env, resourceName);
  if (!name) return nullptr;
  std::shared_ptr<ThreadSafeFunction> f(new ThreadSafeFunction());
  if (napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, nullptr, callJs,
                                      &f->tsfn_) != napi_ok) {
    return nullptr;
  }
  napi_unref_threadsafe_function(env, f->tsfn_);
  return f;
}

ThreadSafeFunction::~ThreadSafeFunction() { release(); }

bool ThreadSafeFunction::post(Work work) {
  if (!tsfn_ || released_) return false;
  auto* heap = new Work(std::move(work));
  if (napi_call_threadsafe_function(tsfn_, heap, napi_tsfn_nonblocking) != napi_ok) {
    delete heap;
    return false;
  }
  return true;
}

void ThreadSafeFunction::release() {
  if (!tsfn_ || released_) return;
  released_ = true;
  napi_release_threadsafe_function(tsfn_, napi_tsfn_release);
}

bool ThreadSafeFunction::ref(napi_env env) { return tsfn_ && napi_ref_threadsafe_function(env, tsfn_) == napi_ok; }
bool ThreadSafeFunction::unref(napi_env env) {
  return tsfn_ && napi_unref_threadsafe_function(env, tsfn_) == napi_ok;
}

}  // namespace napi
