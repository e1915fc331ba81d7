// Wire form of the gateway schema: presence, oneofs, unknown fields and open enums.
#include <gtest/gtest.h>

#include "vexa/chat/v1/message.pb.h"
#include "vexa/chat/v1/message_block.pb.h"
#include "vexa/gateway/im/v1/event.pb.h"
#include "vexa/gateway/im/v1/message.pb.h"
#include "vexa/gateway/im/v1/room.pb.h"
#include "vexa/gateway/im/v1/service.pb.h"

namespace {

namespace chat = vexa::chat::v1;
namespace im = vexa::gateway::im::v1;

std::string hex(const google::protobuf::MessageLite& m) {
  std::string bytes;
  m.SerializeToString(&bytes);
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02x" : " %02x", c);
    out += buf;
  }
  return out;
}

TEST(VexaimSchema, BlocksEncodeAsTheGatewayExpects) {
  chat::Block text;
  text.mutable_text()->set_content("hi");
  EXPECT_EQ(hex(text), "1a 04 0a 02 68 69");

  chat::Block link;
  link.mutable_resource_link()->set_uri("u");
  link.mutable_resource_link()->set_title("t");
  // Field 104 length-delimited, then title (0a) before uri (12).
  EXPECT_EQ(hex(link), "c2 06 06 0a 01 74 12 01 75");
  EXPECT_FALSE(link.has_text());
  EXPECT_EQ(link.text().content(), "");
}

TEST(VexaimSchema, RequestsOfTheCommandsCarryPresenceAsBuilt) {
  im::GetMeRequest me;
  EXPECT_EQ(hex(me), "");

  im::ListMembersRequest members;
  members.set_room_id("r");
  members.set_page_token("");
  members.set_page_size(100);
  EXPECT_EQ(hex(members), "0a 01 72 12 00 18 64");

  im::UpdateRoomRequest update;
  update.mutable_room()->set_id("r");
  update.mutable_room()->set_rules("");
  update.mutable_update_mask()->add_paths("rules");
  EXPECT_EQ(hex(update), "0a 05 0a 01 72 42 00 12 07 0a 05 72 75 6c 65 73");

  im::ListMessagesRequest list;
  list.set_direction(im::ListMessagesRequest::DIRECTION_UNSPECIFIED);
  list.set_include_start_message(false);
  EXPECT_EQ(hex(list), "20 00 30 00");
  list.Clear();
  EXPECT_EQ(hex(list), "");

  im::Room room;
  room.set_instruction("");
  room.set_assistant_id("");
  room.set_allow_audience(false);
  EXPECT_EQ(hex(room), "32 00 3a 00 60 00");

  im::Event ping;
  ping.mutable_ping();
  EXPECT_EQ(hex(ping), "12 00");
  ping.mutable_typing();
  EXPECT_FALSE(ping.has_ping());
  EXPECT_EQ(ping.payload_case(), im::Event::kTyping);

  im::ChatMessageEvent event;
  event.set_mentioned(false);
  EXPECT_EQ(hex(event), "50 00");

  im::SendMessageStreamRequest stream;
  stream.mutable_ping();
  stream.mutable_end();
  EXPECT_FALSE(stream.has_ping());
  EXPECT_EQ(hex(stream), "22 00");
}

TEST(VexaimSchema, ReceivedMessagesKeepUnknownFieldsAndEnumNumbers) {
  // TypingMember field 2 (unused) and RoomMember type 5 (not listed).
  const std::string typing("\x0a\x01" "a" "\x12\x01" "z", 6);
  im::TypingMember member;
  ASSERT_TRUE(member.ParseFromString(typing));
  std::string again;
  member.SerializeToString(&again);
  EXPECT_EQ(again, typing);

  im::RoomMember roomMember;
  ASSERT_TRUE(roomMember.ParseFromString(std::string("\x28\x05", 2)));
  EXPECT_EQ(roomMember.type(), 5);

  // A block of a kind this client does not declare (field 4) reads as neither.
  chat::Block other;
  ASSERT_TRUE(other.ParseFromString(std::string("\x22\x02\x0a\x00", 4)));
  EXPECT_FALSE(other.has_text());
  EXPECT_FALSE(other.has_resource_link());
  other.SerializeToString(&again);
  EXPECT_EQ(again, std::string("\x22\x02\x0a\x00", 4));

  chat::ChatMessage message;
  EXPECT_EQ(message.status(), chat::MESSAGE_STATUS_UNSPECIFIED);
  EXPECT_FALSE(message.has_create_time());
  ASSERT_TRUE(message.ParseFromString(std::string("\x28\x07", 2)));
  EXPECT_EQ(message.status(), 7);
}

// The chat service's fields of a message and of a block, with the numbers, labels and
// declaration order that fix their wire form; what they hold inside is kept as it came.
TEST(VexaimSchema, ChatMessageAndBlockDeclareTheChatServicesFields) {
  using google::protobuf::FieldDescriptor;
  struct Want {
    int number;
    const char* name;
    FieldDescriptor::Type type;
    bool repeated;
    bool presence;
  };
  const Want message[] = {
      {1, "id", FieldDescriptor::TYPE_STRING, false, false},
      {2, "parent_id", FieldDescriptor::TYPE_STRING, false, false},
      {3, "children_message_ids", FieldDescriptor::TYPE_STRING, true, false},
      {4, "role", FieldDescriptor::TYPE_ENUM, false, false},
      {5, "status", FieldDescriptor::TYPE_ENUM, false, true},
      {6, "blocks", FieldDescriptor::TYPE_MESSAGE, true, false},
      {7, "refs", FieldDescriptor::TYPE_MESSAGE, false, true},
      {14, "references", FieldDescriptor::TYPE_MESSAGE, true, false},
      {8, "scenario", FieldDescriptor::TYPE_ENUM, false, false},
      {9, "agent_brief", FieldDescriptor::TYPE_MESSAGE, false, true},
      {10, "vote", FieldDescriptor::TYPE_ENUM, false, true},
      {11, "error", FieldDescriptor::TYPE_MESSAGE, false, true},
      {12, "labels", FieldDescriptor::TYPE_ENUM, true, false},
      {13, "create_time", FieldDescriptor::TYPE_MESSAGE, false, true},
  };
  const auto* d = chat::ChatMessage::descriptor();
  ASSERT_EQ(d->field_count(), static_cast<int>(std::size(message)));
  for (int i = 0; i < d->field_count(); ++i) {
    SCOPED_TRACE(message[i].name);
    const FieldDescriptor* f = d->field(i);
    EXPECT_EQ(f->number(), message[i].number);
    EXPECT_EQ(f->name(), message[i].name);
    EXPECT_EQ(f->type(), message[i].type);
    EXPECT_EQ(f->is_repeated(), message[i].repeated);
    EXPECT_EQ(f->has_presence(), message[i].presence);
  }
  EXPECT_TRUE(d->FindFieldByName("labels")->options().deprecated());
  const auto* error = chat::Block::descriptor()->FindFieldByNumber(7);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->name(), "error");
  EXPECT_TRUE(error->has_presence());
  EXPECT_EQ(error->real_containing_oneof(), nullptr);
  EXPECT_EQ(error->message_type(), d->FindFieldByName("error")->message_type());

  // Read as fields, not kept as unknown ones; their contents come back byte for byte.
  const std::string wire("\x3a\x02\x08\x01" "\x40\x03" "\x4a\x00" "\x5a\x03\x0a\x01z" "\x62\x01\x02" "\x72\x00", 18);
  chat::ChatMessage read;
  ASSERT_TRUE(read.ParseFromString(wire));
  EXPECT_TRUE(read.has_refs());
  EXPECT_EQ(read.references_size(), 1);
  EXPECT_EQ(read.scenario(), 3);
  EXPECT_TRUE(read.has_agent_brief());
  EXPECT_TRUE(read.has_error());
  // Deprecated in the schema: read by reflection, as its accessors warn.
  const FieldDescriptor* labels = d->FindFieldByName("labels");
  ASSERT_EQ(read.GetReflection()->FieldSize(read, labels), 1);
  EXPECT_EQ(read.GetReflection()->GetRepeatedEnumValue(read, labels, 0), 2);
  EXPECT_TRUE(read.GetReflection()->GetUnknownFields(read).empty());
  std::string again;
  read.SerializeToString(&again);
  EXPECT_EQ(again, wire);
}

}  // namespace
