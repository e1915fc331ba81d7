// The vexa-file-access-permissions add-on: permission operations as Promise work on the
// host's worker threads, the history owner lock on the script thread, and the owner-only
// writer classes.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "napi/async_work.hpp"
#include "napi/binding_texts.hpp"
#include "napi/conversion.hpp"
#include "napi/errors.hpp"
#include "napi/module.hpp"
#include "napi/promise.hpp"
#include "napi/type_tag.hpp"
#include "napi/values.hpp"
#include "permissions/history_owner_lock.hpp"
#include "permissions/owner_only_writer.hpp"
#include "permissions/permission_operations.hpp"

namespace addons::file_access_permissions {
namespace {

namespace texts = napi::texts::file_access_permissions;

constexpr napi::TypeTag kLockTag{0x76657861686c6f63ULL, 0x6b2d686973746f72ULL};
constexpr napi::TypeTag kWriterTag{0x766578616f6f7772ULL, 0x697465722d737461ULL};
// Passed to a class's constructor by the add-on itself; script cannot make it.
const char kInternalConstruction = 0;

struct Classes {
  napi_ref lock = nullptr;
  napi_ref writer = nullptr;
};

Classes* classes(napi_env env) { return napi::instanceData<Classes>(env); }

napi_value operationError(napi_env env, const OperationError& e) {
  return napi::makeError(env, e.message(), error_code(e.error));
}

napi_value plainError(napi_env env, const std::string& message) {
  return napi::makeError(env, message, texts::kGenericFailureCode);
}

// Queues one permission operation; fulfils with undefined.
napi_value queueOperation(napi_env env, const char* name, std::string_view context,
                          std::function<OperationResult()> operation) {
  auto outcome = std::make_shared<std::optional<OperationResult>>();
  return napi::queuePromiseWork(env, name,
                                {[outcome, context, operation = std::move(operation)] {
                                   try {
                                     *outcome = operation();
                                   } catch (const std::exception& e) {  // nothing may escape into the host's thread
                                     *outcome = OperationResult(OperationError{context, IoError::custom(IoKind::Other, e.what())});
                                   }
                                 },
                                 [outcome](napi_env e, napi::Deferred& deferred) {
                                   if ((*outcome)->ok()) {
                                     deferred.resolve(e, napi::undefinedValue(e));
                                   } else {
                                     deferred.reject(e, operationError(e, (*outcome)->error()));
                                   }
                                 }});
}

std::optional<std::string> pathArgument(napi_env env, napi_callback_info info, std::size_t index,
                                        std::size_t capacity) {
  auto args = napi::callArgs(env, info, capacity);
  if (!args) return napi::throwError(env, "cannot read the arguments", "GenericFailure"), std::nullopt;
  return napi::requireString(env, args->values[index]);
}

napi_value RestrictToOwner(napi_env env, napi_callback_info info) {
  auto path = pathArgument(env, info, 0, 1);
  if (!path) return nullptr;
  return queueOperation(env, "restrictToOwner", file_access_permissions::texts::kRestrictContext, [p = std::move(*path)] { return restrict_to_owner(p); });
}

napi_value CreateOwnerOnlyWriter(napi_env env, napi_callback_info info) {
  auto path = pathArgument(env, info, 0, 1);
  if (!path) return nullptr;
  return queueOperation(env, "createOwnerOnlyWriter", file_access_permissions::texts::kCreateWriterContext, [p = std::move(*path)] { return create_owner_only_writer(p); });
}

napi_value CheckReplacementFileAccess(napi_env env, napi_callback_info info) {
  auto path = pathArgument(env, info, 0, 1);
  if (!path) return nullptr;
  return queueOperation(env, "checkReplacementFileAccess", file_access_permissions::texts::kReplaceFileContext,
                        [p = std::move(*path)] { return check_replacement_file_access(p); });
}

napi_value CheckReplacementDirectoryAccess(napi_env env, napi_callback_info info) {
  auto path = pathArgument(env, info, 0, 1);
  if (!path) return nullptr;
  return queueOperation(env, "checkReplacementDirectoryAccess", file_access_permissions::texts::kDirectoryContext,
                        [p = std::move(*path)] { return check_replacement_directory_access(p); });
}

napi_value PrepareReplacementPermissions(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 3);
  if (!args) return napi::throwError(env, "cannot read the arguments", "GenericFailure"), nullptr;
  auto existing = napi::requireString(env, args->values[0]);
  if (!existing) return nullptr;
  auto replacement = napi::requireString(env, args->values[1]);
  if (!replacement) return nullptr;
  bool requireSameOwner = false;
  if (!napi::isNullish(env, args->values[2])) {
    auto field = napi::readField(env, args->values[2], texts::kPrepareOptionsType, "requireSameOwner");
    if (!field) return nullptr;
    if (!napi::isNullish(env, *field, false)) {
      auto b = napi::requireBoolField(env, *field, texts::kPrepareOptionsType, texts::kRequireSameOwnerField);
      if (!b) return nullptr;
      requireSameOwner = *b;
    }
  }
  return queueOperation(env, "prepareReplacementPermissions", file_access_permissions::texts::kPrepareContext,
                        [e = std::move(*existing), r = std::move(*replacement), requireSameOwner] {
                          return prepare_replacement_permissions(e, r, requireSameOwner);
                        });
}

bool internalCall(napi_env env, napi_callback_info info, napi_value* self) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return false;
  *self = args->self;
  void* marker = nullptr;
  return napi::isType(env, args->values[0], napi_external) &&
         napi_get_value_external(env, args->values[0], &marker) == napi_ok && marker == &kInternalConstruction;
}

// Constructor of both classes: only the add-on makes instances.
napi_value ClassConstructor(napi_env env, napi_callback_info info) {
  napi_value self = nullptr;
  if (!internalCall(env, info, &self)) {
    napi::throwError(env, napi::texts::common::kNoConstructor, texts::kGenericFailureCode);
    return nullptr;
  }
  return self;
}

napi_value newInstance(napi_env env, napi_ref classRef) {
  napi_value ctor = nullptr, marker = nullptr, instance = nullptr;
  if (napi_get_reference_value(env, classRef, &ctor) != napi_ok ||
      napi_create_external(env, const_cast<char*>(&kInternalConstruction), nullptr, nullptr, &marker) != napi_ok ||
      napi_new_instance(env, ctor, 1, &marker, &instance) != napi_ok)
    return nullptr;
  return instance;
}

napi_value TryLockHistoryOwner(napi_env env, napi_callback_info info) {
  auto path = pathArgument(env, info, 0, 1);
  if (!path) return nullptr;
  auto lock = try_lock_history_owner(*path);
  if (!lock) return napi::throwError(env, lock.error().message, texts::kGenericFailureCode), nullptr;
  if (!*lock) return napi::nullValue(env);
  napi_value instance = newInstance(env, classes(env)->lock);
  // On failure the lock object (and with it the descriptor) is dropped here.
  if (!instance) return napi::throwError(env, "cannot create a HistoryOwnerLock", texts::kGenericFailureCode), nullptr;
  auto* native = lock->release();
  if (!napi::wrapTagged(env, instance, native, kLockTag)) {
    delete native;
    return napi::throwError(env, "cannot create a HistoryOwnerLock", texts::kGenericFailureCode), nullptr;
  }
  return instance;
}

napi_value Release(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 0);
  if (!args) return nullptr;
  auto* lock = napi::unwrapTagged<HistoryOwnerLock>(env, args->self, kLockTag);
  if (!lock) return napi::throwTypeError(env, "release called on an object that is not a HistoryOwnerLock", "InvalidArg"), nullptr;
  lock->release();
  return napi::undefinedValue(env);
}

using WriterHandle = std::shared_ptr<OwnerOnlyWriterState>;

WriterHandle* writerOf(napi_env env, napi_value self, const char* method) {
  auto* handle = napi::unwrapTagged<WriterHandle>(env, self, kWriterTag);
  if (!handle)
    napi::throwTypeError(env, std::string(method) + " called on an object that is not an OwnerOnlyFileWriter", "InvalidArg");
  return handle;
}

napi_value queueWriterWork(napi_env env, const char* name, std::function<common::IoResult<void>()> work) {
  auto outcome = std::make_shared<std::optional<common::IoResult<void>>>();
  return napi::queuePromiseWork(env, name,
                                {[outcome, work = std::move(work)] {
                                   try {
                                     *outcome = work();
                                   } catch (const std::exception& e) {
                                     *outcome = common::IoResult<void>(IoError::custom(IoKind::Other, e.what()));
                                   }
                                 },
                                 [outcome](napi_env e, napi::Deferred& deferred) {
                                   if ((*outcome)->ok()) {
                                     deferred.resolve(e, napi::undefinedValue(e));
                                   } else {
                                     deferred.reject(e, plainError(e, (*outcome)->error().message));
                                   }
                                 }});
}

napi_value Write(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 1);
  if (!args) return nullptr;
  auto* writer = writerOf(env, args->self, "write");
  if (!writer) return nullptr;
  bool typed = false;
  napi_is_typedarray(env, args->values[0], &typed);
  napi_typedarray_type type;
  size_t length = 0;
  void* data = nullptr;
  if (!typed || napi_get_typedarray_info(env, args->values[0], &type, &length, &data, nullptr, nullptr) != napi_ok ||
      type != napi_uint8_array)
    return napi::throwTypeError(env, "Expected a Uint8Array", "InvalidArg"), nullptr;
  std::string bytes(static_cast<const char*>(data), length);  // copied now: script may change it
  return queueWriterWork(env, "OwnerOnlyFileWriter.write",
                         [state = *writer, bytes = std::move(bytes)] { return state->write(bytes); });
}

napi_value Close(napi_env env, napi_callback_info info) {
  auto args = napi::callArgs(env, info, 0);
  if (!args) return nullptr;
  auto* writer = writerOf(env, args->self, "close");
  if (!writer) return nullptr;
  return queueWriterWork(env, "OwnerOnlyFileWriter.close", [state = *writer] { return state->close(); });
}

bool defineClass(napi_env env, napi_value exports, const char* name, const napi_property_descriptor* methods,
                 size_t count, napi_ref* ref) {
  napi_value cls = nullptr;
  return napi_define_class(env, name, NAPI_AUTO_LENGTH, ClassConstructor, nullptr, count, methods, &cls) == napi_ok &&
         napi_create_reference(env, cls, 1, ref) == napi_ok && napi_set_named_property(env, exports, name, cls) == napi_ok;
}

napi_value Init(napi_env env, napi_value exports) {
  if (napi::defineFunctions(env, exports,
                            {{"restrictToOwner", RestrictToOwner},
                             {"createOwnerOnlyWriter", CreateOwnerOnlyWriter},
                             {"checkReplacementFileAccess", CheckReplacementFileAccess},
                             {"prepareReplacementPermissions", PrepareReplacementPermissions},
                             {"checkReplacementDirectoryAccess", CheckReplacementDirectoryAccess},
                             {"tryLockHistoryOwner", TryLockHistoryOwner}}) != napi_ok)
    return nullptr;
  auto* data = new Classes();
  if (napi_set_instance_data(
          env, data,
          [](napi_env e, void* d, void*) {
            auto* c = static_cast<Classes*>(d);
            if (c->lock) napi_delete_reference(e, c->lock);
            if (c->writer) napi_delete_reference(e, c->writer);
            delete c;
          },
          nullptr) != napi_ok) {
    delete data;
    return nullptr;
  }
  const napi_property_descriptor writerMethods[] = {
      {"close", nullptr, Close, nullptr, nullptr, nullptr, napi_default_method, nullptr},
      {"write", nullptr, Write, nullptr, nullptr, nullptr, napi_default_method, nullptr},
  };
  const napi_property_descriptor lockMethods[] = {
      {"release", nullptr, Release, nullptr, nullptr, nullptr, napi_default_method, nullptr},
  };
  if (!defineClass(env, exports, "OwnerOnlyFileWriter", writerMethods, 2, &data->writer) ||
      !defineClass(env, exports, "HistoryOwnerLock", lockMethods, 1, &data->lock))
    return nullptr;
  return exports;
}

}  // namespace
}  // namespace addons::file_access_permissions

VEXA_NAPI_MODULE(8, addons::file_access_permissions::Init)
