#include "RecordReplayCore/recording_ui_strings.hpp"

#include <unicode/uloc.h>
#include <unicode/uvernum.h>

#include "platform/locale.hpp"
#include "platform/on_demand_library.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace rr {

namespace {

// ICU's locale functions, from the library opened on the first question: the one
// program that asks once per run (recbridge-mcp) starts without mapping ICU.
platform::OnDemandLibrary& icu() {
  static platform::OnDemandLibrary library("libicuuc.so." U_ICU_VERSION_SHORT);
  return library;
}
#define VEXA_STRINGIFY2(x) #x
#define VEXA_STRINGIFY(x) VEXA_STRINGIFY2(x)  // the versioned name the library exports
#define VEXA_ICU(name) \
  const platform::OnDemandFunction<decltype(::name)> name##_{icu(), VEXA_STRINGIFY(name)};

// A locale id ("zh_Hant_TW"), empty when the tag cannot be read.
std::string parseTag(const std::string& tag) {
  static VEXA_ICU(uloc_forLanguageTag);
  static VEXA_ICU(uloc_canonicalize);
  static VEXA_ICU(uloc_getLanguage);
  char id[ULOC_FULLNAME_CAPACITY] = {};
  char language[ULOC_LANG_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  const int32_t length = uloc_forLanguageTag_(tag.c_str(), id, sizeof id, &parsed, &status);
  // The whole tag must be read, as a language tag.
  if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length > 0 &&
      parsed == static_cast<int32_t>(tag.size())) {
    status = U_ZERO_ERROR;
    if (uloc_getLanguage_(id, language, sizeof language, &status) > 0 && U_SUCCESS(status)) return id;
  }
  // Unicode locale form ("zh_Hant_TW") is not BCP 47.
  status = U_ZERO_ERROR;
  const int32_t canonical = uloc_canonicalize_(tag.c_str(), id, sizeof id, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || canonical <= 0) return {};
  // The aliases of Chinese this form may still carry (Mandarin, the bibliographic code).
  std::string out = id;
  for (const char* alias : {"cmn", "chi"})
    if (out.rfind(alias, 0) == 0 && (out.size() == 3 || out[3] == '_' || out[3] == '@')) out.replace(0, 3, "zh");
  return out;
}

// A plain language tag of another language than Chinese ("en-US", "fr"): answered without
// ICU, which most runs then never open.
bool plainlyNotChinese(const std::string& tag) {
  std::size_t letters = 0;
  while (letters < tag.size() && std::isalpha(static_cast<unsigned char>(tag[letters]))) ++letters;
  if (letters < 2 || letters > 3 || (letters < tag.size() && tag[letters] != '-')) return false;
  for (char c : tag)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  std::string language = tag.substr(0, letters);
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return language != "zh";
}

// The language or the script of a locale id.
std::string part(const std::string& id, bool script) {
  static VEXA_ICU(uloc_getLanguage);
  static VEXA_ICU(uloc_getScript);
  char out[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = script ? uloc_getScript_(id.c_str(), out, sizeof out, &status)
                           : uloc_getLanguage_(id.c_str(), out, sizeof out, &status);
  if (U_FAILURE(status) || n <= 0 || n >= static_cast<int32_t>(sizeof out)) return {};
  return std::string(out, static_cast<std::size_t>(n));
}

// The last whole character of a UTF-8 text, as its bytes.
std::string_view lastCharacter(std::string_view s) {
  if (s.empty()) return s;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return s.substr(i);
}

bool endsSentence(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kSentenceEnds = {
      ".", "!", "?", "\u3002", "\uFF01", "\uFF1F"};
  const std::string_view last = lastCharacter(text);
  for (std::string_view end : kSentenceEnds)
    if (last == end) return true;
  return false;
}

}  // namespace

RecordingUILanguage RecordingUILanguage::preferred(const std::vector<std::string>& tags) {
  if (tags.empty() || plainlyNotChinese(tags.front())) return english;
  const std::string id = parseTag(tags.front());
  if (id.empty() || part(id, false) != "zh") return english;
  std::string script = part(id, true);
  if (script.empty()) {
    static VEXA_ICU(uloc_addLikelySubtags);
    char likely[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags_(id.c_str(), likely, sizeof likely, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return simplifiedChinese;
    return part(likely, true) == "Hant" ? traditionalChinese : simplifiedChinese;
  }
  return script == "Hant" ? traditionalChinese : simplifiedChinese;
}

RecordingUILanguage RecordingUILanguage::current() {
  static const RecordingUILanguage value = preferred(systemPreferredLanguages());
  return value;
}

std::string_view RecordingUILanguage::text(std::string_view simplified,
                                           std::string_view traditional,
                                           std::string_view english) const {
  switch (case_) {
    case simplifiedChinese: return simplified;
    case traditionalChinese: return traditional;
    case RecordingUILanguage::english: break;
  }
  return english;
}

std::vector<std::string> RecordingUILanguage::preferredLanguages(const EnvironmentLookup& getenv) {
  return platform::preferred_languages(getenv);
}

std::vector<std::string> RecordingUILanguage::systemPreferredLanguages() {
  return platform::preferred_languages();
}

RecordingUILanguage RecordingUIStrings::language() {
  static const RecordingUILanguage value = RecordingUILanguage::current();
  return value;
}

std::string RecordingUIStrings::consentPrompt(RecordingUILanguage l) {
  return std::string(l.text("允许 Vexa 录制 Mac 上的操作。录制包括鼠标点击、键盘输入、可读取的窗口内容，以及本次录制期间可获取的 Computer Use 工具操作。连接 Vexa Tessaline 时，也会录制受支持的网页内容",
                            "允許 Vexa 錄製 Mac 上的操作。錄製包括滑鼠點擊、鍵盤輸入、可讀取的視窗內容，以及本次錄製期間可取得的 Computer Use 工具操作。連線至 Vexa Tessaline 時，也會錄製支援的網頁內容",
                            "Allow Vexa to record actions on your Mac. This includes mouse clicks, keystrokes, readable window content, and any available Computer Use tool actions during recording. When Vexa Tessaline is connected, recording also includes supported webpage content"));
}

std::string RecordingUIStrings::taskConsentPrompt(RecordingUILanguage l) {
  return std::string(l.text("允许 Vexa 录制此任务的 Computer Use 工具调用。录制不包括这些调用之外的桌面活动",
                            "允許 Vexa 錄製此任務的 Computer Use 工具呼叫。錄製不包括這些呼叫之外的桌面活動",
                            "Allow Vexa to record Computer Use calls for this task. Recording doesn’t include desktop activity outside these calls"));
}

std::string RecordingUIStrings::recordingDeclined(RecordingUILanguage l) {
  return std::string(l.text("用户未同意录制。",
                            "使用者未同意錄製。",
                            "Recording declined by user."));
}

std::string RecordingUIStrings::eventTapFailed(RecordingUILanguage l) {
  return std::string("recording_capture_unavailable: ") +
         std::string(l.text("录制未能开始。",
                            "錄製未能開始。",
                            "Recording could not start."));
}

std::string RecordingUIStrings::captureStartFailed(RecordingUILanguage l) {
  return std::string("recording_capture_start_failed: ") +
         std::string(l.text("录制未开始，键鼠监听启动失败。",
                            "錄製未開始，鍵鼠監聽啟動失敗。",
                            "Recording has not started; the input listener failed to start."));
}

std::string RecordingUIStrings::filterLoadFailed(RecordingUILanguage l) {
  return std::string("recording_filter_invalid: ") +
         std::string(l.text("录制未开始：无法读取采集排除配置 capture-filter.json。请修复或移除该文件后重试，以免已排除的应用和网站被录制。",
                            "錄製未開始：無法讀取採集排除設定 capture-filter.json。請修復或移除該檔案後重試，以免已排除的應用程式和網站被錄製。",
                            "Recording did not start: the capture exclusion config (capture-filter.json) could not be read. Fix or remove that file and try again so excluded apps and sites are not recorded."));
}

std::string RecordingUIStrings::noActiveRecording(RecordingUILanguage l) {
  return std::string(l.text("没有进行中的录制",
                            "沒有進行中的錄製",
                            "No active recording"));
}

std::string RecordingUIStrings::serviceShuttingDown(RecordingUILanguage l) {
  return std::string(l.text("录制服务正在关闭",
                            "錄製服務正在關閉",
                            "Recording service is shutting down"));
}

std::string RecordingUIStrings::anotherTaskRecording(RecordingUILanguage l) {
  return std::string(l.text("另一个任务正在录制",
                            "另一個任務正在錄製",
                            "Another task is recording"));
}

std::string RecordingUIStrings::noAccessibleTaskRecording(RecordingUILanguage l) {
  return std::string(l.text("此任务没有可访问的录制",
                            "此任務沒有可存取的錄製",
                            "No recording available for this task"));
}

std::string RecordingUIStrings::taskRecordingUnavailable(RecordingUILanguage l) {
  return std::string(l.text("录制未开始。任务录制需要宿主绑定当前任务并启用 Computer Use 操作日志",
                            "錄製未開始。任務錄製需要宿主繫結目前任務並啟用 Computer Use 操作日誌",
                            "Recording didn’t start. Task recording requires the host to bind this task and enable Computer Use action logging"));
}

std::string RecordingUIStrings::lifecycleBusy(RecordingUILanguage l) {
  return std::string(l.text("录制服务正在处理上一项操作，完成后再试",
                            "錄製服務正在處理上一項操作，完成後再試",
                            "The recording service is handling another request. Try again when it finishes"));
}

std::string RecordingUIStrings::invalidNotificationTarget(RecordingUILanguage l) {
  return std::string(l.text("无法识别接收录制完成通知的会话",
                            "無法識別接收錄製完成通知的會話",
                            "Couldn’t identify the chat for the recording notification"));
}

std::string RecordingUIStrings::buttonRecordingUnavailable(RecordingUILanguage l) {
  return std::string(l.text("无法获取这段通过按钮结束的录制。请勿停止或改用其他录制",
                            "無法取得這段透過按鈕結束的錄製。請勿停止或改用其他錄製",
                            "Couldn’t retrieve the recording you stopped with the button. Don’t stop or use another recording"));
}

std::string RecordingUIStrings::cannotSwitchScope(RecordingUILanguage l) {
  return std::string(l.text("录制期间无法更改范围",
                            "錄製期間無法變更範圍",
                            "You can’t change the scope during a recording"));
}

std::string RecordingUIStrings::startupDiscardIncomplete(RecordingUILanguage l) {
  return std::string(l.text("录制未能开始，已记录的操作也未完全丢弃。解决存储问题后，再次取消录制",
                            "錄製未能開始，已記錄的操作也未完全捨棄。解決儲存問題後，再次取消錄製",
                            "Recording didn’t start, and some captured actions couldn’t be discarded. Fix the storage issue and try cancelling again"));
}

std::string RecordingUIStrings::recordingStillStarting(RecordingUILanguage l) {
  return std::string(l.text("录制仍在启动",
                            "錄製仍在啟動",
                            "Recording is still starting"));
}

std::string RecordingUIStrings::discardIncomplete(RecordingUILanguage l) {
  return std::string(l.text("已记录的操作未完全丢弃。解决存储问题后，再次取消录制",
                            "已記錄的操作未完全捨棄。解決儲存問題後，再次取消錄製",
                            "Couldn’t fully discard the actions already captured. Fix the storage issue and try cancelling again"));
}

std::string RecordingUIStrings::recordingComplete(RecordingUILanguage l) {
  return std::string(l.text("录制完成",
                            "錄製完成",
                            "Recording complete"));
}

std::string RecordingUIStrings::serviceRecoveryGuidance(RecordingUILanguage l) {
  return std::string(l.text("在 Vexa Work 中修复或更新电脑操作组件，再重新连接录制插件",
                            "在 Vexa Work 中修復或更新電腦操作元件，再重新連線錄製外掛",
                            "Repair or update Computer Use in Vexa Work, then reconnect Quillmark"));
}

std::string RecordingUIStrings::commandFailed(const std::optional<std::string>& message,
                                              RecordingUILanguage l) {
  static constexpr std::array<std::string_view, 6> kPassThrough = {
      "recording_capture_unavailable:",
      "recording_capture_start_failed:",
      "recording_runtime_update_required:",
      "recording_permission_migration_pending:",
      "recording_permission_migration_recovery_required:",
      "recording_permission_migration_invalid:",
  };
  std::string text = message ? *message
                             : std::string(l.text("录制操作失败", "錄製操作失敗", "Recording failed"));
  for (std::string_view prefix : kPassThrough) {
    if (std::string_view(text).substr(0, prefix.size()) == prefix) return text;
  }
  std::string_view separator =
      endsSentence(text) ? l.text("", "", " ") : l.text("\u3002", "\u3002", ". ");
  text += separator;
  text += l.text("无法确认录制状态", "無法確認錄製狀態", "Recording status couldn’t be confirmed");
  return text;
}

std::string RecordingUIStrings::serviceFailed(std::string_view description,
                                              std::string_view recovery, RecordingUILanguage l) {
  std::string text(l.text("录制服务出错：", "錄製服務發生錯誤：", "Recording service failed: "));
  text += description;
  // A description that ends its own sentence gets no second full stop.
  if (!endsSentence(description)) text += l.text("。", "。", ".");
  text += l.text(
      "当前录制状态无法确认，请勿根据先前的结果推断。未启动本地备用录制器。",
      "目前無法確認錄製狀態，請勿根據先前的結果推斷。未啟動本機備用錄製器。",
      " The current recording state is unconfirmed; do not infer it from earlier results. "
      "No local recorder was started. ");
  text += recovery;
  return text;
}

}  // namespace rr
