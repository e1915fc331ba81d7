#pragma once
// The texts the add-ons' binding layers throw into script, kept in one place so a test
// can compare them and each add-on quotes its own set. Add a namespace per add-on.

#include <string_view>

namespace napi::texts {

// Shared by every add-on.
namespace common {
inline constexpr std::string_view kAbortError = "AbortError";
inline constexpr std::string_view kCancelledCode = "Cancelled";
// `new` on a class that script may not construct.
inline constexpr std::string_view kNoConstructor = "Class contains no `constructor`, can not new it!";
}  // namespace common

// vexa-record-replay (record-replay.node).
namespace record_replay {
inline constexpr std::string_view kMainThreadRequired = "recording_application_main_thread_required";
inline constexpr std::string_view kAbiMismatch = "recording_bridge_abi_mismatch";
inline constexpr std::string_view kBindingFailed = "recording_native_binding_failed";
inline constexpr std::string_view kRequestMustBeJsonString = "recording_request_must_be_json_string";
inline constexpr std::string_view kRequestTooLarge = "recording_request_too_large";
inline constexpr std::string_view kRequestContainsNul = "recording_request_contains_nul";
inline constexpr std::string_view kResponseAllocationFailed = "recording_response_allocation_failed";
}  // namespace record_replay

// vexa-archive.
namespace archive {
inline constexpr std::string_view kOptionsType = "ExtractOptions";
inline constexpr std::string_view kFileWorkersField = "fileWorkers";
inline constexpr std::string_view kFileWorkersRange = "fileWorkers must be 1 or 2";
inline constexpr std::string_view kEmptyPaths = "archive and destination must be non-empty paths";
inline constexpr std::string_view kExtractionFailedCode = "ArchiveExtractionFailed";
}  // namespace archive

// vexa-file-access-permissions.
namespace file_access_permissions {
inline constexpr std::string_view kPrepareOptionsType = "PreparePermissionsOptions";
inline constexpr std::string_view kRequireSameOwnerField = "requireSameOwner";
inline constexpr std::string_view kGenericFailureCode = "GenericFailure";
}  // namespace file_access_permissions
// vexa-global-input.
namespace global_input {
inline constexpr std::string_view kRegisterRefreshFailed = "Failed to register function `refresh_permissions`";
inline constexpr std::string_view kSuppressionConversion = "Failed to convert napi value into enum `Suppression`. ";
inline constexpr std::string_view kSuppressionVariantPrefix = "value `";
inline constexpr std::string_view kSuppressionVariantSuffix = "` does not match any variant of enum `Suppression`";
inline constexpr std::string_view kThreadsafeFunctionFailed = "Failed to create threadsafe function";
inline constexpr std::string_view kBindingStopped = "binding stopped";
inline constexpr std::string_view kRecordingEnded = "recording ended";
inline constexpr std::string_view kUnwrapPrefix = "Failed to unwrap exclusive reference of `";
inline constexpr std::string_view kUnwrapSuffix = "` type from napi value";
inline constexpr std::string_view kCallbackFailed = "Call JavaScript callback failed in threadsafe function";
inline constexpr std::string_view kNotAString = "value is not a string";
inline constexpr std::string_view kSpawnFailed = "failed to spawn thread";
}  // namespace global_input

// vexa-keyboard-environment.
namespace keyboard_environment {
inline constexpr std::string_view kRegisterEvaluateFailed = "Failed to register function `evaluate`";
}  // namespace keyboard_environment

}  // namespace napi::texts
