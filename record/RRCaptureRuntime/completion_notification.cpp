#include "RRCaptureRuntime/completion_notification.hpp"

#include <time.h>

#include <cstdio>
#include <vector>

#include "RecordReplayCore/recording_end_reason.hpp"
#include "base/time.hpp"

namespace rr {
namespace {

bool absolute(const std::optional<std::string>& path) { return path && !path->empty() && (*path)[0] == '/'; }

const char* const kPromptLines[] = {
    "这是 Quillmark 的录制按钮完成通知。",
    "这段录制已停止并保存。",
    nullptr,  // the start line
    "调用 event_stream_stop，并把完整开始时间原样传给 recordingStartedAt，只领取这段录制。",
    "首次成功领取后，按 Quillmark 流程生成技能；已领取则不重复生成。",
    "直接阅读 stop 随附的事件索引；有 nextLines 时续页，缺关键证据时按行号补详情，不重读全量文件或临时编写解析脚本。"
    "旧宿主没有索引时先读 references/distill.md。",
    "找不到时不要停止或改用其他录制。不要在用户可见的回复中展示开始时间。",
};

}  // namespace

void RecordingCompletionNotification::bind(const std::string& sessionID, const RecordingNotificationTarget& target) {
  if (!binding_) binding_ = std::make_pair(sessionID, target);
}

std::optional<RecordingNotificationStatus> RecordingCompletionNotification::status(
    const std::string& sessionID) const {
  auto it = states_.find(sessionID);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

bool RecordingCompletionNotification::isBound(const std::string& sessionID,
                                              const std::optional<RecordingNotificationTarget>& target) const {
  if (!binding_ || binding_->first != sessionID) return false;
  return !target || binding_->second == *target;
}

std::string RecordingCompletionNotification::formatStartTime(std::int64_t ms) {
  std::int64_t secs = ms / 1000;
  std::int64_t frac = ms % 1000;
  if (frac < 0) {
    frac += 1000;
    secs -= 1;
  }
  time_t t = static_cast<time_t>(secs);
  struct tm local {};
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(frac));
  std::string out = buf;
  long off = local.tm_gmtoff;
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + buf;
}

std::optional<std::string> RecordingCompletionNotification::startTime(const RRRecordReply& reply) {
  if (!reply.startedAtMs) return std::nullopt;
  return formatStartTime(*reply.startedAtMs);
}

std::optional<RecordingCompletionNotification::Message> RecordingCompletionNotification::message(
    const RRRecordReply& reply, std::optional<RecordingUILanguage> language) {
  if (reply.endReason != rawValue(RecordingEndReason::controlsStopped)) return std::nullopt;
  if (!reply.sessionId || !reply.startedAtMs) return std::nullopt;
  if (!absolute(reply.eventsPath) || !absolute(reply.metadataPath)) return std::nullopt;
  if (!reply.eventCount || *reply.eventCount < 3) return std::nullopt;
  RecordingUILanguage l = language.value_or(RecordingUILanguage::current());
  Message m;
  m.text = std::string(l.text("录制完成", "錄製完成", "Recording complete"));
  std::vector<std::string> lines;
  if (language) {
    lines.emplace_back(l.text("请用简体中文回复。", "請以繁體中文回覆。", "Please reply in English."));
  }
  for (const char* line : kPromptLines) {
    lines.emplace_back(line ? std::string(line) : "录制按钮 · 开始于 " + *startTime(reply));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) m.systemPrompt += "\n";
    m.systemPrompt += lines[i];
  }
  return m;
}

std::optional<RecordingCompletionNotification::Notice> RecordingCompletionNotification::complete(
    const RRRecordReply& reply, const std::optional<base::Uuid>& taskID) {
  if (!reply.sessionId || !binding_ || binding_->first != *reply.sessionId) return std::nullopt;
  if (!reply.ok || reply.recording != false || !reply.endedAtMs) return std::nullopt;
  auto bound = std::move(*binding_);
  binding_.reset();
  if (states_.count(*reply.sessionId)) return std::nullopt;
  if (reply.endReason != rawValue(RecordingEndReason::controlsStopped)) return std::nullopt;
  std::optional<RecordingUILanguage> language;
  if (bound.second.notificationLanguage) {
    language = RecordingUILanguage::preferred({*bound.second.notificationLanguage});
  }
  auto m = message(reply, language);
  if (!m) return std::nullopt;
  states_[*reply.sessionId] = RecordingNotificationStatus::pending;
  receipts_[*reply.sessionId] = Receipt{reply, taskID};
  return Notice{bound.second, m->text, m->systemPrompt};
}

void RecordingCompletionNotification::settle(const std::string& sessionID, bool accepted) {
  auto it = states_.find(sessionID);
  if (it == states_.end() || it->second != RecordingNotificationStatus::pending) return;
  it->second = accepted ? RecordingNotificationStatus::sent : RecordingNotificationStatus::failed;
}

void RecordingCompletionNotification::markClaimed(const std::string& sessionID) {
  if (receipts_.count(sessionID)) claimed_.insert(sessionID);
}

std::optional<RRRecordReply> RecordingCompletionNotification::take(const std::string& startedAt,
                                                                   const std::optional<base::Uuid>& taskID) {
  auto ms = base::parseIsoMs(startedAt, base::IsoFraction::Required);
  if (!ms) return std::nullopt;
  const std::pair<const std::string, Receipt>* found = nullptr;
  int matches = 0;
  for (const auto& entry : receipts_) {
    if (entry.second.reply.startedAtMs == *ms) {
      found = &entry;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  if (found->second.taskID && (!taskID || *taskID != *found->second.taskID)) return std::nullopt;
  bool first = claimed_.insert(found->first).second;
  RRRecordReply reply = found->second.reply;
  reply.completionNotification = status(found->first);
  reply.alreadyDelivered = !first;
  return reply;
}

}  // namespace rr
