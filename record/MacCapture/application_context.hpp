#pragma once
// The application and window an event happened in (EventApp, EventWindow), read live from
// the system or taken from fixed tables; and AppFrameworks, the Electron and CEF check of
// an application bundle on disk.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCapture/ax_application_windows.hpp"
#include "MacCapture/ax_reading.hpp"
#include "RecordReplayCore/event_vocabulary.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

class ApplicationContextResolving {
 public:
  virtual ~ApplicationContextResolving() = default;
  virtual std::optional<EventApp> application(int32_t pid) const = 0;
  virtual std::optional<EventWindow> window(int32_t pid) const = 0;
  virtual std::optional<EventWindow> window(int32_t pid, std::optional<uint32_t>) const { return window(pid); }
};

class SystemApplicationContextResolver final : public ApplicationContextResolving {
 public:
  SystemApplicationContextResolver(AXReaderRef reader, AXApplicationWindows::WindowOwner windowOwner,
                                   std::shared_ptr<platform::desktop::Workspace> workspace);
  std::optional<EventApp> application(int32_t pid) const override;
  std::optional<EventWindow> window(int32_t pid) const override;
  std::optional<EventWindow> window(int32_t pid, std::optional<uint32_t> windowID) const override;

  const AXReaderRef reader;
  const AXApplicationWindows::WindowOwner windowOwner;

 private:
  std::shared_ptr<platform::desktop::Workspace> workspace_;
};

class StaticApplicationContextResolver final : public ApplicationContextResolving {
 public:
  StaticApplicationContextResolver(std::map<int32_t, EventApp> apps, std::map<int32_t, EventWindow> windows)
      : apps(std::move(apps)), windows(std::move(windows)) {}
  std::optional<EventApp> application(int32_t pid) const override;
  std::optional<EventWindow> window(int32_t pid) const override;
  using ApplicationContextResolving::window;  // the window number is ignored
  std::map<int32_t, EventApp> apps;
  std::map<int32_t, EventWindow> windows;
};

struct AppFrameworks {
  bool isElectron = false;
  bool hasCEF = false;
  friend bool operator==(const AppFrameworks&, const AppFrameworks&) = default;

  using DirectoryEntries = std::function<std::optional<std::vector<std::string>>(const std::string& folder)>;
  using BundleIdentifier = std::function<std::optional<std::string>(const std::string& plistPath)>;
  static AppFrameworks inspect(const std::string& bundlePath, DirectoryEntries directoryEntries = nullptr,
                               BundleIdentifier bundleIdentifier = nullptr);
  // A Linux application, whose bundle is its desktop entry: the folder of the program it
  // runs, where Electron keeps "resources/*.asar" and CEF its "libcef.so".
  static AppFrameworks inspectProgramFolder(const std::string& folder, DirectoryEntries directoryEntries = nullptr);
  static std::optional<std::vector<std::string>> listDirectory(const std::string& folder);
  static std::optional<std::string> readBundleIdentifier(const std::string& plistPath);
};

}  // namespace rr
