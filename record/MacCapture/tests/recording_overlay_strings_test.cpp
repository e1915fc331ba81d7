// Every text of the recording bar, byte for byte, in the three interface languages.
#include "MacCapture/recording_overlay_strings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace rr;
using S = RecordingOverlayStrings;
using Text = std::string (*)(RecordingUILanguage);

struct Row {
  Text text;
  const char* simplified;
  const char* traditional;
  const char* english;
};

std::string stopFailure(RecordingUILanguage l) { return S::failure(RecordingFailurePresentation::stop, l); }
std::string sendFailure(RecordingUILanguage l) { return S::failure(RecordingFailurePresentation::submission, l); }
std::string unknownFailure(RecordingUILanguage l) { return S::failure(RecordingFailurePresentation::unknown, l); }

TEST(MacCaptureOverlayStrings, EveryTextInEveryLanguage) {
  const std::vector<Row> rows = {
      {S::moveControls, "拖动录制工具栏", "拖移錄製工具列", "Move recording controls"},
      {S::pauseRecording, "暂停录制", "暫停錄製", "Pause recording"},
      {S::resumeRecording, "继续录制", "繼續錄製", "Resume recording"},
      {S::discardRecording, "丢弃录制", "捨棄錄製", "Discard recording"},
      {S::done, "完成", "完成", "Done"},
      {S::stopRecording, "停止录制", "停止錄製", "Stop recording"},
      {S::submitting, "正在提交录制", "正在提交錄製", "Submitting recording\xE2\x80\xA6"},
      {S::resumeFailed, "未能继续录制，请重试", "無法繼續錄製，請重試", "Couldn't resume recording. Try again"},
      {stopFailure, "停止失败", "停止失敗", "Stop failed"},
      {sendFailure, "提交失败", "提交失敗", "Send failed"},
      {unknownFailure, "提交待确认", "提交待確認", "Submission unconfirmed"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.text(RecordingUILanguage::simplifiedChinese), row.simplified);
    EXPECT_EQ(row.text(RecordingUILanguage::traditionalChinese), row.traditional);
    EXPECT_EQ(row.text(RecordingUILanguage::english), row.english);
  }
  // The process language is read once and kept.
  EXPECT_EQ(S::language(), S::language());
  EXPECT_EQ(S::done(), S::done(S::language()));
}

}  // namespace
