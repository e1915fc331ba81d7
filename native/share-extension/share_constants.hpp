#pragma once
// The extension's constants and the fixed pieces of its log lines (partly Chinese),
// kept in one place so tests compare them byte for byte.

#include <chrono>
#include <string_view>

namespace share {

inline constexpr std::string_view kStagingDirName = "vexa-share";
inline constexpr std::string_view kDeepLinkShareHost = "share";
inline constexpr int kManifestVersion = 1;
inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr double kLoadWatchdogTimeoutSeconds = 25.0;
inline constexpr double kHostOpenTimeoutSeconds = 5.0;
inline constexpr std::string_view kUtiFileURL = "public.file-url";
inline constexpr std::string_view kUtiPlainText = "public.plain-text";
inline constexpr std::string_view kUtiWebURL = "public.url";
inline constexpr std::string_view kFilesDirName = "files";
inline constexpr std::string_view kDeepLinkScheme = "vexa-work://";

// The prefix every line takes in the log ("VexaWorkShare: %@").
inline constexpr std::string_view kLogPrefix = "VexaWorkShare: ";

namespace text {
// Request flow.
inline constexpr std::string_view kStagingNotCreated = " 无法创建暂存目录：";
inline constexpr std::string_view kStagingUnusable = " 暂存目录不可用（";
inline constexpr std::string_view kStagingInstead = "），改用 ";
inline constexpr std::string_view kAttachments = " attachments=";
inline constexpr std::string_view kWatchdogLost = " attachment 回调丢失，";
inline constexpr std::string_view kWatchdogFinished = "s 看门狗按已完成 ";
inline constexpr std::string_view kWatchdogTail = " 条收尾";
inline constexpr std::string_view kIncomplete = " attachment 暂存不全，按已完成 ";
inline constexpr std::string_view kIncompleteTail = " 条打开";
// Manifest and deep link.
inline constexpr std::string_view kManifestNotWritten = " 写 manifest 失败：";
inline constexpr std::string_view kLinkInvalid = " 深链非法：";
inline constexpr std::string_view kItems = " items=";
inline constexpr std::string_view kOpen = " open ";
inline constexpr std::string_view kArrow = " -> ";
inline constexpr std::string_view kTargeted = "targeted ";
inline constexpr std::string_view kTimeoutTargeted = "timeout(targeted ";
inline constexpr std::string_view kPending = " pending)";
inline constexpr std::string_view kFallbackTargetedFailed = "fallback(targeted failed: ";
inline constexpr std::string_view kOpened = ") opened=";
inline constexpr std::string_view kFallbackNoHost = "fallback(no host app) opened=";
// Attachment loading.
inline constexpr std::string_view kAttachment = "attachment ";
inline constexpr std::string_view kFileURLFailed = "：file-url 读取失败（";
inline constexpr std::string_view kNotFileURL = "非文件 URL";
inline constexpr std::string_view kTextFailed = "：text 读取失败（";
inline constexpr std::string_view kURLFailed = "：url 读取失败（";
inline constexpr std::string_view kUnknown = "unknown";
inline constexpr std::string_view kTryNext = "），尝试下一类型";
inline constexpr std::string_view kSkip = "），跳过";
inline constexpr std::string_view kNotAbsoluteURL = "not an absolute URL";
inline constexpr std::string_view kScriptURL = " URLs are not shared";  // after the scheme
inline constexpr std::string_view kNoHost = "URL without a host";
inline constexpr std::string_view kAllTypesFailed = "：所有类型均失败，跳过";
inline constexpr std::string_view kEmptyName = "：文件名为空，跳过";
inline constexpr std::string_view kCopy = "：复制 ";
inline constexpr std::string_view kFailed = " 失败：";
inline constexpr std::string_view kSkipEntry = "：跳过 ";
inline constexpr std::string_view kNotRegularEntry = "（不是普通文件）";
inline constexpr std::string_view kNameTooLong = "：文件名过长，改为 ";
}  // namespace text

}  // namespace share
