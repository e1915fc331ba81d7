#pragma once
// The four lifecycle verbs of a recording, as they travel between processes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace rr {

enum class RRRecordCommand : std::uint8_t { start, status, stop, cancel };

std::string_view rawValue(RRRecordCommand command);
// Exact match only: no trimming, no case folding.
std::optional<RRRecordCommand> recordCommandFromRaw(std::string_view raw);

// JSON form: a single JSON string.
std::string encodeRecordCommand(RRRecordCommand command);
base::Result<RRRecordCommand> decodeRecordCommand(std::string_view json);

}  // namespace rr
