#include "RecordReplayCore/capture_filter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "RecordReplayCore/raw_value_table.hpp"
#include "RecordReplayCore/session_store.hpp"
#include "base/json_read.hpp"
#include "base/unicode_text.hpp"
#include "base/url.hpp"

namespace rr {
namespace {

constexpr std::array<std::pair<SuppressionReason, std::string_view>, 4> kReasons{{
    {SuppressionReason::applicationExcluded, "application_excluded"},
    {SuppressionReason::privateBrowsingExcluded, "private_browsing_excluded"},
    {SuppressionReason::urlExcluded, "url_excluded"},
    {SuppressionReason::urlPolicyBlocked, "url_policy_blocked"},
}};

constexpr std::string_view kPrivateTitleMarkers[] = {
    "incognito", "inprivate", "private browsing", "private window",
    "无痕",      "隐身",      "隐私浏览",         "私密浏览",
};

std::string lowercased(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool hostMatches(const std::string& host, const std::vector<std::string>& domains) {
  for (const auto& d : domains) {
    if (host == d) return true;
    if (host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
        host[host.size() - d.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

// A filter is a few lists of names: anything far larger is not one. Checked on the open
// file, so that a device, a FIFO or a huge file costs neither a wait nor the memory.
constexpr std::size_t kMaxFilterBytes = 1 << 20;

base::Result<std::string> readFilterFile(const std::filesystem::path& url) {
  // Without O_NONBLOCK opening a FIFO waits for a writer.
  const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::fail("the file could not be opened");
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) why = "the file could not be read";
  else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
  else if (static_cast<uint64_t>(st.st_size) > kMaxFilterBytes) why = "is larger than 1 MiB";
  // Whoever can change the file decides what is kept out of the recordings.
  else if (st.st_uid != ::geteuid() && st.st_uid != 0)
    why = "belongs to another user, who could then decide what is recorded; make it yours and try again";
  else if (st.st_mode & (S_IWGRP | S_IWOTH))
    why = "can be written by other users, who could then decide what is recorded; make it writable by you alone "
          "(chmod go-w) and try again";
  if (!why.empty()) {
    ::close(fd);
    return base::fail(why);
  }
  std::string bytes;
  char block[16384];
  for (;;) {
    const ssize_t n = ::read(fd, block, std::min(sizeof block, kMaxFilterBytes + 1 - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = "the file could not be read";
    if (n <= 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
    // Grown since it was looked at.
    if (bytes.size() > kMaxFilterBytes) {
      why = "is larger than 1 MiB";
      break;
    }
  }
  ::close(fd);
  if (!why.empty()) return base::fail(why);
  return bytes;
}

}  // namespace

std::string_view rawValue(SuppressionReason reason) { return raw_table::textOf(kReasons, reason); }

std::optional<SuppressionReason> suppressionReasonFromRawValue(std::string_view text) {
  return raw_table::valueOf(kReasons, text);
}

const std::set<std::string>& RecordFilter::systemExcludedApplications() {
  static const std::set<std::string> apps{
      "com.apple.WindowManager",
      "com.apple.controlcenter",
      "com.apple.notificationcenterui",
      "com.apple.LocalAuthentication.UIAgent",
      "com.apple.SecurityAgent",
      "com.apple.loginwindow",
      "com.apple.accessibility.universalAccessAuthWarn",
      "com.apple.UserNotificationCenter",
      // Their Linux counterparts, by desktop-entry id: the desktop shells with their
      // notifications, the authentication agents, the key-ring prompt and the screen lockers.
      "org.gnome.Shell",
      "org.kde.plasmashell",
      "xfce4-notifyd",
      "polkit-gnome-authentication-agent-1",
      "polkit-mate-authentication-agent-1",
      "polkit-kde-authentication-agent-1",
      "org.kde.polkit-kde-authentication-agent-1",
      "lxqt-policykit-agent",
      "gcr-prompter",
      "light-locker",
      "xscreensaver",
      "xfce4-screensaver",
      "mate-screensaver",
  };
  return apps;
}

std::optional<std::string> RecordFilter::hostOf(std::string_view url) {
  if (url.find("://") == std::string_view::npos) return std::nullopt;
  auto parts = base::parseUrl(url);
  if (!parts || !parts->host) return std::nullopt;
  std::string host = base::percentDecode(*parts->host);
  // An IP literal's host is the address inside the brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  host = lowercased(host);
  if (host.empty()) return std::nullopt;
  return host;
}

std::string RecordFilter::normalizeDomain(std::string_view entry) {
  std::string d = lowercased(base::trimWhiteSpace(entry));
  if (auto host = hostOf(d)) d = *host;
  std::size_t dots = d.find_first_not_of('.');
  return dots == std::string::npos ? std::string() : d.substr(dots);
}

RecordFilter RecordFilter::make(const std::set<std::string>& excludedApplications,
                                const std::vector<std::string>& excludedURLDomains,
                                const std::vector<std::string>& blockedURLDomains,
                                bool excludePrivateBrowsing, std::optional<int32_t> recorderPID) {
  RecordFilter f;
  f.excludedApplications = excludedApplications;
  f.excludedApplications.insert(systemExcludedApplications().begin(),
                                systemExcludedApplications().end());
  f.excludedApplications.insert(std::string(recorderBundleID));
  for (const auto& e : excludedURLDomains) {
    if (auto d = normalizeDomain(e); !d.empty()) f.excludedURLDomains.push_back(std::move(d));
  }
  for (const auto& e : blockedURLDomains) {
    if (auto d = normalizeDomain(e); !d.empty()) f.blockedURLDomains.push_back(std::move(d));
  }
  f.excludePrivateBrowsing = excludePrivateBrowsing;
  f.recorderPID = recorderPID;
  return f;
}

const RecordFilter& RecordFilter::standard() {
  static const RecordFilter f = make({}, {}, {}, true, static_cast<int32_t>(::getpid()));
  return f;
}

std::filesystem::path RecordFilter::defaultConfigURL() {
  return SessionStore::defaultRoot().parent_path() / "capture-filter.json";
}

std::pair<RecordFilter, std::optional<std::string>> RecordFilter::load(
    const std::filesystem::path& url) {
  std::error_code ec;
  auto status = std::filesystem::status(url, ec);
  if (status.type() == std::filesystem::file_type::not_found) return {standard(), std::nullopt};
  auto invalid = [&](const std::string& why) {
    return std::pair<RecordFilter, std::optional<std::string>>(
        standard(), "invalid " + url.filename().string() + ": " + why);
  };
  if (ec) return invalid(ec.message());
  if (std::filesystem::is_directory(status)) return invalid("is a folder, not a file");
  auto bytes = readFilterFile(url);
  if (!bytes) return invalid(bytes.error());

  auto json = base::json::parse(*bytes);
  if (!json) return invalid(json.error());
  base::json::ObjectReader r(*json);
  auto apps = r.optStringArray("excludedApplications");
  auto excluded = r.optStringArray("excludedURLDomains");
  auto blocked = r.optStringArray("blockedURLDomains");
  auto privateBrowsing = r.optBool("excludePrivateBrowsing");
  if (!r.ok()) return invalid(r.error());
  std::set<std::string> appSet;
  if (apps) appSet.insert(apps->begin(), apps->end());
  return {make(appSet, excluded.value_or(std::vector<std::string>{}),
               blocked.value_or(std::vector<std::string>{}), privateBrowsing.value_or(true),
               static_cast<int32_t>(::getpid())),
          std::nullopt};
}

RecordDisposition RecordFilter::disposition(std::optional<int32_t> pid,
                                            const std::optional<EventApp>& app,
                                            const std::optional<EventWindow>& window) const {
  if (pid && recorderPID && *pid == *recorderPID) {
    return RecordDisposition::suppressed(SuppressionReason::applicationExcluded);
  }
  const std::optional<std::string>* bundle = app ? &app->bundleIdentifier : nullptr;
  if (bundle && *bundle && excludedApplications.count(**bundle)) {
    return RecordDisposition::suppressed(SuppressionReason::applicationExcluded);
  }
  // An application without an identifier (no desktop entry) is known in the recording by
  // its name alone, and a filter names it so.
  if (app && (!bundle || !*bundle || (*bundle)->empty()) && app->name && excludedApplications.count(*app->name)) {
    return RecordDisposition::suppressed(SuppressionReason::applicationExcluded);
  }
  if (window && window->url) {
    if (auto host = hostOf(*window->url)) {
      if (hostMatches(*host, blockedURLDomains)) {
        return RecordDisposition::blocked(SuppressionReason::urlPolicyBlocked);
      }
      if (hostMatches(*host, excludedURLDomains)) {
        return RecordDisposition::suppressed(SuppressionReason::urlExcluded);
      }
    }
  }
  if (!bundle || !*bundle || !excludePrivateBrowsing) return RecordDisposition::record();
  if (!surface::externalBrowserBundleIDs().count(**bundle) || !window || !window->title) {
    return RecordDisposition::record();
  }
  const std::string title = lowercased(*window->title);
  for (auto marker : kPrivateTitleMarkers) {
    if (title.find(marker) != std::string::npos) {
      return RecordDisposition::suppressed(SuppressionReason::privateBrowsingExcluded);
    }
  }
  return RecordDisposition::record();
}

RecordDisposition RecordFilter::disposition(const RecordedEvent& e) const {
  if (e.kind == EventKind::sessionStarted || e.kind == EventKind::sessionEnded) {
    return RecordDisposition::record();
  }
  auto pidOf = [](const std::optional<TargetIdentity>& t) -> std::optional<int32_t> {
    return t ? t->pid : std::nullopt;
  };
  if (e.dragDestination) {
    const auto& d = *e.dragDestination;
    auto v = disposition(pidOf(d.target), d.app, d.window);
    if (!v.isRecord()) return v;
  }
  if (e.browser) {
    const auto& b = *e.browser;
    if (excludePrivateBrowsing && b.incognito) {
      return RecordDisposition::suppressed(SuppressionReason::privateBrowsingExcluded);
    }
    EventWindow page;
    page.title = b.title;
    page.url = b.url;
    auto v = disposition(pidOf(e.target), e.app, page);
    if (!v.isRecord()) return v;
  }
  return disposition(pidOf(e.target), e.app, e.window);
}

}  // namespace rr
