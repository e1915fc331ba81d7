#pragma once
// Every text of the recording controls bar, in the interface language.

#include <string>

#include "RRCaptureRuntime/capture_values.hpp"
#include "RecordReplayCore/recording_ui_strings.hpp"

namespace rr {

// Each text takes an optional language; without it the process language, read once on
// first use and kept.
struct RecordingOverlayStrings {
  static RecordingUILanguage language();

  static std::string moveControls(RecordingUILanguage l = language());
  static std::string pauseRecording(RecordingUILanguage l = language());
  static std::string resumeRecording(RecordingUILanguage l = language());
  static std::string discardRecording(RecordingUILanguage l = language());
  static std::string done(RecordingUILanguage l = language());
  static std::string stopRecording(RecordingUILanguage l = language());
  static std::string submitting(RecordingUILanguage l = language());
  static std::string resumeFailed(RecordingUILanguage l = language());
  static std::string failure(RecordingFailurePresentation presentation, RecordingUILanguage l = language());
};

}  // namespace rr
