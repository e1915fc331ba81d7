#pragma once
// The capture filter: whether something capture saw may enter a recording. Built once
// per recording from capture-filter.json; a plain value.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RecordReplayCore/recorded_event.hpp"

namespace rr {

enum class SuppressionReason {
  applicationExcluded,
  privateBrowsingExcluded,
  urlExcluded,
  urlPolicyBlocked,
};

std::string_view rawValue(SuppressionReason reason);
std::optional<SuppressionReason> suppressionReasonFromRawValue(std::string_view text);
inline constexpr SuppressionReason kAllSuppressionReasons[] = {
    SuppressionReason::applicationExcluded, SuppressionReason::privateBrowsingExcluded,
    SuppressionReason::urlExcluded, SuppressionReason::urlPolicyBlocked};

class RecordDisposition {
 public:
  enum class Case { suppressed, blocked, record };

  static RecordDisposition suppressed(SuppressionReason r) { return {Case::suppressed, r}; }
  static RecordDisposition blocked(SuppressionReason r) { return {Case::blocked, r}; }
  static RecordDisposition record() { return {Case::record, std::nullopt}; }

  Case kind() const { return case_; }
  bool isRecord() const { return case_ == Case::record; }
  std::optional<SuppressionReason> reason() const { return reason_; }

  friend bool operator==(const RecordDisposition&, const RecordDisposition&) = default;

 private:
  RecordDisposition(Case c, std::optional<SuppressionReason> r) : case_(c), reason_(r) {}
  Case case_;
  std::optional<SuppressionReason> reason_;
};

struct RecordFilter {
  std::set<std::string> excludedApplications;
  std::vector<std::string> excludedURLDomains;
  std::vector<std::string> blockedURLDomains;
  bool excludePrivateBrowsing = true;
  std::optional<int32_t> recorderPID;

  // Adds the built-in applications and normalises the domains.
  static RecordFilter make(const std::set<std::string>& excludedApplications,
                           const std::vector<std::string>& excludedURLDomains,
                           const std::vector<std::string>& blockedURLDomains,
                           bool excludePrivateBrowsing, std::optional<int32_t> recorderPID);

  static const std::set<std::string>& systemExcludedApplications();
  static constexpr std::string_view recorderBundleID = "ai.vexa.record-replay";
  // Nothing excluded beyond the built-ins, private browsing excluded, this process's pid.
  static const RecordFilter& standard();
  // capture-filter.json beside the default recordings folder.
  static std::filesystem::path defaultConfigURL();

  // The filter of the file, or the standard one: with no error when there is no file,
  // with "invalid <file name>: <why>" when it cannot be read or decoded.
  static std::pair<RecordFilter, std::optional<std::string>> load(const std::filesystem::path& url);

  RecordDisposition disposition(std::optional<int32_t> pid, const std::optional<EventApp>& app,
                                const std::optional<EventWindow>& window) const;
  RecordDisposition disposition(const RecordedEvent& event) const;

  // Exposed for tests: the domain an entry stands for ("" drops it), the host of an
  // address (absent without "://" or a host).
  static std::string normalizeDomain(std::string_view entry);
  static std::optional<std::string> hostOf(std::string_view url);

  friend bool operator==(const RecordFilter&, const RecordFilter&) = default;
};

}  // namespace rr
