#pragma once
// The language of the recording interface and every user- and agent-facing recording text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

class RecordingUILanguage {
 public:
  enum Case : std::uint8_t { simplifiedChinese, traditionalChinese, english };

  constexpr RecordingUILanguage(Case c) : case_(c) {}
  constexpr Case value() const { return case_; }
  friend constexpr bool operator==(RecordingUILanguage, RecordingUILanguage) = default;

  // Decides by the first tag only: Chinese with the Hant script is traditional, any other
  // Chinese simplified, everything else (and an empty list) English.
  static RecordingUILanguage preferred(const std::vector<std::string>& tags);

  // The process language: preferred() of the user's languages, fixed at first use.
  static RecordingUILanguage current();

  // The text for this language out of the three given (simplified, traditional, English).
  std::string_view text(std::string_view simplified, std::string_view traditional,
                        std::string_view english) const;

  // The user's preferred languages as language tags, from LANGUAGE (a colon-separated
  // list), LC_ALL, LC_MESSAGES and LANG in that order; C and POSIX are skipped and POSIX
  // locale names ("zh_TW.UTF-8") become tags ("zh-TW").
  using EnvironmentLookup = std::function<const char*(const char*)>;
  static std::vector<std::string> preferredLanguages(const EnvironmentLookup& getenv);
  static std::vector<std::string> systemPreferredLanguages();

 private:
  Case case_;
};

// Every text takes an optional language for callers that need a given one; without it the
// text follows the process language, fixed at the first text asked for.
struct RecordingUIStrings {
  static RecordingUILanguage language();

  static std::string consentPrompt(RecordingUILanguage l = language());
  static std::string taskConsentPrompt(RecordingUILanguage l = language());
  static std::string recordingDeclined(RecordingUILanguage l = language());

  static std::string eventTapFailed(RecordingUILanguage l = language());
  static std::string captureStartFailed(RecordingUILanguage l = language());
  static std::string filterLoadFailed(RecordingUILanguage l = language());

  static std::string noActiveRecording(RecordingUILanguage l = language());
  static std::string serviceShuttingDown(RecordingUILanguage l = language());
  static std::string anotherTaskRecording(RecordingUILanguage l = language());
  static std::string noAccessibleTaskRecording(RecordingUILanguage l = language());
  static std::string taskRecordingUnavailable(RecordingUILanguage l = language());
  static std::string lifecycleBusy(RecordingUILanguage l = language());
  static std::string invalidNotificationTarget(RecordingUILanguage l = language());
  static std::string buttonRecordingUnavailable(RecordingUILanguage l = language());
  static std::string cannotSwitchScope(RecordingUILanguage l = language());
  static std::string startupDiscardIncomplete(RecordingUILanguage l = language());
  static std::string recordingStillStarting(RecordingUILanguage l = language());
  static std::string discardIncomplete(RecordingUILanguage l = language());

  static std::string recordingComplete(RecordingUILanguage l = language());
  static std::string serviceRecoveryGuidance(RecordingUILanguage l = language());

  // The text shown for a failed reply's error (absent: the default failure text).
  static std::string commandFailed(const std::optional<std::string>& message,
                                   RecordingUILanguage l = language());
  static std::string serviceFailed(std::string_view description, std::string_view recovery,
                                   RecordingUILanguage l = language());
};

}  // namespace rr
