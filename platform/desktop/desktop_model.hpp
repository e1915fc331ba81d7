#pragma once
// A scripted desktop for tests: applications, their windows and element trees, the window
// server's list, the workspace, accessibility observers, code signing and the login session,
// all in one in-process model loaded from a JSON fixture and changed by the test while the
// code under test reads it. Reads can be slowed per element (bounded by the element's
// messaging timeout, as the real interface does) and can mutate the model on the Nth read.
//
// One model stands behind every interface, since they describe one desktop (a window's
// elements, its server entry and its application are the same thing); each interface is
// implemented, with the scripting of its part, in desktop_model_<interface>.cpp. The
// fixture's keys are documented in tests/desktop_fixture_schema.json, which a test checks
// every fixture against.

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

  // --- element trees, as a test scripts and inspects them (desktop_model_elements.cpp) --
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
  void setWindowNumber(std::string_view id, std::optional<uint32_t> number);
  // The values written with setAttribute through the interface, in order ("id:name").
  std::vector<std::string> writes() const;
  void setWriteError(std::string_view id, std::string_view name, std::optional<int> code);

  // --- AccessibilityBackend (desktop_model_accessibility.cpp) --------------------------
  void setWindowNumberLookup(bool available);
  // Called after each accepted write through the interface (outside the model's lock),
  // so a test can make the application react, e.g. build its tree when asked to.
  void setWriteHook(std::function<void(DesktopModel&, const std::string& id, const std::string& name)> hook);
  void setTrusted(bool trusted);
  std::optional<bool> lastTrustPrompt() const;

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

  // --- AXObserverBackend (desktop_model_observers.cpp) ---------------------------------
  void setNotificationError(std::string_view id, std::string_view notification, std::optional<int> code);
  std::set<std::string> registeredNotifications(std::string_view id) const;
  int liveObservers() const;
  void setObserverError(int32_t pid, int code);
  // Delivers a notification of an element to every observer registered for it or for its
  // application element.
  void post(std::string_view id, std::string_view notification);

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

  // --- WindowServer (desktop_model_window_server.cpp) ----------------------------------
  void setWindowList(std::vector<WindowEntry> frontToBack);
  std::vector<WindowEntry> windowList() const;
  void setWindowListUnavailable(bool unavailable);

  std::optional<std::vector<WindowEntry>> onScreenWindows() override;
  std::optional<std::vector<WindowEntry>> windowsIncluding(uint32_t number) override;
  std::optional<std::vector<WindowEntry>> allWindows() override;

  // --- Workspace (desktop_model_workspace.cpp) -----------------------------------------
  void setFrontmost(std::optional<int32_t> pid);
  // Makes pid frontmost and posts the activation notice (with or without the application).
  void activate(std::optional<int32_t> pid, bool noticeCarriesApp = true);
  void postLaunch(int32_t pid);
  void setLaunchDate(int32_t pid, std::optional<int64_t> ms);
  void setApplication(RunningApplication app);
  void removeApplication(int32_t pid);
  int workspaceObservers() const;
  std::vector<std::string> openedURLs() const;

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

  // --- CodeSigning (desktop_model_code_signing.cpp) ------------------------------------
  int createStaticCode(const std::string& bundlePath, uint32_t flags, StaticCode& out) override;
  int checkValidity(const StaticCode& code, uint32_t flags, const CodeRequirement* requirement) override;
  int copySigningIdentifier(const StaticCode& code, uint32_t flags, SigningIdentifier& out) override;
  int createRequirement(const std::vector<uint8_t>& data, uint32_t flags, CodeRequirement& out) override;

  // --- LoginSession (desktop_model_login_session.cpp) ----------------------------------
  void setSession(std::optional<SessionDictionary> session);

  std::optional<SessionDictionary> currentDictionary() override;

  // --- ScreenCaptureAccess (desktop_model_screen_capture.cpp) --------------------------
  // The screen-capture grant, and whether a request grants it.
  void setScreenCapture(bool granted, bool grantOnRequest);
  int screenCaptureRequests() const;

  bool preflight() override;
  bool request() override;

  struct State;  // the model's data, behind one lock

 private:
  DesktopModel();
  std::unique_ptr<State> s_;
};

}  // namespace platform::desktop
