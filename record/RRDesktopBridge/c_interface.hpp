#pragma once
// The recording add-on's C interface: one JSON request in, one JSON reply out, through
// the process-wide desktop host. Replies are allocated with malloc and released with
// rr_desktop_free only.

#include <cstdint>

#include "RRDesktopBridge/desktop_recording_host.hpp"

extern "C" {
std::uint32_t rr_desktop_abi_version(void);
char* rr_desktop_call(const char* request);
void rr_desktop_free(char* reply);
}

namespace rr {

inline constexpr std::uint32_t kDesktopRecordingABIVersion = 1;
inline constexpr std::size_t kDesktopRequestLimit = 262'144;

std::uint32_t desktopRecordingABIVersion();
char* desktopRecordingCall(const char* request);
void desktopRecordingFree(char* reply);

// The process-wide host, made on first use with the production defaults.
DesktopRecordingHost& desktopHost();

// The reply text for a request, without the C allocation (the add-on's benchmark and
// tests use it).
std::string desktopRecordingReply(const char* request);

}  // namespace rr
