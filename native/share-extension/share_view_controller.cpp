#include "share-extension/share_view_controller.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

#include "base/private_file.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "platform/typedb/type_database.hpp"
#include "share-extension/share_constants.hpp"
#include "share-extension/staged_copy.hpp"

namespace share {

namespace fs = std::filesystem;

namespace {

platform::Duration seconds(double s) {
  return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(s));
}

std::string oneDecimal(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

// Names that would point outside the "files" folder count as no name at all.
bool unusableName(const std::string& name) { return name.empty() || name == "/" || name == "." || name == ".."; }

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// A folder only this user may use: a real folder (not a link) owned by this user.
std::error_code checkOwnFolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return lastError();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if (st.st_uid != ::geteuid()) return std::make_error_code(std::errc::operation_not_permitted);
  return {};
}

// Makes the request's folder (0700) in `root`, which must be a folder of this user's.
std::error_code makeRequestDir(const fs::path& root, const std::string& requestID) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return lastError();
  std::error_code ec = checkOwnFolder(fd);
  if (!ec && ::mkdirat(fd, requestID.c_str(), 0700) != 0) ec = lastError();
  ::close(fd);
  return ec;
}

// "vexa-share" of the runtime folder, when that folder is this user's own: in a folder
// that others may write (/tmp named as the runtime folder), or another user's, the name
// could be taken or planted as a link beforehand.
std::error_code runtimeStagingDir(const fs::path& runtime, const std::string& requestID, fs::path& dir) {
  const int fd = ::open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  std::error_code ec = checkOwnFolder(fd);
  if (!ec && ::mkdirat(fd, std::string(kStagingDirName).c_str(), 0700) != 0 && errno != EEXIST) ec = lastError();
  ::close(fd);
  if (ec) return ec;
  const fs::path root = runtime / kStagingDirName;
  if (auto made = makeRequestDir(root, requestID)) return made;
  dir = root / requestID;
  return {};
}

// A new folder "vexa-share-XXXXXX" of the temporary folder, made by mkdtemp (0700), and
// the request's folder in it.
std::error_code temporaryStagingDir(const fs::path& temporary, const std::string& requestID, fs::path& dir) {
  std::string pattern = (temporary / (std::string(kStagingDirName) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return lastError();
  if (auto made = makeRequestDir(pattern, requestID)) {
    ::rmdir(pattern.c_str());
    return made;
  }
  dir = fs::path(pattern) / requestID;
  return {};
}

std::string fileAttachmentName(std::size_t index) { return "attachment-" + std::to_string(index + 1); }

std::string prefix(std::size_t index) { return std::string(text::kAttachment) + std::to_string(index); }

// Why a loaded URL is not shared, or nothing when it is: it must be an absolute URL, not
// one that runs script where it is opened, and name a host where its scheme needs one.
std::optional<std::string> refusedURL(const std::string& url) {
  auto parts = base::parseUrl(url);
  if (!parts || !parts->scheme) return std::string(text::kNotAbsoluteURL);
  std::string scheme = *parts->scheme;
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (scheme == "javascript" || scheme == "vbscript") return scheme + std::string(text::kScriptURL);
  const bool needsHost = scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
  if (needsHost && (!parts->host || parts->host->empty())) return std::string(text::kNoHost);
  return std::nullopt;
}

// The most bytes a name may take in the folder, as its file system says.
std::size_t nameMax(const fs::path& folder) {
  const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : 255;
}

}  // namespace

std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return p;
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string pathExtension(const std::string& name) {
  const std::string last = lastPathComponent(name);
  const auto dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return last.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& name) {
  const std::string ext = pathExtension(name);
  if (ext.empty()) return name;
  return name.substr(0, name.size() - ext.size() - 1);
}

std::string fittedName(const std::string& name, std::size_t maxBytes, const std::string& suffix) {
  std::string base = deletingPathExtension(name);
  std::string ext = pathExtension(name);
  // An extension that leaves no room for a name is part of the name.
  if (!ext.empty() && ext.size() + 1 + suffix.size() >= maxBytes / 2) {
    base = name;
    ext.clear();
  }
  const std::string tail = suffix + (ext.empty() ? "" : "." + ext);
  if (base.size() + tail.size() <= maxBytes) return base + tail;
  std::size_t keep = maxBytes > tail.size() ? maxBytes - tail.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
  return base.substr(0, keep) + tail;
}

struct VexaWorkShareViewController::Request {
  std::string requestID;
  fs::path stagingDir;
  std::size_t attachmentCount = 0;
  std::vector<std::optional<std::string>> attachmentNames;  // suggested names, for what is left out
  std::mutex resultsLock;
  std::map<std::size_t, ShareItem> results;
  std::mutex finishLock;
  bool finished = false;
  platform::DelayedWork watchdog;  // main thread only
  platform::Group group;
};

VexaWorkShareViewController::VexaWorkShareViewController(ShareEnvironment environment) : env_(std::move(environment)) {}

void VexaWorkShareViewController::log(const std::string& message) const {
  if (env_.log) env_.log(std::string(kLogPrefix) + message);
}

std::shared_ptr<ExtensionContext> VexaWorkShareViewController::activeExtensionContext() const {
  std::lock_guard<std::mutex> lock(contextLock_);
  return activeExtensionContext_;
}

void VexaWorkShareViewController::completeNow() {
  if (auto context = activeExtensionContext()) context->completeRequest();
}

void VexaWorkShareViewController::beginRequest(std::shared_ptr<ExtensionContext> context) {
  {
    std::lock_guard<std::mutex> lock(contextLock_);
    activeExtensionContext_ = context;
  }
  auto request = std::make_shared<Request>();
  request->requestID = base::Uuid::random().text();
  std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (!env_.runtimeDirectory.empty()) {
    ec = runtimeStagingDir(env_.runtimeDirectory, request->requestID, request->stagingDir);
    if (ec) {
      // Not given up: the share goes to a private folder of the temporary folder instead.
      std::error_code fallback = temporaryStagingDir(env_.temporaryDirectory, request->requestID, request->stagingDir);
      if (!fallback) {
        log("id=" + request->requestID + std::string(text::kStagingUnusable) +
            (env_.runtimeDirectory / kStagingDirName).string() + "：" + ec.message() +
            std::string(text::kStagingInstead) + request->stagingDir.parent_path().string());
      }
      ec = fallback;
    }
  } else {
    ec = temporaryStagingDir(env_.temporaryDirectory, request->requestID, request->stagingDir);
  }
  if (ec) {
    log("id=" + request->requestID + std::string(text::kStagingNotCreated) + ec.message());
    if (env_.onOutcome) {
      ShareOutcome outcome;
      outcome.requestID = request->requestID;
      outcome.stagingError = ec.message();
      env_.onOutcome(outcome);
    }
    completeNow();
    return;
  }

  std::vector<std::shared_ptr<ItemProvider>> attachments;
  if (context) {
    bool allExtensionItems = true;
    for (const ExtensionItem& item : context->inputItems()) allExtensionItems = allExtensionItems && item.isExtensionItem;
    if (allExtensionItems) {
      for (const ExtensionItem& item : context->inputItems())
        attachments.insert(attachments.end(), item.attachments.begin(), item.attachments.end());
    }
  }
  request->attachmentCount = attachments.size();
  for (const auto& attachment : attachments) request->attachmentNames.push_back(attachment->suggestedName());
  {
    std::lock_guard<std::mutex> lock(outcomeLock_);
    ShareOutcome& outcome = outcomes_[request->requestID];
    outcome.requestID = request->requestID;
    outcome.staged = true;
    outcome.attachmentCount = attachments.size();
  }
  log("id=" + request->requestID + std::string(text::kAttachments) + std::to_string(attachments.size()));

  if (attachments.empty()) {
    finish(request->requestID, {}, request->stagingDir);
    return;
  }

  const std::vector<std::string> utis{std::string(kUtiFileURL), std::string(kUtiPlainText), std::string(kUtiWebURL)};
  for (std::size_t index = 0; index < attachments.size(); ++index) {
    request->group.enter();
    loadAttachment(attachments[index], index, request->stagingDir, utis,
                   [request, index](std::optional<ShareItem> item) {
                     {
                       std::lock_guard<std::mutex> lock(request->resultsLock);
                       if (item) request->results.emplace(index, std::move(*item));
                     }
                     request->group.leave();
                   });
  }
  std::weak_ptr<VexaWorkShareViewController> weak = weak_from_this();
  request->group.notify(platform::Queue::main(), [weak, request] {
    if (auto self = weak.lock()) self->finishRequest(request, false);
  });
  request->watchdog = env_.startWatchdog(seconds(env_.loadWatchdogTimeoutSeconds), [weak, request] {
    if (auto self = weak.lock()) self->finishRequest(request, true);
  });
}

void VexaWorkShareViewController::finishRequest(const std::shared_ptr<Request>& request, bool timedOut) {
  {
    std::lock_guard<std::mutex> lock(request->finishLock);
    if (request->finished) return;
    request->finished = true;
  }
  if (request->watchdog) request->watchdog.cancel();
  std::vector<ShareItem> items;
  std::vector<std::string> notShared;
  {
    std::lock_guard<std::mutex> lock(request->resultsLock);
    for (const auto& [index, item] : request->results) items.push_back(item);
    for (std::size_t index = 0; index < request->attachmentCount; ++index) {
      if (request->results.count(index)) continue;
      const auto& name = request->attachmentNames[index];
      // A long name is named by its start.
      std::string shown = name ? *name : std::string();
      if (std::size_t keep = 80; shown.size() > keep) {
        while (keep > 0 && (static_cast<unsigned char>(shown[keep]) & 0xC0) == 0x80) --keep;
        shown = shown.substr(0, keep) + "\u2026";
      }
      notShared.push_back(prefix(index) + (shown.empty() ? "" : " \u201c" + shown + "\u201d"));
    }
  }
  {
    std::lock_guard<std::mutex> lock(outcomeLock_);
    if (auto it = outcomes_.find(request->requestID); it != outcomes_.end()) it->second.notShared = notShared;
  }
  if (timedOut) {
    log("id=" + request->requestID + std::string(text::kWatchdogLost) + oneDecimal(env_.loadWatchdogTimeoutSeconds) +
        std::string(text::kWatchdogFinished) + std::to_string(items.size()) + "/" +
        std::to_string(request->attachmentCount) + std::string(text::kWatchdogTail));
  } else if (items.size() < request->attachmentCount) {
    // The application is opened with what was staged; what was left out is said here too.
    log("id=" + request->requestID + std::string(text::kIncomplete) + std::to_string(items.size()) + "/" +
        std::to_string(request->attachmentCount) + std::string(text::kIncompleteTail));
  }
  finish(request->requestID, items, request->stagingDir);
}

void VexaWorkShareViewController::loadAttachment(std::shared_ptr<ItemProvider> provider, std::size_t index,
                                                 fs::path stagingDir, std::vector<std::string> utis,
                                                 std::function<void(std::optional<ShareItem>)> completion) {
  std::weak_ptr<VexaWorkShareViewController> weak = weak_from_this();
  if (utis.empty()) {
    // Data types the provider offers, in its order, that are neither text nor URLs.
    const auto& db = platform::TypeDatabase::system();
    std::vector<std::string> types;
    for (const std::string& type : provider->registeredTypeIdentifiers()) {
      if (db.knows(type) && db.conformsTo(type, "public.data") && !db.conformsTo(type, "public.text") &&
          !db.conformsTo(type, "public.url")) {
        types.push_back(type);
      }
    }
    loadFileRepresentation(std::move(provider), index, std::move(stagingDir), std::move(types), std::move(completion));
    return;
  }
  const std::string uti = utis.front();
  std::vector<std::string> rest(utis.begin() + 1, utis.end());
  if (!provider->hasItemConformingToTypeIdentifier(uti)) {
    loadAttachment(std::move(provider), index, std::move(stagingDir), std::move(rest), std::move(completion));
    return;
  }
  if (uti == kUtiFileURL) {
    provider->loadURL([weak, provider, index, stagingDir, rest, completion](Loaded<std::string> loaded) {
      auto self = weak.lock();
      if (!self) return completion(std::nullopt);
      std::optional<fs::path> file = loaded.value ? pathForFileURL(*loaded.value) : std::nullopt;
      if (file) return completion(self->stageFile(*file, index, stagingDir));
      self->log(prefix(index) + std::string(text::kFileURLFailed) +
                (loaded.error ? *loaded.error : std::string(text::kNotFileURL)) + std::string(text::kTryNext));
      self->loadAttachment(provider, index, stagingDir, rest, completion);
    });
  } else if (uti == kUtiPlainText) {
    provider->loadString([weak, provider, index, stagingDir, rest, completion](Loaded<std::string> loaded) {
      auto self = weak.lock();
      if (!self) return completion(std::nullopt);
      if (loaded.value) return completion(ShareItem::plainText(*loaded.value));
      self->log(prefix(index) + std::string(text::kTextFailed) +
                (loaded.error ? *loaded.error : std::string(text::kUnknown)) + std::string(text::kTryNext));
      self->loadAttachment(provider, index, stagingDir, rest, completion);
    });
  } else if (uti == kUtiWebURL) {
    // This step needs no controller, but logs through it while it is there.
    const LogSink sink = env_.log;
    provider->loadURL([sink, index, completion](Loaded<std::string> loaded) {
      std::optional<std::string> refused;
      if (loaded.value && !loaded.value->empty()) {
        refused = refusedURL(*loaded.value);
        if (!refused) return completion(ShareItem::webURL(*loaded.value));
      }
      if (sink) {
        const std::string why = refused ? *refused : loaded.error ? *loaded.error : std::string(text::kUnknown);
        sink(std::string(kLogPrefix) + prefix(index) + std::string(text::kURLFailed) + why + std::string(text::kSkip));
      }
      completion(std::nullopt);
    });
  } else {
    completion(std::nullopt);
  }
}

void VexaWorkShareViewController::loadFileRepresentation(std::shared_ptr<ItemProvider> provider, std::size_t index,
                                                         fs::path stagingDir, std::vector<std::string> types,
                                                         std::function<void(std::optional<ShareItem>)> completion) {
  if (types.empty()) {
    log(prefix(index) + std::string(text::kAllTypesFailed));
    completion(std::nullopt);
    return;
  }
  const std::string type = types.front();
  std::vector<std::string> rest(types.begin() + 1, types.end());
  std::string name = provider->suggestedName().value_or(fileAttachmentName(index));
  name = lastPathComponent(name);
  if (unusableName(name)) name = fileAttachmentName(index);
  if (pathExtension(name).empty()) {
    const auto& db = platform::TypeDatabase::system();
    if (auto ext = db.preferredFilenameExtension(type)) name += "." + *ext;
  }
  std::weak_ptr<VexaWorkShareViewController> weak = weak_from_this();
  provider->loadFileRepresentation(type, [weak, provider, index, stagingDir, type, rest, name,
                                          completion](Loaded<fs::path> file) {
    auto self = weak.lock();
    if (!self) return completion(std::nullopt);
    if (file.value) {
      const fs::path source = *file.value;
      auto staged = self->stageAttachment(name, index, stagingDir,
                                          [&](const fs::path& to) { return copyStaged(source, to, self->stopping_); });
      if (staged) return completion(std::move(staged));
    }
    provider->loadDataRepresentation(type, [weak, provider, index, stagingDir, rest, name,
                                            completion](Loaded<std::string> data) {
      auto self = weak.lock();
      if (!self) return completion(std::nullopt);
      if (data.value) {
        const std::string bytes = *data.value;
        auto staged = self->stageAttachment(name, index, stagingDir, [&](const fs::path& to) -> base::Result<void> {
          return base::writePrivateFile(to.string(), bytes);
        });
        if (staged) return completion(std::move(staged));
      }
      self->loadFileRepresentation(provider, index, stagingDir, rest, completion);
    });
  });
}

std::optional<ShareItem> VexaWorkShareViewController::stageFile(const fs::path& file, std::size_t index,
                                                                const fs::path& stagingDir) {
  const std::string name = lastPathComponent(file.string());
  std::vector<std::string> leftOut;
  auto staged = stageAttachment(name, index, stagingDir, [&](const fs::path& to) {
    leftOut.clear();
    return copyStaged(file, to, stopping_, [&](const fs::path& relative) {
      leftOut.push_back((fs::path(name) / relative).string());
    });
  });
  // What a shared folder held that cannot be copied (a FIFO, a device) is named, and the
  // folder is shared with the rest.
  if (staged) {
    for (const std::string& what : leftOut) {
      log(prefix(index) + std::string(text::kSkipEntry) + what + std::string(text::kNotRegularEntry));
      noteLeftOut(stagingDir, what);
    }
  }
  return staged;
}

void VexaWorkShareViewController::noteLeftOut(const fs::path& stagingDir, std::string what) {
  std::lock_guard<std::mutex> lock(outcomeLock_);
  if (auto it = outcomes_.find(stagingDir.filename().string()); it != outcomes_.end())
    it->second.leftOut.push_back(std::move(what));
}

void VexaWorkShareViewController::reportOutcome(const std::string& requestID, bool opened) {
  std::optional<ShareOutcome> outcome;
  {
    std::lock_guard<std::mutex> lock(outcomeLock_);
    if (auto it = outcomes_.find(requestID); it != outcomes_.end()) {
      outcome = std::move(it->second);
      outcomes_.erase(it);
    }
  }
  if (!outcome || !env_.onOutcome) return;
  outcome->opened = opened;
  env_.onOutcome(*outcome);
}

std::optional<ShareItem> VexaWorkShareViewController::stageAttachment(
    const std::string& named, std::size_t index, const fs::path& stagingDir,
    const std::function<base::Result<void>(const fs::path&)>& write) {
  if (unusableName(named)) {
    log(prefix(index) + std::string(text::kEmptyName));
    return std::nullopt;
  }
  std::lock_guard<std::timed_mutex> lock(stagingLock_);
  const fs::path folder = stagingDir / kFilesDirName;
  std::error_code ec;
  if (stopping_.load()) ec = std::make_error_code(std::errc::operation_canceled);
  else if (fs::create_directories(folder, ec)) fs::permissions(folder, fs::perms::owner_all, ec);
  if (ec) {
    log(prefix(index) + std::string(text::kCopy) + named + std::string(text::kFailed) + ec.message());
    return std::nullopt;
  }
  const fs::path destination = uniqueDestination(named, folder);
  if (named.size() > nameMax(folder)) log(prefix(index) + std::string(text::kNameTooLong) + destination.filename().string());
  setInFlight(destination);
  auto written = write(destination);
  if (!written) {
    // A half-made copy must not be left behind, nor take the name from a later attachment.
    fs::remove_all(destination, ec);
    setInFlight(std::nullopt);
    log(prefix(index) + std::string(text::kCopy) + named + std::string(text::kFailed) + written.error());
    return std::nullopt;
  }
  setInFlight(std::nullopt);
  return ShareItem::file(destination.filename().string(), destination.string());
}

void VexaWorkShareViewController::setInFlight(std::optional<fs::path> destination) {
  std::lock_guard<std::mutex> lock(inFlightLock_);
  inFlight_ = std::move(destination);
}

void VexaWorkShareViewController::stopStaging(std::chrono::milliseconds patience) {
  stopping_ = true;
  // The copy under way sees the flag within one chunk and removes what it began.
  if (stagingLock_.try_lock_for(patience)) {
    stagingLock_.unlock();
    return;
  }
  // Stuck in a read that does not return: its destination is removed from here.
  std::optional<fs::path> destination;
  {
    std::lock_guard<std::mutex> lock(inFlightLock_);
    destination = inFlight_;
  }
  std::error_code ec;
  if (destination) fs::remove_all(*destination, ec);
}

fs::path VexaWorkShareViewController::uniqueDestination(const std::string& name, const fs::path& folder) {
  std::error_code ec;
  const std::size_t limit = nameMax(folder);
  fs::path candidate = folder / fittedName(name, limit);
  if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  for (unsigned long n = 2;; ++n) {
    candidate = folder / fittedName(name, limit, " " + std::to_string(n));
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

base::Result<void> VexaWorkShareViewController::writeManifest(const std::string& requestID,
                                                              const std::vector<ShareItem>& items,
                                                              const fs::path& stagingDir) {
  auto json = manifestJson(requestID, items);
  if (!json) return json.failure();
  return base::writePrivateFile((stagingDir / kManifestFileName).string(), *json);
}

void VexaWorkShareViewController::finish(const std::string& requestID, const std::vector<ShareItem>& items,
                                         const fs::path& stagingDir) {
  if (auto written = writeManifest(requestID, items, stagingDir); !written) {
    log("id=" + requestID + std::string(text::kManifestNotWritten) + written.error());
  }
  {
    std::lock_guard<std::mutex> lock(outcomeLock_);
    if (auto it = outcomes_.find(requestID); it != outcomes_.end()) it->second.itemCount = items.size();
  }
  const std::string link = std::string(kDeepLinkScheme) + std::string(kDeepLinkShareHost) + "/" + requestID;
  auto parsed = base::parseUrl(link);
  if (!parsed || !parsed->scheme) {
    log("id=" + requestID + std::string(text::kLinkInvalid) + link);
    reportOutcome(requestID, false);
    completeNow();
    return;
  }
  openDeepLink(link, requestID, items.size());
}

std::optional<fs::path> VexaWorkShareViewController::resolveHostAppURL() const {
  fs::path p = env_.mainBundle;
  while (p.has_parent_path() && p.filename().empty()) p = p.parent_path();  // trailing "/"
  for (int i = 0; i < 3; ++i) p = p.parent_path();
  if (p.extension() == ".app") return p;
  return std::nullopt;
}

void VexaWorkShareViewController::openDeepLink(const std::string& url, const std::string& requestID,
                                               std::size_t itemCount) {
  struct Once {
    std::mutex lock;
    bool done = false;
  };
  auto once = std::make_shared<Once>();
  std::weak_ptr<VexaWorkShareViewController> weak = weak_from_this();
  const LogSink sink = env_.log;
  auto complete = [once, weak, sink, url, requestID, itemCount](const std::string& outcome, bool opened) {
    {
      std::lock_guard<std::mutex> guard(once->lock);
      if (once->done) return;
      once->done = true;
    }
    if (sink) {
      sink(std::string(kLogPrefix) + "id=" + requestID + std::string(text::kItems) + std::to_string(itemCount) +
           std::string(text::kOpen) + url + std::string(text::kArrow) + outcome);
    }
    platform::Queue::main().async([weak, requestID, opened] {
      if (auto self = weak.lock()) {
        self->reportOutcome(requestID, opened);
        self->completeNow();
      }
    });
  };

  auto app = resolveHostAppURL();
  if (!app) {
    const bool opened = env_.workspace->openURL(url);
    complete(std::string(text::kFallbackNoHost) + (opened ? "true" : "false"), opened);
    return;
  }
  const std::string appName = app->filename().string();
  // Never cancelled: after another outcome it does nothing. Kept alive by its own slot.
  auto timer = std::make_shared<platform::DelayedWork>();
  *timer = platform::Queue::main().asyncAfter(seconds(env_.hostOpenTimeoutSeconds), [complete, appName, timer] {
    complete(std::string(text::kTimeoutTargeted) + appName + std::string(text::kPending), true);
  });
  std::shared_ptr<Workspace> workspace = env_.workspace;
  workspace->openURLs({url}, *app, [complete, appName, workspace, url](std::optional<std::string> error) {
    if (!error) return complete(std::string(text::kTargeted) + appName, true);
    const bool opened = workspace->openURL(url);
    complete(std::string(text::kFallbackTargetedFailed) + *error + std::string(text::kOpened) +
                 (opened ? "true" : "false"),
             opened);
  });
}

}  // namespace share
