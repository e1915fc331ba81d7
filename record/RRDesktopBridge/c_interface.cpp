#include "RRDesktopBridge/c_interface.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "RRCaptureRuntime/record_replies.hpp"
#include "RRDesktopBridge/headless_environment.hpp"
#include "RRDesktopBridge/linux_environment.hpp"
#include "base/utf.hpp"
#include "platform/dispatch.hpp"

namespace rr {
namespace {

std::string errorReply(std::string_view code) { return RRRecordReplies::error(std::string(code)).encode(); }

}  // namespace

DesktopRecordingHost& desktopHost() {
  static DesktopRecordingHost* host = [] {
    return new DesktopRecordingHost(LinuxEnvironment::chosenTrust(), true, LinuxEnvironment::chosen());
  }();
  return *host;
}

std::uint32_t desktopRecordingABIVersion() { return kDesktopRecordingABIVersion; }

std::string desktopRecordingReply(const char* request) {
  if (!platform::isMainThread()) return errorReply(DesktopHostError::kMainThreadRequired);
  if (!request) return errorReply(DesktopHostError::kInvalidRequest);
  const std::size_t length = ::strnlen(request, kDesktopRequestLimit + 1);
  if (length > kDesktopRequestLimit) return errorReply(DesktopHostError::kInvalidRequest);
  std::string_view text(request, length);
  if (!base::isValidUtf8(text)) return errorReply(DesktopHostError::kInvalidRequest);
  auto decoded = DesktopRecordingRequest::decode(text);
  if (!decoded) return errorReply(DesktopHostError::kInvalidRequest);
  return desktopHost().handle(*decoded).encode();
}

char* desktopRecordingCall(const char* request) {
  const std::string reply = desktopRecordingReply(request);
  if (reply.empty()) return nullptr;
  char* out = static_cast<char*>(std::malloc(reply.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, reply.c_str(), reply.size() + 1);
  return out;
}

void desktopRecordingFree(char* reply) { std::free(reply); }

}  // namespace rr

extern "C" {
std::uint32_t rr_desktop_abi_version(void) { return rr::desktopRecordingABIVersion(); }
char* rr_desktop_call(const char* request) { return rr::desktopRecordingCall(request); }
void rr_desktop_free(char* reply) { rr::desktopRecordingFree(reply); }
}
