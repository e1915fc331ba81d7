#include "internal/formatter/printers.hpp"

#include <ctime>

#include "vexa/chat/v1/message.pb.h"
#include "vexa/chat/v1/message_block.pb.h"
#include "vexa/gateway/im/v1/message.pb.h"
#include "vexa/gateway/im/v1/room.pb.h"
#include "vexa/gateway/im/v1/service.pb.h"

namespace vexaim::formatter {
namespace {

void line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += value;
  out += '\n';
}

const char* memberType(int type) {
  switch (type) {
    case im::MEMBER_TYPE_HUMAN: return "HUMAN";
    case im::MEMBER_TYPE_BOT: return "BOT";
    default: return "UNKNOWN";
  }
}

const char* boolText(bool b) { return b ? "true" : "false"; }

std::string statusName(int status) {
  if (vexa::chat::v1::MessageStatus_IsValid(status))
    return vexa::chat::v1::MessageStatus_Name(static_cast<vexa::chat::v1::MessageStatus>(status));
  return std::to_string(status);
}

}  // namespace

std::string utcTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void Message(std::string& out, const im::Message* message) {
  if (message == nullptr || !message->has_message()) return;
  const auto& chat = message->message();
  line(out, "ID: ", chat.id());
  line(out, "Sender: ", message->sender_short_id());
  line(out, "Status: ", statusName(chat.status()));
  line(out, "HasThread: ", boolText(message->has_thread()));
  line(out, "CreateTime: ", utcTime(chat.has_create_time() ? chat.create_time().seconds() : 0));
  out += "Content:\n";
  for (const auto& block : chat.blocks()) {
    if (block.has_text()) line(out, "", block.text().content());
    else if (block.has_resource_link()) line(out, "[resource]", block.resource_link().uri());
  }
}

void Member(std::string& out, const im::RoomMember& member) {
  line(out, "Short ID: ", member.short_id());
  line(out, "Name: ", member.name());
  line(out, "Type: ", memberType(member.type()));
  line(out, "Online: ", boolText(member.online()));
  if (member.skills_size() > 0) {
    std::string joined;
    for (int i = 0; i < member.skills_size(); ++i) {
      if (i > 0) joined += ", ";
      joined += member.skills(i);
    }
    line(out, "Skills: ", joined);
  }
}

void GroupFile(std::string& out, const im::File& file) {
  line(out, "URI: ", file.uri());
  line(out, "Title: ", file.title());
  line(out, "Uploader: ", file.uploader_short_id());
  if (file.has_thread_id() && !file.thread_id().empty()) line(out, "Thread: ", file.thread_id());
  if (file.has_upload_time()) line(out, "UploadTime: ", utcTime(file.upload_time().seconds()));
}

void Group(std::string& out, const im::Room* room, std::string_view requestedId) {
  const im::Room& r = room != nullptr ? *room : im::Room::default_instance();
  line(out, "ID: ", r.id());
  line(out, "Name: ", r.name());
  line(out, "Owner: ", r.owner_short_id());
  if (r.has_instruction() && !r.instruction().empty()) line(out, "Goals: ", r.instruction());
  else out += "Goals: Not Set\n";
  if (r.has_rules() && !r.rules().empty()) line(out, "Rules: ", r.rules());
  if (requestedId != r.id()) line(out, "---\nYou are in a thread. Thread ID: ", requestedId);
}

void SelfInfo(std::string& out, const im::GetMeResponse& me) {
  line(out, "ShortID: ", me.short_id());
  line(out, "Name: ", me.name());
  line(out, "Type: ", memberType(me.type()));
}

}  // namespace vexaim::formatter
