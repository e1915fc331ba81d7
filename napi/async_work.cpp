#include "napi/async_work.hpp"

#include <memory>
#include <string>

#include "napi/binding_texts.hpp"
#include "napi/errors.hpp"
#include "napi/status.hpp"

namespace napi {
namespace {

struct Job {
  explicit Job(napi_env env, PromiseWork w) : deferred(env), work(std::move(w)) {}
  Deferred deferred;
  PromiseWork work;
  napi_async_work handle = nullptr;
};

void Execute(napi_env, void* data) { static_cast<Job*>(data)->work.execute(); }

void Complete(napi_env env, napi_status status, void* data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  napi_delete_async_work(env, job->handle);
  if (status == napi_cancelled) {
    job->deferred.reject(env, makeAbortError(env, texts::common::kAbortError, texts::common::kCancelledCode));
    return;
  }
  job->work.complete(env, job->deferred);
  // A completion that could not settle leaves the Promise rejected rather than pending.
  if (!job->deferred.settled()) job->deferred.reject(env, makeError(env, "asynchronous work did not settle", "GenericFailure"));
}

}  // namespace

napi_value queuePromiseWork(napi_env env, std::string_view resourceName, PromiseWork work) {
  auto job = std::make_unique<Job>(env, std::move(work));
  napi_value promise = job->deferred.promise();
  if (!promise) return throwError(env, "cannot create a Promise", "GenericFailure"), nullptr;
  napi_value name = nullptr;
  napi_status s = napi_create_string_utf8(env, resourceName.data(), resourceName.size(), &name);
  if (s != napi_ok) return throwStatus(env, s, "cannot name the asynchronous work"), nullptr;
  s = napi_create_async_work(env, nullptr, name, Execute, Complete, job.get(), &job->handle);
  if (s != napi_ok) return throwStatus(env, s, "cannot create the asynchronous work"), nullptr;
  s = napi_queue_async_work(env, job->handle);
  if (s != napi_ok) {
    napi_delete_async_work(env, job->handle);
    return throwStatus(env, s, "cannot queue the asynchronous work"), nullptr;
  }
  job.release();  // owned by the work until Complete
  return promise;
}

}  // namespace napi
