#include "RRServiceIPC/recording_service_client.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace rr {

bool RecordingRequestCancellation::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool RecordingRequestCancellation::attach(int descriptor) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  descriptor_ = descriptor;
  return true;
}

void RecordingRequestCancellation::close(int descriptor) {
  std::lock_guard lock(mutex_);
  if (descriptor_ == descriptor) descriptor_.reset();
  ::close(descriptor);
}

void RecordingRequestCancellation::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (descriptor_) ::shutdown(*descriptor_, SHUT_RDWR);
}

ServiceResult RecordingServiceClient::record(RRRecordCommand command, double timeout, RecordingRequestCancellation&) {
  return record(command, timeout);
}

ServiceResult RecordingServiceClient::start(const RecordingNotificationTarget&, double timeout) {
  return record(RRRecordCommand::start, timeout);
}

ServiceResult RecordingServiceClient::start(const RecordingNotificationTarget& target, double timeout,
                                            RecordingRequestCancellation&) {
  return start(target, timeout);
}

ServiceResult RecordingServiceClient::startTaskRecording(const std::optional<RecordingNotificationTarget>&, double) {
  return ServiceClientError::remote(kTaskRecordingUnavailable);
}

ServiceResult RecordingServiceClient::completedRecording(const std::string&, double) {
  return ServiceClientError::remote("recording completion lookup is unavailable");
}

std::optional<ServiceClientError> requireIdleRecordingService(RecordingServiceClient& client) {
  auto result = client.record(RRRecordCommand::status, 5);
  if (auto* error = std::get_if<ServiceClientError>(&result)) return *error;
  const auto& reply = std::get<RRRecordReply>(result);
  if (reply.ok && reply.recording) {
    if (*reply.recording) return ServiceClientError::remote("A recording is active. Stop it normally before installing the update.");
    return std::nullopt;
  }
  return ServiceClientError::remote(reply.error.value_or("Cannot confirm the recording service is idle; update not installed."));
}

}  // namespace rr
