#include "MacCapture/recording_overlay_strings.hpp"

namespace rr {

namespace {
std::string pick(RecordingUILanguage l, std::string_view simplified, std::string_view traditional,
                 std::string_view english) {
  return std::string(l.text(simplified, traditional, english));
}
}  // namespace

RecordingUILanguage RecordingOverlayStrings::language() {
  static const RecordingUILanguage value = RecordingUILanguage::current();
  return value;
}

std::string RecordingOverlayStrings::moveControls(RecordingUILanguage l) {
  return pick(l, "拖动录制工具栏", "拖移錄製工具列", "Move recording controls");
}

std::string RecordingOverlayStrings::pauseRecording(RecordingUILanguage l) {
  return pick(l, "暂停录制", "暫停錄製", "Pause recording");
}

std::string RecordingOverlayStrings::resumeRecording(RecordingUILanguage l) {
  return pick(l, "继续录制", "繼續錄製", "Resume recording");
}

std::string RecordingOverlayStrings::discardRecording(RecordingUILanguage l) {
  return pick(l, "丢弃录制", "捨棄錄製", "Discard recording");
}

std::string RecordingOverlayStrings::done(RecordingUILanguage l) { return pick(l, "完成", "完成", "Done"); }

std::string RecordingOverlayStrings::stopRecording(RecordingUILanguage l) {
  return pick(l, "停止录制", "停止錄製", "Stop recording");
}

std::string RecordingOverlayStrings::submitting(RecordingUILanguage l) {
  return pick(l, "正在提交录制", "正在提交錄製", "Submitting recording\u2026");
}

std::string RecordingOverlayStrings::resumeFailed(RecordingUILanguage l) {
  return pick(l, "未能继续录制，请重试", "無法繼續錄製，請重試", "Couldn't resume recording. Try again");
}

std::string RecordingOverlayStrings::failure(RecordingFailurePresentation presentation, RecordingUILanguage l) {
  switch (presentation) {
    case RecordingFailurePresentation::stop: return pick(l, "停止失败", "停止失敗", "Stop failed");
    case RecordingFailurePresentation::submission: return pick(l, "提交失败", "提交失敗", "Send failed");
    case RecordingFailurePresentation::unknown: break;
  }
  return pick(l, "提交待确认", "提交待確認", "Submission unconfirmed");
}

}  // namespace rr
