// Test peer for the JavaScript round trip: reads lines "<kind> <json>" on standard input,
// decodes each with our decoder and answers "ok <our encoding>" or "error <message>".
#include <iostream>
#include <string>

#include "RRControlContract/notification.hpp"
#include "RRControlContract/record_command.hpp"
#include "RRControlContract/record_reply.hpp"
#include "RecordReplayCore/action_record.hpp"
#include "RecordReplayCore/browser_capture_event.hpp"

namespace {

base::Result<std::string> roundTrip(std::string_view kind, std::string_view json) {
  if (kind == "reply") {
    auto v = rr::RRRecordReply::decode(json);
    if (!v) return v.failure();
    return v->encode();
  }
  if (kind == "target") {
    auto v = rr::RecordingNotificationTarget::decode(json);
    if (!v) return v.failure();
    return v->encode();
  }
  if (kind == "command") {
    auto v = rr::decodeRecordCommand(json);
    if (!v) return v.failure();
    return rr::encodeRecordCommand(*v);
  }
  if (kind == "status") {
    auto v = rr::decodeNotificationStatus(json);
    if (!v) return v.failure();
    return rr::encodeNotificationStatus(*v);
  }
  if (kind == "page") {
    auto v = rr::decodeBrowserCaptureEvent(json);
    if (!v) return v.failure();
    return base::json::write(rr::toJson(*v));
  }
  if (kind == "action") {
    auto v = rr::RecordedAction::decode(json);
    if (!v) return v.failure();
    return v->encode();
  }
  return base::fail("unknown kind");
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    std::string_view view(line);
    auto result = space == std::string::npos
                      ? base::Result<std::string>(base::fail("expected \"<kind> <json>\""))
                      : roundTrip(view.substr(0, space), view.substr(space + 1));
    if (result) {
      std::cout << "ok " << *result << '\n';
    } else {
      std::string message = result.error();
      for (char& c : message) {
        if (c == '\n') c = ' ';
      }
      std::cout << "error " << message << '\n';
    }
  }
  return 0;
}
