// Fuzz entry over what the client reads from outside: the file endpoints' JSON
// records, gateway replies as printed, and the text helpers fed by users.
// The first byte picks the reader.
#include <cstdint>
#include <string>

#include "cmd/commands.hpp"
#include "internal/client/client.hpp"
#include "internal/fileutil/mime_sniff.hpp"
#include "internal/fileutil/paths.hpp"
#include "internal/formatter/printers.hpp"
#include "vexa/gateway/im/v1/message.pb.h"
#include "vexa/gateway/im/v1/room.pb.h"
#include "vexa/gateway/im/v1/service.pb.h"

#include <google/protobuf/stubs/logging.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As in the program: failures reach us as values, not as protobuf log lines.
  static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
  (void)quiet;
  if (size == 0) return 0;
  namespace im = vexa::gateway::im::v1;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string out;
  switch (data[0] % 6) {
    case 0: {
      auto r = vexaim::decodeFileResponse(input);
      if (r.ok()) out = vexaim::fileutil::baseName(r->meta.name);
      break;
    }
    case 1:
      (void)vexaim::decodeUploadResponse(input);
      break;
    case 2: {
      im::ListMessagesResponse reply;
      if (reply.ParseFromString(input))
        for (const auto& m : reply.messages()) vexaim::formatter::Message(out, &m);
      break;
    }
    case 3: {
      im::ListMembersResponse members;
      if (members.ParseFromString(input))
        for (const auto& m : members.members()) vexaim::formatter::Member(out, m);
      im::ListRoomFilesResponse files;
      if (files.ParseFromString(input))
        for (const auto& f : files.files()) vexaim::formatter::GroupFile(out, f);
      break;
    }
    case 4: {
      im::GetRoomResponse room;
      if (room.ParseFromString(input)) vexaim::formatter::Group(out, &room.room(), "x");
      im::GetMeResponse me;
      if (me.ParseFromString(input)) vexaim::formatter::SelfInfo(out, me);
      break;
    }
    default:
      out = vexaim::unescapeContent(input) + vexaim::fileutil::sniffContentType(input) +
            vexaim::fileutil::cleanPath(input) + vexaim::fileutil::escapePathSegment(input) +
            vexaim::fileutil::escapeQueryValue(input);
      break;
  }
  return 0;
}
