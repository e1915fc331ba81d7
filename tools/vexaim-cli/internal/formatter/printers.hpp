#pragma once
// Plain-text layouts of gateway records, as agents read them on standard output.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::gateway::im::v1 {
class Message;
class RoomMember;
class File;
class Room;
class GetMeResponse;
}  // namespace vexa::gateway::im::v1

namespace vexaim::formatter {

namespace im = vexa::gateway::im::v1;

// Each printer appends its record's lines to `out`.
void Message(std::string& out, const im::Message* message);
void Member(std::string& out, const im::RoomMember& member);
void GroupFile(std::string& out, const im::File& file);
// `requestedId` is the id the user asked about; a thread id differs from the room's.
void Group(std::string& out, const im::Room* room, std::string_view requestedId);
void SelfInfo(std::string& out, const im::GetMeResponse& me);

// RFC 3339 in UTC with whole seconds.
std::string utcTime(std::int64_t seconds);

}  // namespace vexaim::formatter
