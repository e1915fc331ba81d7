#pragma once
// The privacy grants recording needs: whether this process is trusted for accessibility
// and may capture the screen, the system settings pane, whether another application holds
// the Accessibility grant according to the system's privacy database (read-only), and
// which process owns secure event input.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/accessibility.hpp"
#include "platform/desktop/code_signing.hpp"
#include "platform/desktop/screen_capture_access.hpp"
#include "platform/desktop/secure_input.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

namespace RecordingPermissions {
bool accessibilityTrusted(platform::desktop::AccessibilityBackend& ax, bool prompt);
bool screenRecordingGranted(platform::desktop::ScreenCaptureAccess& access);
bool requestScreenRecording(platform::desktop::ScreenCaptureAccess& access);
inline constexpr std::string_view kSettingsURLPrefix = "x-apple.systempreferences:com.apple.preference.security?";
void openSettings(platform::desktop::Workspace& workspace, const std::string& anchor);
}  // namespace RecordingPermissions

namespace RecordingAuthorization {
enum class Status { granted, denied, unknown };
std::string_view rawValue(Status status);
std::optional<Status> statusFromRaw(std::string_view raw);

inline constexpr const char* kSystemDatabasePath = "/Library/Application Support/com.apple.TCC/TCC.db";

Status accessibility(const std::string& bundlePath, const std::string& databasePath,
                     const std::function<Status()>& unavailableDatabase, platform::desktop::CodeSigning& signing);
}  // namespace RecordingAuthorization

class SecureInputProbing {
 public:
  virtual ~SecureInputProbing() = default;
  virtual std::optional<int32_t> ownerPID() const = 0;
};

class SystemSecureInputProbe final : public SecureInputProbing {
 public:
  explicit SystemSecureInputProbe(std::shared_ptr<platform::desktop::LoginSession> session) : session_(std::move(session)) {}
  std::optional<int32_t> ownerPID() const override;

 private:
  std::shared_ptr<platform::desktop::LoginSession> session_;
};

}  // namespace rr
