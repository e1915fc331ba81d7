#pragma once
// TargetIdentity: the element an event acted on, with its stable text
// fingerprint ("ax:", "id:" or "semantic:"), and EventTarget, the short
// description of it that event log lines keep (TargetIdentity::persisted()).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RecordReplayCore/json_codec.hpp"
#include "base/json_writer.hpp"

namespace rr {

// Origin and size in global screen points (y grows downwards).
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EventTarget {
  std::optional<std::string> role;
  std::optional<std::string> identifier;
  std::optional<std::string> subrole;
  std::optional<std::string> description;
  std::optional<std::string> placeholder;
  friend bool operator==(const EventTarget& a, const EventTarget& b);
};

struct TargetIdentity {
  std::optional<int32_t> pid;
  std::optional<uint32_t> windowID;
  std::optional<std::vector<int64_t>> axPath;
  std::optional<std::string> identifier;
  std::optional<std::string> role;
  std::optional<std::string> subrole;
  std::optional<std::string> title;
  std::optional<std::string> placeholder;
  std::optional<std::string> webAreaURL;
  std::optional<Rect> frame;

  std::optional<std::string> fingerprint() const;
  std::optional<EventTarget> persisted() const;
  friend bool operator==(const TargetIdentity& a, const TargetIdentity& b);
};

base::json::Value toJson(const TargetIdentity& target);
base::json::Value toJson(const EventTarget& target);
template <> base::Result<TargetIdentity> fromJson<TargetIdentity>(const Json& json);
template <> base::Result<EventTarget> fromJson<EventTarget>(const Json& json);

}  // namespace rr
