#pragma once
// A scripted desktop for tests: applications, their windows and element trees, the window
// server's list, the workspace, accessibility observers, code signing and the login session,
// all in one in-process model loaded from a JSON fixture and changed by the test while the
// code under test reads it. Reads can be slowed per element (bounded by the element's
// messaging timeout, as the real interface does) and can mutate the model on the Nth read.
//
// Fixture shape (every key optional unless noted):
// {
//   "trusted": true, "windowNumberLookup": true, "remoteRegistration": true,
//   "frontmost": <pid>, "windowListUnavailable": false, "screenCapture": false,
//   "session": {"kCGSSessionSecureInputPID": 0} | null,
//   "apps": [{ "pid": 101 (required), "bundleIdentifier": "...", "name": "...",
//              "bundlePath": "...", "launchDate": <ms>, "regular": true, "terminated": false,
//              "prohibited": false, "refusesActivation": false,
//              "hitTestReturnsApp": false, "observerError": <code>,
//              "focusedWindow": "<id>", "focusedElement": "<id>", "mainWindow": "<id>",
//              "attrs": {...}, "errors": {...}, "notificationErrors": {...},
//              "windows": [<element>...] }],
//   "serverWindows": [{"number": 9, "pid": 500, "layer": 25, "alpha": 1.0, "bounds": [x,y,w,h],
//                      "onScreen": true}],
//   "windowOrder": [<window numbers, front to back>],
//   "appKit": {...} (see app_kit.hpp), "notifications": {...} (see notification_center.hpp),
//   "bundles": [{"path": "...", "signingIdentifier": "..." | 5 | null, "staticError": <code>,
//                "validityError": <code>, "satisfies": ["<requirement text>"]}]
// }
// <element>: {"id": "name", "AX...": <value>, "frame": [x,y,w,h], "children": [...],
//   "actions": ["AXPress"], "actionsError": <code>, "errors": {"AXValue": -25212},
//   "notificationErrors": {...}, "writeErrors": {...}, "delayMs": 0, "pid": <other pid>,
//   "windowNumber": 7 | null, "serverWindow": 7 (drawn in that window), "layer": 0, "alpha": 1, "bounds": [...], "onScreen": true,
//   "serverEntry": true}
// <value>: a string, a boolean, a number, or {"url": s}, {"element": id}, {"elements": [ids]},
//   {"app": pid}, {"point": [x,y]}, {"size": [w,h]}, {"rect": [x,y,w,h]}, {"range": [l,n]},
//   {"error": code}, {"array": [<value>...]}, {"opaque": kind}, {"integer": n}.
// Derived unless given: AXChildren, AXParent, AXWindow, AXPosition/AXSize (from "frame");
// applications answer AXRole, AXTitle, AXWindows, AXChildren, AXFocusedWindow,
// AXFocusedUIElement and AXMainWindow. A window element's number defaults to its
// "windowNumber"; elements inside inherit their window's number unless they say null.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/desktop/accessibility.hpp"
#include "platform/desktop/ax_observer.hpp"
#include "platform/desktop/code_signing.hpp"
#include "platform/desktop/screen_capture_access.hpp"
#include "platform/desktop/secure_input.hpp"
#include "platform/desktop/window_server.hpp"
#include "platform/desktop/workspace.hpp"

namespace platform::desktop {

class AppKitModel;
class NotificationCenterModel;

class DesktopModel final : public AccessibilityBackend,
                           public AXObserverBackend,
                           public WindowServer,
                           public Workspace,
                           public CodeSigning,
                           public LoginSession,
                           public ScreenCaptureAccess,
                           public std::enable_shared_from_this<DesktopModel> {
 public:
  static base::Result<std::shared_ptr<DesktopModel>> load(std::string_view json);
  static base::Result<std::shared_ptr<DesktopModel>> loadFile(const std::string& path);
  ~DesktopModel() override;

  // --- scripting and inspection -------------------------------------------------------
  AXElementRef element(std::string_view id) const;  // empty ref for an unknown id
  AXElementRef appElement(int32_t pid) const;
  std::string idOf(const AXElementRef& element) const;  // "" when not of this model
  void setAttribute(std::string_view id, std::string_view name, AXValue value);
  void removeAttribute(std::string_view id, std::string_view name);
  void setError(std::string_view id, std::string_view name, std::optional<int> code);
  void setFrame(std::string_view id, std::optional<Rect> frame);
  void setDelay(std::string_view id, std::chrono::milliseconds delay);
  void setActions(std::string_view id, std::vector<std::string> actions);
  void setFocus(int32_t pid, std::optional<std::string> window, std::optional<std::string> element);
  void setMainWindow(int32_t pid, std::optional<std::string> window);
  void destroy(std::string_view id);
  // Adds an element (fixture form) as the last child of parent; returns its id.
  std::string addChild(std::string_view parent, std::string_view elementJson);
  void removeChild(std::string_view parent, std::string_view child);
  // Runs action before the nth read (1-based, counting every attribute read of the element
  // from now on) is answered, so that read already sees its effect.
  void onRead(std::string_view id, int nth, std::function<void(DesktopModel&)> action);
  int readCount(std::string_view id) const;
  int totalReads() const;
  int timeoutSets(std::string_view id) const;
  void setWindowNumberLookup(bool available);
  void setWindowNumber(std::string_view id, std::optional<uint32_t> number);
  void setNotificationError(std::string_view id, std::string_view notification, std::optional<int> code);
  std::set<std::string> registeredNotifications(std::string_view id) const;
  int liveObservers() const;
  void setObserverError(int32_t pid, int code);
  // Delivers a notification of an element to every observer registered for it or for its
  // application element.
  void post(std::string_view id, std::string_view notification);
  // The values written with setAttribute through the interface, in order ("id:name").
  std::vector<std::string> writes() const;
  void setWriteError(std::string_view id, std::string_view name, std::optional<int> code);
  // Called after each accepted write through the interface (outside the model's lock),
  // so a test can make the application react, e.g. build its tree when asked to.
  void setWriteHook(std::function<void(DesktopModel&, const std::string& id, const std::string& name)> hook);
  void setTrusted(bool trusted);
  std::optional<bool> lastTrustPrompt() const;

  void setFrontmost(std::optional<int32_t> pid);
  // Makes pid frontmost and posts the activation notice (with or without the application).
  void activate(std::optional<int32_t> pid, bool noticeCarriesApp = true);
  void postLaunch(int32_t pid);
  void setLaunchDate(int32_t pid, std::optional<int64_t> ms);
  void setApplication(RunningApplication app);
  void removeApplication(int32_t pid);
  int workspaceObservers() const;
  std::vector<std::string> openedURLs() const;

  void setWindowList(std::vector<WindowEntry> frontToBack);
  std::vector<WindowEntry> windowList() const;
  void setWindowListUnavailable(bool unavailable);
  void setSession(std::optional<SessionDictionary> session);
  // The screen-capture grant, and whether a request grants it.
  void setScreenCapture(bool granted, bool grantOnRequest);
  int screenCaptureRequests() const;

  // --- AccessibilityBackend ----------------------------------------------------------
  AXElementRef application(int32_t pid) override;
  AXElementRef systemWide() override;
  int pid(const AXElementRef& element, int32_t& out) override;
  int copyAttribute(const AXElementRef& element, std::string_view name, std::optional<AXValue>& out) override;
  int copyAttributes(const AXElementRef& element, const std::vector<std::string>& names,
                     std::optional<AXArray>& out) override;
  int setAttribute(const AXElementRef& element, std::string_view name, const AXValue& value) override;
  int elementAtPosition(const AXElementRef& root, float x, float y, AXElementRef& out) override;
  int actionNames(const AXElementRef& element, std::optional<AXValue>& out) override;
  int setMessagingTimeout(const AXElementRef& element, float seconds) override;
  bool hasWindowNumberLookup() override;
  int windowNumber(const AXElementRef& element, uint32_t& out) override;
  bool isProcessTrusted(bool prompt) override;

  // --- AXObserverBackend -------------------------------------------------------------
  int createObserver(int32_t pid, AXObserverCallback callback, AXObserverRef& out) override;
  int addNotification(const AXObserverRef& observer, const AXElementRef& element,
                      std::string_view notification) override;
  bool hasRemoteCheckingRegistration() override;
  int addNotificationCheckingRemote(const AXObserverRef& observer, const AXElementRef& element,
                                    std::string_view notification) override;
  int removeNotification(const AXObserverRef& observer, const AXElementRef& element,
                         std::string_view notification) override;
  void schedule(const AXObserverRef& observer, RunLoop& loop) override;
  void unschedule(const AXObserverRef& observer, RunLoop& loop) override;

  // --- WindowServer ------------------------------------------------------------------
  std::optional<std::vector<WindowEntry>> onScreenWindows() override;
  std::optional<std::vector<WindowEntry>> windowsIncluding(uint32_t number) override;
  std::optional<std::vector<WindowEntry>> allWindows() override;

  // --- Workspace ---------------------------------------------------------------------
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  uint64_t addObserver(WorkspaceNotice notice, Handler handler) override;
  void removeObserver(uint64_t token) override;
  bool openURL(const std::string& url) override;
  // Makes a running application frontmost and posts the activation notice.
  bool activateApplication(int32_t pid) override;

  // --- this application's own windows and its notification centre --------------------
  AppKitModel& appKit();
  NotificationCenterModel& notificationCenter();

  // --- CodeSigning -------------------------------------------------------------------
  int createStaticCode(const std::string& bundlePath, uint32_t flags, StaticCode& out) override;
  int checkValidity(const StaticCode& code, uint32_t flags, const CodeRequirement* requirement) override;
  int copySigningIdentifier(const StaticCode& code, uint32_t flags, SigningIdentifier& out) override;
  int createRequirement(const std::vector<uint8_t>& data, uint32_t flags, CodeRequirement& out) override;

  // --- LoginSession ------------------------------------------------------------------
  std::optional<SessionDictionary> currentDictionary() override;

  // --- ScreenCaptureAccess -----------------------------------------------------------
  bool preflight() override;
  bool request() override;

  struct State;  // the model's data, behind one lock

 private:
  DesktopModel();
  std::unique_ptr<State> s_;
};

}  // namespace platform::desktop
