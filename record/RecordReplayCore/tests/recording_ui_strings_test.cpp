#include "RecordReplayCore/recording_ui_strings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace rr {
namespace {

using L = RecordingUILanguage;

struct TextCase {
  const char* name;
  std::string (*get)(RecordingUILanguage);
  const char* simplified;
  const char* traditional;
  const char* english;
};

TEST(RecordingUIStrings, EveryTextInEveryLanguage) {
  const TextCase cases[] = {
      {"consentPrompt", RecordingUIStrings::consentPrompt,
       "允许 Vexa 录制 Mac 上的操作。录制包括鼠标点击、键盘输入、可读取的窗口内容，以及本次录制期间可获取的 Computer Use 工具操作。连接 Vexa Tessaline 时，也会录制受支持的网页内容",
       "允許 Vexa 錄製 Mac 上的操作。錄製包括滑鼠點擊、鍵盤輸入、可讀取的視窗內容，以及本次錄製期間可取得的 Computer Use 工具操作。連線至 Vexa Tessaline 時，也會錄製支援的網頁內容",
       "Allow Vexa to record actions on your Mac. This includes mouse clicks, keystrokes, readable window content, and any available Computer Use tool actions during recording. When Vexa Tessaline is connected, recording also includes supported webpage content"},
      {"taskConsentPrompt", RecordingUIStrings::taskConsentPrompt,
       "允许 Vexa 录制此任务的 Computer Use 工具调用。录制不包括这些调用之外的桌面活动",
       "允許 Vexa 錄製此任務的 Computer Use 工具呼叫。錄製不包括這些呼叫之外的桌面活動",
       "Allow Vexa to record Computer Use calls for this task. Recording doesn’t include desktop activity outside these calls"},
      {"recordingDeclined", RecordingUIStrings::recordingDeclined,
       "用户未同意录制。",
       "使用者未同意錄製。",
       "Recording declined by user."},
      {"eventTapFailed", RecordingUIStrings::eventTapFailed,
       "recording_capture_unavailable: 录制未能开始。",
       "recording_capture_unavailable: 錄製未能開始。",
       "recording_capture_unavailable: Recording could not start."},
      {"captureStartFailed", RecordingUIStrings::captureStartFailed,
       "recording_capture_start_failed: 录制未开始，键鼠监听启动失败。",
       "recording_capture_start_failed: 錄製未開始，鍵鼠監聽啟動失敗。",
       "recording_capture_start_failed: Recording has not started; the input listener failed to start."},
      {"filterLoadFailed", RecordingUIStrings::filterLoadFailed,
       "recording_filter_invalid: 录制未开始：无法读取采集排除配置 capture-filter.json。请修复或移除该文件后重试，以免已排除的应用和网站被录制。",
       "recording_filter_invalid: 錄製未開始：無法讀取採集排除設定 capture-filter.json。請修復或移除該檔案後重試，以免已排除的應用程式和網站被錄製。",
       "recording_filter_invalid: Recording did not start: the capture exclusion config (capture-filter.json) could not be read. Fix or remove that file and try again so excluded apps and sites are not recorded."},
      {"noActiveRecording", RecordingUIStrings::noActiveRecording,
       "没有进行中的录制",
       "沒有進行中的錄製",
       "No active recording"},
      {"serviceShuttingDown", RecordingUIStrings::serviceShuttingDown,
       "录制服务正在关闭",
       "錄製服務正在關閉",
       "Recording service is shutting down"},
      {"anotherTaskRecording", RecordingUIStrings::anotherTaskRecording,
       "另一个任务正在录制",
       "另一個任務正在錄製",
       "Another task is recording"},
      {"noAccessibleTaskRecording", RecordingUIStrings::noAccessibleTaskRecording,
       "此任务没有可访问的录制",
       "此任務沒有可存取的錄製",
       "No recording available for this task"},
      {"taskRecordingUnavailable", RecordingUIStrings::taskRecordingUnavailable,
       "录制未开始。任务录制需要宿主绑定当前任务并启用 Computer Use 操作日志",
       "錄製未開始。任務錄製需要宿主繫結目前任務並啟用 Computer Use 操作日誌",
       "Recording didn’t start. Task recording requires the host to bind this task and enable Computer Use action logging"},
      {"lifecycleBusy", RecordingUIStrings::lifecycleBusy,
       "录制服务正在处理上一项操作，完成后再试",
       "錄製服務正在處理上一項操作，完成後再試",
       "The recording service is handling another request. Try again when it finishes"},
      {"invalidNotificationTarget", RecordingUIStrings::invalidNotificationTarget,
       "无法识别接收录制完成通知的会话",
       "無法識別接收錄製完成通知的會話",
       "Couldn’t identify the chat for the recording notification"},
      {"buttonRecordingUnavailable", RecordingUIStrings::buttonRecordingUnavailable,
       "无法获取这段通过按钮结束的录制。请勿停止或改用其他录制",
       "無法取得這段透過按鈕結束的錄製。請勿停止或改用其他錄製",
       "Couldn’t retrieve the recording you stopped with the button. Don’t stop or use another recording"},
      {"cannotSwitchScope", RecordingUIStrings::cannotSwitchScope,
       "录制期间无法更改范围",
       "錄製期間無法變更範圍",
       "You can’t change the scope during a recording"},
      {"startupDiscardIncomplete", RecordingUIStrings::startupDiscardIncomplete,
       "录制未能开始，已记录的操作也未完全丢弃。解决存储问题后，再次取消录制",
       "錄製未能開始，已記錄的操作也未完全捨棄。解決儲存問題後，再次取消錄製",
       "Recording didn’t start, and some captured actions couldn’t be discarded. Fix the storage issue and try cancelling again"},
      {"recordingStillStarting", RecordingUIStrings::recordingStillStarting,
       "录制仍在启动",
       "錄製仍在啟動",
       "Recording is still starting"},
      {"discardIncomplete", RecordingUIStrings::discardIncomplete,
       "已记录的操作未完全丢弃。解决存储问题后，再次取消录制",
       "已記錄的操作未完全捨棄。解決儲存問題後，再次取消錄製",
       "Couldn’t fully discard the actions already captured. Fix the storage issue and try cancelling again"},
      {"recordingComplete", RecordingUIStrings::recordingComplete,
       "录制完成",
       "錄製完成",
       "Recording complete"},
      {"serviceRecoveryGuidance", RecordingUIStrings::serviceRecoveryGuidance,
       "在 Vexa Work 中修复或更新电脑操作组件，再重新连接录制插件",
       "在 Vexa Work 中修復或更新電腦操作元件，再重新連線錄製外掛",
       "Repair or update Computer Use in Vexa Work, then reconnect Quillmark"},
  };
  EXPECT_EQ(std::size(cases), 20u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.get(L::simplifiedChinese), c.simplified);
    EXPECT_EQ(c.get(L::traditionalChinese), c.traditional);
    EXPECT_EQ(c.get(L::english), c.english);
  }
}

TEST(RecordingUILanguage, PreferredLooksAtTheFirstTagAndItsScript) {
  const std::pair<std::vector<std::string>, L::Case> cases[] = {
      {{}, L::english},
      {{"en-US", "zh-Hans-CN"}, L::english},
      {{"zh-Hant-TW"}, L::traditionalChinese},
      {{"zh-Hant"}, L::traditionalChinese},
      {{"zh-Hant-HK"}, L::traditionalChinese},
      {{"zh-Hans-TW"}, L::simplifiedChinese},
      {{"zh-Hans-CN"}, L::simplifiedChinese},
      {{"zh"}, L::simplifiedChinese},
      {{"zh-CN"}, L::simplifiedChinese},
      {{"zh-TW"}, L::traditionalChinese},
      {{"zh-HK"}, L::traditionalChinese},
      {{"zh_Hant_TW"}, L::traditionalChinese},
      {{"ja-JP"}, L::english},
      {{"fr"}, L::english},
      {{"ZH"}, L::simplifiedChinese},  // tags are case-insensitive
      {{""}, L::english},
      {{"zh-Hant", "en"}, L::traditionalChinese},
      {{"cmn-TW"}, L::english},
      {{"cmn_TW"}, L::traditionalChinese},  // the canonical forms of Mandarin and "chi" are "zh"
      {{"chi_TW"}, L::traditionalChinese},
      {{"cmn_Hans"}, L::simplifiedChinese},
      {{"chi-TW"}, L::english},
      {{"en_US"}, L::english},
      {{"zh-min-nan"}, L::english},
  };
  for (const auto& [tags, expected] : cases) {
    SCOPED_TRACE(tags.empty() ? "(empty)" : tags.front());
    EXPECT_EQ(L::preferred(tags), L(expected));
  }
}

TEST(RecordingUILanguage, EnvironmentStandInOrderAndForms) {
  auto langs = [](std::map<std::string, std::string> env) {
    return L::preferredLanguages([&env](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(langs({}), V{});
  EXPECT_EQ(langs({{"LANG", "zh_TW.UTF-8"}}), V{"zh-TW"});
  EXPECT_EQ(langs({{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN"}, {"LC_ALL", "fr_FR@euro"},
                   {"LANGUAGE", "zh_HK:de"}}),
            (V{"zh-HK", "de", "fr-FR", "zh-CN", "en-US"}));
  EXPECT_EQ(langs({{"LC_ALL", "C"}, {"LC_MESSAGES", "POSIX"}, {"LANG", "C.UTF-8"}}), V{});
  EXPECT_EQ(langs({{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "zh_TW"}}), V{"zh-TW"});
  EXPECT_EQ(L::preferred(langs({{"LC_ALL", "C"}, {"LANG", "zh_TW.UTF-8"}})),
            L(L::traditionalChinese));
}

TEST(RecordingUILanguage, ProcessLanguageIsFixedAtFirstUse) {
  const L before = RecordingUIStrings::language();
  EXPECT_EQ(before, L::current());
  const std::string text = RecordingUIStrings::noActiveRecording();
  ::setenv("LANGUAGE", before == L(L::english) ? "zh_TW" : "en", 1);
  EXPECT_EQ(L::current(), before);
  EXPECT_EQ(RecordingUIStrings::noActiveRecording(), text);
  EXPECT_EQ(RecordingUIStrings::noActiveRecording(before), text);
}

TEST(RecordingUIStrings, CommandFailedAppendsTheUnconfirmedNote) {
  const std::string capture = RecordingUIStrings::captureStartFailed(L::english);
  struct Case {
    std::optional<std::string> message;
    L::Case language;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, L::english, "Recording failed. Recording status couldn’t be confirmed"},
      {std::nullopt, L::simplifiedChinese, "录制操作失败。无法确认录制状态"},
      {std::nullopt, L::traditionalChinese, "錄製操作失敗。無法確認錄製狀態"},
      {"", L::english, ". Recording status couldn’t be confirmed"},
      {"", L::simplifiedChinese, "。无法确认录制状态"},
      {"Stopped!", L::english, "Stopped! Recording status couldn’t be confirmed"},
      {"Stopped!", L::traditionalChinese, "Stopped!無法確認錄製狀態"},
      {"完成。", L::simplifiedChinese, "完成。无法确认录制状态"},
      {"完成？", L::english, "完成？ Recording status couldn’t be confirmed"},
      {"完成", L::english, "完成. Recording status couldn’t be confirmed"},
      {"boom", L::simplifiedChinese, "boom。无法确认录制状态"},
      {capture, L::english, capture},
      {"recording_permission_migration_pending: x", L::english,
       "recording_permission_migration_pending: x"},
      {"recording_runtime_update_required:", L::simplifiedChinese,
       "recording_runtime_update_required:"},
      // The prefix test is case-sensitive and needs the colon.
      {"Recording_capture_unavailable: x", L::english,
       "Recording_capture_unavailable: x. Recording status couldn’t be confirmed"},
      {"recording_filter_invalid: bad", L::english,
       "recording_filter_invalid: bad. Recording status couldn’t be confirmed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.value_or("(absent)"));
    EXPECT_EQ(RecordingUIStrings::commandFailed(c.message, c.language), c.expected);
  }
}

TEST(RecordingUIStrings, ServiceFailedJoinsItsParts) {
  EXPECT_EQ(RecordingUIStrings::serviceFailed("socket closed", "", L::english),
            "Recording service failed: socket closed. The current recording state is "
            "unconfirmed; do not infer it from earlier results. No local recorder was started. ");
  EXPECT_EQ(RecordingUIStrings::serviceFailed("连接断开", "请重试", L::simplifiedChinese),
            "录制服务出错：连接断开。当前录制状态无法确认，请勿根据先前的结果推断。"
            "未启动本地备用录制器。请重试");
  EXPECT_EQ(RecordingUIStrings::serviceFailed("x", "y", L::traditionalChinese),
            "錄製服務發生錯誤：x。目前無法確認錄製狀態，請勿根據先前的結果推斷。"
            "未啟動本機備用錄製器。y");
  // The client's reasons end their own sentence.
  EXPECT_EQ(RecordingUIStrings::serviceFailed("Endpoint is unavailable; command was not sent.", "", L::english),
            "Recording service failed: Endpoint is unavailable; command was not sent. The current recording state is "
            "unconfirmed; do not infer it from earlier results. No local recorder was started. ");
  EXPECT_EQ(RecordingUIStrings::serviceFailed("连接断开。", "", L::simplifiedChinese),
            "录制服务出错：连接断开。当前录制状态无法确认，请勿根据先前的结果推断。未启动本地备用录制器。");
}

}  // namespace
}  // namespace rr
