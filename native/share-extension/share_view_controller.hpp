#pragma once
// VexaWorkShareViewController: takes a share request's attachments, stages them in a
// folder with a manifest, and opens the application with the link naming the folder.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "share-extension/item_provider.hpp"
#include "platform/dispatch.hpp"
#include "share-extension/share_constants.hpp"
#include "share-extension/share_item.hpp"
#include "share-extension/workspace.hpp"

namespace share {

// What became of one request, told once when it is completed: whether it was staged,
// what it left out, and whether the application was reached.
struct ShareOutcome {
  std::string requestID;
  bool staged = false;
  std::string stagingError;  // why nothing could be staged
  std::size_t attachmentCount = 0;
  std::size_t itemCount = 0;
  std::vector<std::string> notShared;  // attachments that gave no item: "attachment 2 “name”"
  std::vector<std::string> leftOut;    // entries of shared folders that were not copied
  // The plain open's answer, or true for a targeted open that succeeded or is still pending.
  bool opened = false;
};

// What the extension runs against: the desktop services, its private folders, its own
// bundle, and its two timeouts (the watchdog's is shown in its log line). Shares are
// staged in "vexa-share" of the runtime folder when that folder is this user's, else (or
// when "vexa-share" there cannot be used) in a new folder "vexa-share-XXXXXX" that mkdtemp
// makes in the temporary folder.
struct ShareEnvironment {
  std::shared_ptr<Workspace> workspace;
  LogSink log;
  std::filesystem::path runtimeDirectory;  // $XDG_RUNTIME_DIR; empty when unset
  std::filesystem::path temporaryDirectory;
  std::filesystem::path mainBundle;
  double loadWatchdogTimeoutSeconds = kLoadWatchdogTimeoutSeconds;
  double hostOpenTimeoutSeconds = kHostOpenTimeoutSeconds;
  std::function<void(const ShareOutcome&)> onOutcome;
  // Starts the load watchdog's timer on the main queue; a test that cannot wait the
  // whole timeout starts it sooner, the line still showing the timeout.
  std::function<platform::DelayedWork(platform::Duration, std::function<void()>)> startWatchdog =
      [](platform::Duration after, std::function<void()> work) {
        return platform::Queue::main().asyncAfter(after, std::move(work));
      };
};

// The sheet's view: a spinner and a label in a 280 x 64 container.
struct ShareView {
  double width = 280;
  double height = 64;
  bool spinnerAnimating = true;
  std::string label = "Sending to Vexa\u2026";
};

class VexaWorkShareViewController : public std::enable_shared_from_this<VexaWorkShareViewController> {
 public:
  explicit VexaWorkShareViewController(ShareEnvironment environment);

  ShareView loadView() const { return ShareView{}; }
  // On the main queue, once the sheet hands over the items.
  void beginRequest(std::shared_ptr<ExtensionContext> context);
  std::shared_ptr<ExtensionContext> activeExtensionContext() const;

  // One attachment to at most one item, reported exactly once through completion.
  void loadAttachment(std::shared_ptr<ItemProvider> provider, std::size_t index, std::filesystem::path stagingDir,
                      std::vector<std::string> utis, std::function<void(std::optional<ShareItem>)> completion);
  void loadFileRepresentation(std::shared_ptr<ItemProvider> provider, std::size_t index,
                              std::filesystem::path stagingDir, std::vector<std::string> types,
                              std::function<void(std::optional<ShareItem>)> completion);
  std::optional<ShareItem> stageFile(const std::filesystem::path& file, std::size_t index,
                                     const std::filesystem::path& stagingDir);
  std::optional<ShareItem> stageAttachment(const std::string& named, std::size_t index,
                                           const std::filesystem::path& stagingDir,
                                           const std::function<base::Result<void>(const std::filesystem::path&)>& write);
  // Also shortens the name to what the folder's file system takes (its extension kept).
  static std::filesystem::path uniqueDestination(const std::string& name, const std::filesystem::path& folder);

  // The hand-off: manifest, link, open, completion.
  void finish(const std::string& requestID, const std::vector<ShareItem>& items,
              const std::filesystem::path& stagingDir);
  base::Result<void> writeManifest(const std::string& requestID, const std::vector<ShareItem>& items,
                                   const std::filesystem::path& stagingDir);
  std::optional<std::filesystem::path> resolveHostAppURL() const;
  void openDeepLink(const std::string& url, const std::string& requestID, std::size_t itemCount);

  const ShareEnvironment& environment() const { return env_; }

  // Before the program ends: copies still under way stop and remove what they began, so no
  // partial file is left in "files"; waits up to `patience` for them. Later staging fails.
  void stopStaging(std::chrono::milliseconds patience = std::chrono::seconds(3));

 private:
  struct Request;
  void finishRequest(const std::shared_ptr<Request>& request, bool timedOut);
  void completeNow();
  void log(const std::string& message) const;
  void setInFlight(std::optional<std::filesystem::path> destination);
  void noteLeftOut(const std::filesystem::path& stagingDir, std::string what);
  void reportOutcome(const std::string& requestID, bool opened);

  ShareEnvironment env_;
  mutable std::mutex contextLock_;
  std::shared_ptr<ExtensionContext> activeExtensionContext_;
  std::timed_mutex stagingLock_;
  std::atomic<bool> stopping_{false};
  std::mutex inFlightLock_;
  std::optional<std::filesystem::path> inFlight_;  // the destination being written
  std::mutex outcomeLock_;
  std::map<std::string, ShareOutcome> outcomes_;  // by request ID, until reported
};

// "report.tar.gz" -> "report.tar" and "gz"; a leading dot alone is no extension.
std::string deletingPathExtension(const std::string& name);
std::string pathExtension(const std::string& name);
std::string lastPathComponent(const std::string& path);
// The name cut, at a character boundary, to at most `maxBytes` bytes once `suffix` is put
// before its extension ("report 2.pdf"); the extension is kept unless it is itself too long.
std::string fittedName(const std::string& name, std::size_t maxBytes, const std::string& suffix = {});

}  // namespace share
