#pragma once
// The recording service in a process of its own, reached over a local socket named after
// its service name. The listener accepts only peers of the same user running the same
// program (or one on a configured list); each accepted connection gets its own handler.
// ServiceClient is the RecordingServiceClient over it, with three attempts.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RRServiceIPC/recording_service_client.hpp"

namespace rr {

class RecordingRuntime;

inline constexpr const char* rrMachServiceName = "ai.vexa.record-replay.service";
inline constexpr const char* rrBundleID = "ai.vexa.record-replay";

// Where a service's socket lives: $VEXA_RR_SERVICE_DIR, else $XDG_RUNTIME_DIR, else
// /tmp/vexa-rr-<uid>; the file is named after the service.
std::string serviceSocketPath(const std::string& serviceName = rrMachServiceName);

// The remote interface. Replies come through the callbacks, possibly on another thread.
class RRServiceXPC {
 public:
  using DataReply = std::function<void(std::optional<std::string> data, std::optional<std::string> error)>;
  virtual ~RRServiceXPC() = default;
  virtual void recordWithCommand(const std::string& command, DataReply reply) = 0;
  virtual void startWithNotificationWithTarget(const std::string& targetJSON, DataReply reply) = 0;
  virtual void completedRecordingWithStartedAt(const std::string& startedAt, DataReply reply) = 0;
  virtual void permissionStatus(std::function<void(bool accessibility, bool screenRecording)> reply) = 0;
};

// Runs requests on a recording runtime, on the main queue.
class RRServiceHandler final : public RRServiceXPC {
 public:
  using Permissions = std::function<std::pair<bool, bool>()>;
  RRServiceHandler(std::shared_ptr<RecordingRuntime> runtime, Permissions permissions);
  void recordWithCommand(const std::string& command, DataReply reply) override;
  void startWithNotificationWithTarget(const std::string& targetJSON, DataReply reply) override;
  void completedRecordingWithStartedAt(const std::string& startedAt, DataReply reply) override;
  void permissionStatus(std::function<void(bool, bool)> reply) override;
  void shutdown();

 private:
  std::shared_ptr<RecordingRuntime> runtime_;
  Permissions permissions_;
};

struct PeerValidator {
  // Other programs allowed to connect besides this one (absolute paths).
  std::vector<std::string> allowedPrograms;
  // The same real user as this process, and this program or one on the list.
  bool isTrusted(int pid, unsigned uid) const;
};

class ServiceListener {
 public:
  using HandlerFactory = std::function<std::shared_ptr<RRServiceXPC>()>;
  ~ServiceListener();
  void stop();

 private:
  friend std::shared_ptr<ServiceListener> startServiceListener(HandlerFactory, PeerValidator, const std::string&);
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Creates the socket (mode 0600, replacing a stale one) and accepts on a thread of its own;
// started by the service manager's socket unit, takes the socket it was handed instead.
std::shared_ptr<ServiceListener> startServiceListener(ServiceListener::HandlerFactory factory, PeerValidator validator,
                                                      const std::string& socketPath = serviceSocketPath());

class ServiceClient final : public RecordingServiceClient {
 public:
  explicit ServiceClient(std::string socketPath = serviceSocketPath()) : path_(std::move(socketPath)) {}
  ~ServiceClient() override;
  ServiceResult record(RRRecordCommand command, double timeout) override;
  using RecordingServiceClient::record;
  ServiceResult start(const RecordingNotificationTarget& target, double timeout) override;
  using RecordingServiceClient::start;
  ServiceResult completedRecording(const std::string& startedAt, double timeout) override;
  std::variant<std::pair<bool, bool>, ServiceClientError> permissionStatus();

 private:
  struct Call;
  ServiceResult send(const std::string& request, double timeout);
  std::optional<std::string> exchange(const std::string& request, double timeout, std::string& failure);
  void drop();

  std::string path_;
  std::mutex lock_;
  int conn_ = -1;
};

}  // namespace rr
