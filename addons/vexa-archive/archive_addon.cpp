// The vexa-archive add-on: extractTarGz(archive, destination, options?) runs one
// extraction on a host worker thread and settles a Promise with its result.
#include <memory>
#include <exception>
#include <optional>
#include <string>

#include "archive/extraction.hpp"
#include "napi/async_work.hpp"
#include "napi/binding_texts.hpp"
#include "napi/conversion.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/promise.hpp"
#include "napi/values.hpp"

namespace addons::archive {
namespace {

namespace texts = napi::texts::archive;

constexpr unsigned kDefaultWorkers = 2;

struct ExtractTask {
  std::string archive;
  std::string destination;
  unsigned workers = kDefaultWorkers;
  std::optional<common::IoResult<ExtractionResult>> outcome;
};

napi_value resultObject(napi_env env, const ExtractionResult& r) {
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return nullptr;
  if (!napi::setProperty(env, object, "durationMs", napi::makeDouble(env, r.duration_ms)) ||
      !napi::setProperty(env, object, "entries", napi::makeInt32(env, static_cast<std::int32_t>(r.entries))))
    return nullptr;
  return object;
}

napi_value rejectionValue(napi_env env, const common::IoError& e) {
  napi_value error = napi::makeError(env, e.message, "GenericFailure");
  if (!error) return nullptr;
  if (!napi::setProperty(env, error, "code", napi::makeString(env, texts::kExtractionFailedCode)) ||
      !napi::setProperty(env, error, "ioKind", napi::makeString(env, common::ioKindName(e.kind))))
    return nullptr;
  if (e.osCode && !napi::setProperty(env, error, "osCode", napi::makeInt32(env, *e.osCode))) return nullptr;
  return error;
}

// The Node-API failure that kept a value from being built, as a rejection.
napi_value pendingOrGeneric(napi_env env) {
  napi_value exception = nullptr;
  if (napi::isExceptionPending(env) && napi_get_and_clear_last_exception(env, &exception) == napi_ok) return exception;
  return napi::makeError(env, "cannot build the result", "GenericFailure");
}

napi_value ExtractTarGz(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 3);
  if (!args) return napi::throwError(env, "cannot read the arguments", "GenericFailure"), nullptr;
  auto archive = napi::requireString(env, args->values[0]);
  if (!archive) return nullptr;
  auto destination = napi::requireString(env, args->values[1]);
  if (!destination) return nullptr;

  double workers = kDefaultWorkers;
  napi_value options = args->values[2];
  if (!napi::isNullish(env, options)) {
    auto field = napi::readField(env, options, texts::kOptionsType, "fileWorkers");
    if (!field) return nullptr;
    if (!napi::isNullish(env, *field, false)) {
      auto n = napi::requireNumberField(env, *field, texts::kOptionsType, texts::kFileWorkersField);
      if (!n) return nullptr;
      workers = *n;
    }
  }
  if (workers != 1 && workers != 2) return napi::throwError(env, texts::kFileWorkersRange, "InvalidArg"), nullptr;
  if (archive->empty() || destination->empty())
    return napi::throwError(env, texts::kEmptyPaths, "InvalidArg"), nullptr;

  auto task = std::make_shared<ExtractTask>();
  task->archive = std::move(*archive);
  task->destination = std::move(*destination);
  task->workers = static_cast<unsigned>(workers);
  return napi::queuePromiseWork(
      env, "extractTarGz",
      {[task] {
         try {
           task->outcome = run_extraction(task->archive, task->destination, task->workers);
         } catch (const std::exception& e) {  // nothing may escape into the host's thread
           task->outcome = common::IoError::custom(common::IoKind::Other, e.what());
         }
       },
       [task](napi_env e, napi::Deferred& deferred) {
         const auto& outcome = *task->outcome;
         if (outcome.ok()) {
           napi_value result = resultObject(e, outcome.value());
           result ? deferred.resolve(e, result) : deferred.reject(e, pendingOrGeneric(e));
         } else {
           napi_value error = rejectionValue(e, outcome.error());
           deferred.reject(e, error ? error : pendingOrGeneric(e));
         }
       }});
}

napi_value NoConstructor(napi_env env, napi_callback_info) {
  napi::throwError(env, napi::texts::common::kNoConstructor, "GenericFailure");
  return nullptr;
}

napi_value Init(napi_env env, napi_value exports) {
  if (napi::defineFunctions(env, exports, {{"extractTarGz", ExtractTarGz}}) != napi_ok) return nullptr;
  napi_value taskClass = nullptr;
  if (napi_define_class(env, "ExtractTask", NAPI_AUTO_LENGTH, NoConstructor, nullptr, 0, nullptr, &taskClass) !=
          napi_ok ||
      napi_set_named_property(env, exports, "ExtractTask", taskClass) != napi_ok)
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::archive

VEXA_NAPI_MODULE(8, addons::archive::Init)
