#pragma once
// The one client interface the recording MCP server drives recordings through, its error
// type and the cancellation token another thread may use to abort a pending request.

#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "RRControlContract/notification.hpp"
#include "RRControlContract/record_command.hpp"
#include "RRControlContract/record_reply.hpp"

namespace rr {

struct ServiceClientError {
  enum class Kind { unavailable, remote } kind;
  std::string message;

  static ServiceClientError unavailable(std::string m) { return {Kind::unavailable, std::move(m)}; }
  static ServiceClientError remote(std::string m) { return {Kind::remote, std::move(m)}; }
  std::string description() const {
    return kind == Kind::unavailable ? "service unavailable: " + message : message;
  }
  friend bool operator==(const ServiceClientError&, const ServiceClientError&) = default;
};

// A reply that arrived (even with `ok` false) or the error that kept it from arriving.
using ServiceResult = std::variant<RRRecordReply, ServiceClientError>;

// Shared between the thread running a request and one that may cancel it. The lock covers
// attaching, shutting down and closing the socket, so a cancel never reaches a descriptor
// number the system has already reused.
class RecordingRequestCancellation {
 public:
  bool isCancelled() const;
  // False when already cancelled: nothing is stored; the caller closes the descriptor.
  bool attach(int descriptor);
  // Forgets the descriptor if it is the stored one, then closes it (always).
  void close(int descriptor);
  // Sets the flag and shuts a stored descriptor down for reading and writing.
  void cancel();

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::optional<int> descriptor_;
};

class RecordingServiceClient {
 public:
  static constexpr const char* kTaskRecordingUnavailable = "Task recording is unavailable. No recording was started.";

  virtual ~RecordingServiceClient() = default;
  virtual ServiceResult record(RRRecordCommand command, double timeout) = 0;
  virtual ServiceResult record(RRRecordCommand command, double timeout, RecordingRequestCancellation& cancellation);
  virtual ServiceResult start(const RecordingNotificationTarget& target, double timeout);
  virtual ServiceResult start(const RecordingNotificationTarget& target, double timeout,
                              RecordingRequestCancellation& cancellation);
  virtual ServiceResult startTaskRecording(const std::optional<RecordingNotificationTarget>& target, double timeout);
  virtual ServiceResult completedRecording(const std::string& startedAt, double timeout);
};

// Succeeds only when the recording side confirms it is not recording (for installers).
std::optional<ServiceClientError> requireIdleRecordingService(RecordingServiceClient& client);

}  // namespace rr
