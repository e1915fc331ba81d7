// Printed record layouts and log lines.
#include <gtest/gtest.h>

#include "internal/formatter/log.hpp"
#include "internal/formatter/printers.hpp"
#include "internal/formatter/quote.hpp"
#include "vexa/chat/v1/message.pb.h"
#include "vexa/gateway/im/v1/message.pb.h"
#include "vexa/gateway/im/v1/room.pb.h"
#include "vexa/gateway/im/v1/service.pb.h"

namespace {

namespace im = vexa::gateway::im::v1;
using namespace vexaim;

TEST(VexaimPrinters, MessageLayout) {
  im::Message m;
  std::string out;
  formatter::Message(out, &m);
  formatter::Message(out, nullptr);
  EXPECT_EQ(out, "") << "no chat message prints nothing";

  m.set_sender_short_id("s1");
  m.set_has_thread(true);
  auto* chat = m.mutable_message();
  chat->set_id("m1");
  chat->set_status(static_cast<vexa::chat::v1::MessageStatus>(7));
  chat->add_blocks()->mutable_text()->set_content("two\nlines");
  chat->add_blocks()->mutable_resource_link()->set_uri("vexa-file://f1");
  chat->add_blocks();
  formatter::Message(out, &m);
  EXPECT_EQ(out,
            "ID: m1\nSender: s1\nStatus: 7\nHasThread: true\nCreateTime: 1970-01-01T00:00:00Z\nContent:\n"
            "two\nlines\n[resource]vexa-file://f1\n");

  out.clear();
  chat->set_status(vexa::chat::v1::MESSAGE_STATUS_COMPLETED);
  chat->mutable_create_time()->set_seconds(1777093095);
  chat->mutable_create_time()->set_nanos(999000000);
  chat->clear_blocks();
  formatter::Message(out, &m);
  EXPECT_NE(out.find("Status: MESSAGE_STATUS_COMPLETED\n"), std::string::npos);
  EXPECT_NE(out.find("CreateTime: 2026-04-25T04:58:15Z\nContent:\n"), std::string::npos);
}

TEST(VexaimPrinters, MemberFileGroupAndSelf) {
  im::RoomMember member;
  member.set_short_id("a1");
  member.set_name("Ann");
  std::string out;
  formatter::Member(out, member);
  EXPECT_EQ(out, "Short ID: a1\nName: Ann\nType: UNKNOWN\nOnline: false\n");
  out.clear();
  member.set_type(im::MEMBER_TYPE_BOT);
  member.set_online(true);
  member.add_skills("search");
  member.add_skills("code");
  formatter::Member(out, member);
  EXPECT_EQ(out, "Short ID: a1\nName: Ann\nType: BOT\nOnline: true\nSkills: search, code\n");

  im::File file;
  file.set_uri("vexa-file://f");
  file.set_thread_id("");
  out.clear();
  formatter::GroupFile(out, file);
  EXPECT_EQ(out, "URI: vexa-file://f\nTitle: \nUploader: \n");
  file.set_thread_id("t9");
  file.mutable_upload_time()->set_seconds(0);
  out.clear();
  formatter::GroupFile(out, file);
  EXPECT_EQ(out, "URI: vexa-file://f\nTitle: \nUploader: \nThread: t9\nUploadTime: 1970-01-01T00:00:00Z\n");

  im::Room room;
  room.set_id("r1");
  room.set_rules("");
  out.clear();
  formatter::Group(out, &room, "r1");
  EXPECT_EQ(out, "ID: r1\nName: \nOwner: \nGoals: Not Set\n");
  out.clear();
  formatter::Group(out, nullptr, "t1");
  EXPECT_EQ(out, "ID: \nName: \nOwner: \nGoals: Not Set\n---\nYou are in a thread. Thread ID: t1\n");

  im::GetMeResponse me;
  me.set_short_id("b");
  me.set_type(im::MEMBER_TYPE_HUMAN);
  out.clear();
  formatter::SelfInfo(out, me);
  EXPECT_EQ(out, "ShortID: b\nName: \nType: HUMAN\n");
}

TEST(VexaimLog, KeyValueLinesQuoteWhatWouldSplitThem) {
  EXPECT_EQ(log::formatRecord(log::Level::Debug, "creating thread", {{"chat_id", "g1"}, {"name", "a=b"}, {"limit", 20}}),
            "level=DEBUG msg=\"creating thread\" chat_id=g1 name=\"a=b\" limit=20");
  EXPECT_EQ(log::formatRecord(log::Level::Info, "x", {{"output_path", ""}, {"q", "say \"hi\"\n"}}),
            "level=INFO msg=x output_path=\"\" q=\"say \\\"hi\\\"\\n\"");
  EXPECT_EQ(quoted("a\\b\x01\xff"), "\"a\\\\b\\x01\\xff\"");
  EXPECT_EQ(quoted("日本"), "\"日本\"");
  // Invisible characters would hide what was typed: zero-width space, line
  // separator, a C1 control, no-break space and a private-use plane.
  EXPECT_EQ(quoted("a\u200bb\u2028\u0085\u00a0\U000F0000é"), "\"a\\u200bb\\u2028\\u0085\\u00a0\\U000f0000é\"");

  log::setSecret("s3cr3t");
  EXPECT_EQ(log::scrub("a s3cr3t b s3cr3ts3cr3t"), "a [REDACTED] b s3cr3ts3cr3t");
  log::setSecret("");
}

TEST(VexaimLog, ScrubsTheTokenOnlyWhereItStandsAlone) {
  log::setSecret("t");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"invalid direction: sideways (must be 'forward' or 'backward')",
       "invalid direction: sideways (must be 'forward' or 'backward')"},
      {"token t rejected", "token [REDACTED] rejected"},
      {"t", "[REDACTED]"},
      {"key=t,t;(t)\"t\"", "key=[REDACTED],[REDACTED];([REDACTED])\"[REDACTED]\""},
      {"t-x x_t 7t tt", "t-x x_t 7t tt"},
      {"bad\nt\x01t", "bad\n[REDACTED]\x01[REDACTED]"},
  };
  for (const auto& c : cases) EXPECT_EQ(log::scrub(c.in), c.out) << c.in;
  // Edges that are not token characters need no boundary.
  log::setSecret(":ab.");
  EXPECT_EQ(log::scrub("x:ab.y"), "x[REDACTED]y");
  // Values are scrubbed before quoting turns a control character into letters.
  log::setSecret("tok-1");
  EXPECT_EQ(log::formatRecord(log::Level::Debug, "tok-1", {{"err", "bad\ntok-1"}, {"tok-1", "x"}}),
            "level=DEBUG msg=[REDACTED] err=\"bad\\n[REDACTED]\" [REDACTED]=x");
  log::setSecret("");
}

}  // namespace
