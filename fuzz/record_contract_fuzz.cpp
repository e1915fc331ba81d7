// Replies, notification targets and action log lines cross process boundaries and come
// back from files: any bytes must decode or fail with a message; what decodes must
// encode, and read back equal. The line diff must replay any two texts exactly.
#include <cstdint>
#include <string_view>

#include "RRControlContract/notification.hpp"
#include "RRControlContract/record_command.hpp"
#include "RRControlContract/record_reply.hpp"
#include "RecordReplayCore/action_record.hpp"
#include "RecordReplayCore/ax_tree_differ.hpp"

namespace {

template <typename T>
void roundTrip(std::string_view text) {
  auto value = T::decode(text);
  if (!value) {
    if (value.error().empty()) __builtin_trap();
    return;
  }
  auto again = T::decode(value->encode());
  if (!again || !(*again == *value)) __builtin_trap();
}

void actionRoundTrip(std::string_view text) {
  auto action = rr::RecordedAction::decode(text);
  if (!action) {
    if (action.error().empty()) __builtin_trap();
    return;
  }
  auto line = action->encodeLine();  // read numbers are finite, so writing succeeds
  if (!line || line->back() != '\n') __builtin_trap();
  auto again = rr::RecordedAction::decode(*line);
  if (!again || !(*again == *action)) __builtin_trap();
}

// Lines of the old text, re-split after the hunks are applied, must be the new text's.
void diffReplays(std::string_view text) {
  const auto cut = text.find('\x1f');
  if (cut == std::string_view::npos || text.size() > 4096) return;
  const std::string_view oldText = text.substr(0, cut), newText = text.substr(cut + 1);
  auto split = [](std::string_view t) {
    std::vector<std::string> lines;
    if (t.empty()) return lines;
    std::size_t from = 0;
    for (std::size_t lf; (lf = t.find('\n', from)) != std::string_view::npos; from = lf + 1) {
      lines.emplace_back(t.substr(from, lf - from));
    }
    lines.emplace_back(t.substr(from));
    return lines;
  };
  const auto oldLines = split(oldText);
  std::vector<std::string> out;
  std::size_t cursor = 0;
  for (const auto& h : rr::AXLineDiff::compare(oldText, newText)) {
    const auto start = static_cast<std::size_t>(h.start);
    if (start < cursor || start + h.removed.size() > oldLines.size()) __builtin_trap();
    out.insert(out.end(), oldLines.begin() + cursor, oldLines.begin() + start);
    for (std::size_t i = 0; i < h.removed.size(); ++i) {
      if (oldLines[start + i] != h.removed[i]) __builtin_trap();
    }
    out.insert(out.end(), h.added.begin(), h.added.end());
    cursor = start + h.removed.size();
  }
  out.insert(out.end(), oldLines.begin() + cursor, oldLines.end());
  if (out != split(newText)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip<rr::RRRecordReply>(text);
  roundTrip<rr::RecordingNotificationTarget>(text);
  actionRoundTrip(text);
  if (auto command = rr::decodeRecordCommand(text)) {
    if (rr::decodeRecordCommand(rr::encodeRecordCommand(*command)).value() != *command) {
      __builtin_trap();
    }
  }
  diffReplays(text);
  return 0;
}
