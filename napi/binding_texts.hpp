#pragma once
// The texts the add-ons' binding layers throw into script, kept in one place so a test
// can compare them and each add-on quotes its own set. Add a namespace per add-on.

#include <string_view>

namespace napi::texts {

// Shared by every add-on.
namespace common {
inline constexpr std::string_view kAbortError = "AbortError";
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

}  // namespace napi::texts
