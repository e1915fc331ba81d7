#pragma once
// A self-contained in-memory recording session: its status, its kept events and its
// start time, with a JSON form of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReplayCore/event_normalizer.hpp"
#include "RecordReplayCore/recorded_event.hpp"
#include "RecordReplayCore/recording_end_reason.hpp"
#include "base/result.hpp"

namespace rr {

inline constexpr const char* kSessionNotRecording = "session is not recording";

struct RecordingSession {
  RecordingStatus status = RecordingStatus::idle;
  std::vector<RecordedEvent> events;
  int64_t startedAtMs = 0;

  explicit RecordingSession(int64_t startedAtMs) : startedAtMs(startedAtMs) {}

  void start();
  void pause();
  void resume();
  void stop();
  // Hands the event to the normaliser while recording and mirrors its list.
  NormalizerDecision append(const RecordedEvent& event, EventNormalizer& normalizer);

  base::Result<std::string> encode() const;
  static base::Result<RecordingSession> decode(std::string_view json);
};

}  // namespace rr
