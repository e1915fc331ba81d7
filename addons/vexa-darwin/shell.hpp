#pragma once
// The shell-integration services behind vexa-darwin, on the desktop model: status item
// styling, panel properties, the hover cursor, animated window frames, activation, the
// settings window snapshot, mouse state, notification authorization, file icons and file
// type conformance. Main-thread rules are the binding layer's; these functions do the work.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop/app_kit.hpp"
#include "platform/desktop/icon_service.hpp"
#include "platform/desktop/notification_center.hpp"
#include "platform/desktop/window_server.hpp"
#include "platform/desktop/workspace.hpp"

namespace addons::darwin {

namespace texts {
inline constexpr std::string_view kBadHandle = "bad handle";
inline constexpr std::string_view kNoWindow = "view has no window";
inline constexpr std::string_view kNoPanelStyle = "no NonactivatingPanel style";
inline constexpr std::string_view kNoScreens = "no screens";
inline constexpr std::string_view kNotOnMainThread = "not on main thread";
inline constexpr std::string_view kCursorMainThread = "cursor requires the main thread";
inline constexpr std::string_view kConformsPath = "fileType.conformsTo requires an absolute path without NUL bytes";
inline constexpr std::string_view kConformsAccess = "fileType.conformsTo cannot access item: ";
inline constexpr std::string_view kConformsQuery = "fileType.conformsTo cannot query content type: ";
inline constexpr std::string_view kStatusItemViewClass = "StatusItemView";
inline constexpr std::string_view kStatusItemIvar = "statusItem_";
inline constexpr std::string_view kStatusItemEncoding = "@\"NSStatusItem\"";
// The system settings application, and the desktop-entry ids of the Linux desktops' own.
inline constexpr std::string_view kSettingsBundles[] = {
    "com.apple.systempreferences", "org.gnome.Settings", "gnome-control-center", "xfce-settings-manager",
    "systemsettings", "org.kde.systemsettings", "matecc", "cinnamon-settings", "lxqt-config"};
inline constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";
}  // namespace texts

// String enumerations: ordinals in declaration order, with their keys and values.
struct EnumValue {
  const char* key;
  const char* value;
};
inline constexpr EnumValue kAuthorizationStatus[] = {{"NotDetermined", "notDetermined"},
                                                     {"Denied", "denied"},
                                                     {"Authorized", "authorized"},
                                                     {"Provisional", "provisional"},
                                                     {"Unknown", "unknown"}};
inline constexpr EnumValue kAuthorizationRequestResult[] = {{"Granted", "granted"}, {"Denied", "denied"}};
inline constexpr EnumValue kSettingsWindowState[] = {
    {"NotRunning", "notRunning"}, {"Inactive", "inactive"}, {"Active", "active"}};
inline constexpr EnumValue kAnimationBehavior[] = {{"Default", "default"},
                                                   {"None", "none"},
                                                   {"DocumentWindow", "documentWindow"},
                                                   {"UtilityWindow", "utilityWindow"},
                                                   {"AlertPanel", "alertPanel"}};
inline constexpr EnumValue kHoverCursorKind[] = {{"Default", "default"}, {"Pointer", "pointer"},
                                                 {"Text", "text"},       {"Grab", "grab"},
                                                 {"Grabbing", "grabbing"}, {"Custom", "custom"}};

enum class SettingsWindowState { notRunning, inactive, active };
enum class HoverCursorKind { defaultCursor, pointer, text, grab, grabbing, custom };

// The window animation behaviour AppKit takes for an AnimationBehavior ordinal.
int64_t animationBehaviorValue(int ordinal);
// The AuthorizationStatus ordinal of a centre's status number (unsigned; other values unknown).
int authorizationStatusOrdinal(int64_t status);

// The desktop the exports act on.
struct Shell {
  platform::desktop::AppKitModel& appKit;
  platform::desktop::Workspace& workspace;
  platform::desktop::WindowServer& windowServer;
  platform::desktop::NotificationCenter& notifications;
  platform::desktop::IconService& icons;
  // The pressed mouse buttons (bit 0 primary) when the model does not script the pointer.
  std::function<uint64_t()> liveMouseButtons;
};

// --- status item -------------------------------------------------------------------------
bool styleElectronItem(platform::desktop::AppKitModel& appKit, std::string_view toolTip, double fontSize);

// --- panels, cursor, frames ------------------------------------------------------------
// An error text, or nothing on success.
using Failure = std::optional<std::string_view>;
// The registry lookup of a handle; false for a stale or foreign one.
bool isLiveView(platform::desktop::AppKitModel& appKit, uint64_t handle);
Failure setAnimationBehavior(platform::desktop::AppKitModel& appKit, uint64_t handle, int ordinal);
Failure setHidesOnDeactivate(platform::desktop::AppKitModel& appKit, uint64_t handle, bool hides);
// `onMainThread` is the caller's main-thread test (the body refuses any other thread).
Failure animateWindowFrame(platform::desktop::AppKitModel& appKit, uint64_t handle, double x, double y, double width,
                           double height, double duration, bool onMainThread);

struct HoverCursorImage {
  std::size_t pngSize = 0;
  const uint8_t* png = nullptr;
  double width = 0;
  double height = 0;
  double hotspotX = 0;
  double hotspotY = 0;
};
// Whether the image is within every bound: byte length, finite numbers, then the ranges.
bool validCursorImage(const HoverCursorImage& image);
// "bad handle" as a failure, else whether the cursor was set.
std::variant<std::string_view, bool> applyToUnfocusedWindow(platform::desktop::AppKitModel& appKit, uint64_t handle,
                                                            HoverCursorKind kind,
                                                            const std::optional<HoverCursorImage>& image);

// --- activation, settings window, mouse ----------------------------------------------------
// Looks the process up, then runs the activation through `onMain`.
bool activate(Shell& shell, int32_t pid, const std::function<void(const std::function<void()>&)>& onMain);
bool isActive(platform::desktop::AppKitModel& appKit);
std::optional<int32_t> frontmostPid(platform::desktop::Workspace& workspace);

struct SettingsWindowSnapshot {
  SettingsWindowState state = SettingsWindowState::notRunning;
  std::optional<platform::desktop::Rect> frame;
};
SettingsWindowSnapshot settingsWindowSnapshot(platform::desktop::Workspace& workspace,
                                              platform::desktop::WindowServer& windowServer);
bool isLeftButtonDown(Shell& shell);

// --- icons ---------------------------------------------------------------------------------
bool setIconForFile(platform::desktop::IconService& icons, const std::string& path, const uint8_t* data,
                    std::size_t size);
std::optional<std::string> appIconDataUrl(platform::desktop::IconService& icons, const std::string& path);
std::string base64(std::string_view bytes);

// --- file types ------------------------------------------------------------------------------
struct ConformsError {
  std::string message;
  std::string_view code;
};
std::variant<ConformsError, bool> conformsTo(std::string_view path, std::string_view typeIdentifier);

}  // namespace addons::darwin
