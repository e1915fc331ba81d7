#pragma once
// The recording client that talks to the desktop application over its private Unix
// socket: one connection, one request line, one reply line per exchange. Stop and cancel
// first ask for status so the command names the session it is meant for.

#include <optional>
#include <string>

#include "RRServiceIPC/recording_service_client.hpp"

namespace rr {

class DesktopRecordingClient final : public RecordingServiceClient {
 public:
  explicit DesktopRecordingClient(std::optional<std::string> endpoint) : endpoint_(std::move(endpoint)) {}

  ServiceResult record(RRRecordCommand command, double timeout) override;
  ServiceResult record(RRRecordCommand command, double timeout, RecordingRequestCancellation& cancellation) override;
  ServiceResult start(const RecordingNotificationTarget& target, double timeout) override;
  ServiceResult start(const RecordingNotificationTarget& target, double timeout,
                      RecordingRequestCancellation& cancellation) override;
  ServiceResult startTaskRecording(const std::optional<RecordingNotificationTarget>& target, double timeout) override;
  ServiceResult completedRecording(const std::string& startedAt, double timeout) override;

  static constexpr const char* kUnconfirmedPrefix =
      "Recording request could not be confirmed. Its outcome may be unknown; query status before a new request. ";

 private:
  ServiceResult recordCommand(RRRecordCommand command, double timeout, RecordingRequestCancellation* cancellation);
  ServiceResult startWith(const std::optional<RecordingNotificationTarget>& target, double timeout,
                          RecordingRequestCancellation* cancellation);

  std::optional<std::string> endpoint_;
};

}  // namespace rr
