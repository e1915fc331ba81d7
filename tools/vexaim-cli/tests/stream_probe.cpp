// Drives the streaming procedures of the IMService client for the end-to-end
// tests (no command of the program uses them).
//   vexaim_stream_probe subscribe <base-url> [since-id]
//   vexaim_stream_probe send-stream <base-url> <chat-id> <text>...
#include <cstdio>
#include <string>

#include "internal/client/client.hpp"
#include "internal/client/im_service_client.hpp"

int main(int argc, char** argv) {
  using namespace vexaim;
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  http::Session session;
  auto im = NewIMServiceClient(session, argv[2], "probe-token");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

  if (mode == "subscribe") {
    im::SubscribeRequest request;
    if (argc > 3) request.set_since_id(argv[3]);
    int seen = 0;
    auto done = im->Subscribe(
        request,
        [&](const im::Event& e) {
          std::printf("event %s case=%d\n", e.id().c_str(), static_cast<int>(e.payload_case()));
          if (e.has_chat_message()) std::printf("  chat %s\n", e.chat_message().message_id().c_str());
          return ++seen < 100;
        },
        deadline);
    std::printf(done ? "end\n" : "error: %s\n", done ? "" : done.error().c_str());
    return done ? 0 : 1;
  }
  if (mode == "send-stream" && argc > 3) {
    auto sender = im->SendMessageStream(deadline);
    im::SendMessageStreamRequest first;
    first.set_chat_id(argv[3]);
    sender.Send(first);
    for (int i = 4; i < argc; ++i) {
      im::SendMessageStreamRequest update;
      update.mutable_block()->set_op(vexa::chat::v1::append);
      update.mutable_block()->mutable_block()->mutable_text()->set_content(argv[i]);
      sender.Send(update);
    }
    im::SendMessageStreamRequest end;
    end.mutable_end();
    sender.Send(end);
    auto reply = sender.Close();
    if (!reply) {
      std::printf("error: %s\n", reply.error().c_str());
      return 1;
    }
    std::printf("message %s\n", reply->message_id().c_str());
    return 0;
  }
  return 2;
}
