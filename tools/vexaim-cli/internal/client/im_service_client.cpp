#include "internal/client/im_service_client.hpp"

namespace vexaim {

IMServiceClient::IMServiceClient(std::unique_ptr<connect::Transport> transport) : transport_(std::move(transport)) {}

#define VEXAIM_DEFINE_UNARY(Name, Req, Resp)                                                       \
  base::Result<im::Resp> IMServiceClient::Name(const im::Req& request, Deadline deadline) {       \
    im::Resp response;                                                                             \
    auto done = transport_->unary(transport_->procedureUrl(kIMServiceName, #Name), request, response, deadline); \
    if (!done) return done.failure();                                                              \
    return response;                                                                               \
  }
VEXAIM_IM_UNARY_PROCEDURES(VEXAIM_DEFINE_UNARY)
#undef VEXAIM_DEFINE_UNARY

template <typename Resp>
base::Result<void> IMServiceClient::stream(const char* procedure, const google::protobuf::MessageLite& request,
                                           const Receiver<Resp>& receive, Deadline deadline) {
  return transport_->serverStream(
      transport_->procedureUrl(kIMServiceName, procedure), request,
      [&](std::string_view bytes) -> base::Result<bool> {
        Resp response;
        if (!response.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
          return base::fail(connect::errorText("internal", "unmarshal into " + response.GetTypeName()));
        return receive(response);
      },
      deadline);
}

base::Result<void> IMServiceClient::Subscribe(const im::SubscribeRequest& request, const Receiver<im::Event>& receive,
                                              Deadline deadline) {
  return stream<im::Event>("Subscribe", request, receive, deadline);
}

base::Result<void> IMServiceClient::ResumeMessageStream(const im::ResumeMessageStreamRequest& request,
                                                        const Receiver<vexa::chat::v1::ChatResponse>& receive,
                                                        Deadline deadline) {
  return stream<vexa::chat::v1::ChatResponse>("ResumeMessageStream", request, receive, deadline);
}

base::Result<void> IMServiceClient::SubscribeForAudience(const im::SubscribeForAudienceRequest& request,
                                                         const Receiver<im::Event>& receive, Deadline deadline) {
  return stream<im::Event>("SubscribeForAudience", request, receive, deadline);
}

IMServiceClient::SendMessageStreamSender IMServiceClient::SendMessageStream(Deadline deadline) {
  return SendMessageStreamSender(*transport_, transport_->procedureUrl(kIMServiceName, "SendMessageStream"), deadline);
}

base::Result<im::SendMessageStreamResponse> IMServiceClient::SendMessageStreamSender::Close() {
  std::vector<const google::protobuf::MessageLite*> messages;
  for (const auto& r : requests_) messages.push_back(&r);
  im::SendMessageStreamResponse response;
  auto done = transport_.clientStream(url_, messages, response, deadline_);
  if (!done) return done.failure();
  return response;
}

}  // namespace vexaim
