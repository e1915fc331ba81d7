#include "RRControlContract/record_command.hpp"

#include <array>

#include "RRControlContract/contract_json.hpp"

namespace rr {

namespace {
constexpr std::array<std::string_view, 4> kCommands = {"start", "status", "stop", "cancel"};
}

std::string_view rawValue(RRRecordCommand command) {
  return kCommands[static_cast<std::size_t>(command)];
}

std::optional<RRRecordCommand> recordCommandFromRaw(std::string_view raw) {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i] == raw) return static_cast<RRRecordCommand>(i);
  }
  return std::nullopt;
}

std::string encodeRecordCommand(RRRecordCommand command) {
  std::string out;
  base::json::appendQuoted(out, rawValue(command));
  return out;
}

base::Result<RRRecordCommand> recordCommandFromJSON(const base::json::Json& value) {
  auto text = base::json::asString(value);
  if (!text) return base::fail("invalid recording command: " + text.error());
  auto command = recordCommandFromRaw(*text);
  if (!command) return base::fail("invalid recording command: unknown value \"" + *text + "\"");
  return *command;
}

base::Result<RRRecordCommand> decodeRecordCommand(std::string_view json) {
  auto value = base::json::parse(json);
  if (!value) return base::fail("invalid recording command: " + value.error());
  return recordCommandFromJSON(*value);
}

}  // namespace rr
