#pragma once
// The client binding of the gateway's IMService: one operation per procedure.
// Included only by the command layer and tests; the generated headers are heavy.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/client/connect.hpp"
#include "vexa/chat/v1/response.pb.h"
#include "vexa/gateway/im/v1/service.pb.h"

namespace vexaim {

namespace im = vexa::gateway::im::v1;
using connect::Deadline;

// Procedures with one request and one response, in the service's order.
#define VEXAIM_IM_UNARY_PROCEDURES(X)                                      \
  X(SendMessage, SendMessageRequest, SendMessageResponse)                  \
  X(GetMessages, GetMessagesRequest, GetMessagesResponse)                  \
  X(GetMe, GetMeRequest, GetMeResponse)                                    \
  X(CreateRoom, CreateRoomRequest, CreateRoomResponse)                     \
  X(GetRoom, GetRoomRequest, GetRoomResponse)                              \
  X(UpdateRoom, UpdateRoomRequest, UpdateRoomResponse)                     \
  X(DeleteRoom, DeleteRoomRequest, DeleteRoomResponse)                     \
  X(ListRooms, ListRoomsRequest, ListRoomsResponse)                        \
  X(ListTypingMembers, ListTypingMembersRequest, ListTypingMembersResponse) \
  X(ListThreads, ListThreadsRequest, ListThreadsResponse)                  \
  X(GetThread, GetThreadRequest, GetThreadResponse)                        \
  X(InviteMember, InviteMemberRequest, InviteMemberResponse)               \
  X(InviteMembers, InviteMembersRequest, InviteMembersResponse)            \
  X(RemoveMember, RemoveMemberRequest, RemoveMemberResponse)               \
  X(ListMembers, ListMembersRequest, ListMembersResponse)                  \
  X(CreateInvitation, CreateInvitationRequest, CreateInvitationResponse)   \
  X(AcceptInvitation, AcceptInvitationRequest, AcceptInvitationResponse)   \
  X(GetRoomByInvitation, GetRoomByInvitationRequest, GetRoomByInvitationResponse) \
  X(ListMessages, ListMessagesRequest, ListMessagesResponse)               \
  X(ListRoomFiles, ListRoomFilesRequest, ListRoomFilesResponse)            \
  X(MarkAsRead, MarkAsReadRequest, MarkAsReadResponse)                     \
  X(MuteMember, MuteMemberRequest, MuteMemberResponse)                     \
  X(SetMemberRole, SetMemberRoleRequest, SetMemberRoleResponse)            \
  X(NotifyOwner, NotifyOwnerRequest, NotifyOwnerResponse)                  \
  X(ListMessagesForAudience, ListMessagesRequest, ListMessagesResponse)    \
  X(GetRoomForAudience, GetRoomForAudienceRequest, GetRoomForAudienceResponse) \
  X(GetThreadForAudience, GetThreadForAudienceRequest, GetThreadForAudienceResponse) \
  X(ListMembersForAudience, ListMembersForAudienceRequest, ListMembersForAudienceResponse)

inline constexpr const char* kIMServiceName = "vexa.gateway.im.v1.IMService";

class IMServiceClient {
 public:
  template <typename T>
  using Receiver = std::function<bool(const T&)>;

  explicit IMServiceClient(std::unique_ptr<connect::Transport> transport);

#define VEXAIM_DECLARE_UNARY(Name, Req, Resp) \
  base::Result<im::Resp> Name(const im::Req& request, Deadline deadline);
  VEXAIM_IM_UNARY_PROCEDURES(VEXAIM_DECLARE_UNARY)
#undef VEXAIM_DECLARE_UNARY

  // Server streams: each response goes to `receive` until the stream ends or
  // `receive` gives false.
  base::Result<void> Subscribe(const im::SubscribeRequest& request, const Receiver<im::Event>& receive,
                               Deadline deadline);
  base::Result<void> ResumeMessageStream(const im::ResumeMessageStreamRequest& request,
                                         const Receiver<vexa::chat::v1::ChatResponse>& receive, Deadline deadline);
  base::Result<void> SubscribeForAudience(const im::SubscribeForAudienceRequest& request,
                                          const Receiver<im::Event>& receive, Deadline deadline);

  // Client stream: requests are taken one by one; Close sends them and gives the response.
  class SendMessageStreamSender {
   public:
    void Send(const im::SendMessageStreamRequest& request) { requests_.push_back(request); }
    base::Result<im::SendMessageStreamResponse> Close();

   private:
    friend class IMServiceClient;
    SendMessageStreamSender(connect::Transport& transport, std::string url, Deadline deadline)
        : transport_(transport), url_(std::move(url)), deadline_(deadline) {}
    connect::Transport& transport_;
    std::string url_;
    Deadline deadline_;
    std::vector<im::SendMessageStreamRequest> requests_;
  };
  SendMessageStreamSender SendMessageStream(Deadline deadline);

 private:
  template <typename Resp>
  base::Result<void> stream(const char* procedure, const google::protobuf::MessageLite& request,
                            const Receiver<Resp>& receive, Deadline deadline);

  std::unique_ptr<connect::Transport> transport_;
};

}  // namespace vexaim
