#pragma once
// The recording MCP server: newline-delimited JSON-RPC on standard input and output,
// the recording tools, consent through form elicitation, and cancellable starts.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RRCaptureRuntime/runtime_environment.hpp"
#include "RRMCPServer/rpc.hpp"
#include "RRServiceIPC/recording_service_client.hpp"

namespace rr::mcp {

// Starts whose service call may be in flight, shared with the input reader thread.
class StartCancellations {
 public:
  std::shared_ptr<RecordingRequestCancellation> registerStart(const RPCID& id);
  bool isCancelled(const RPCID& id);
  // True when the start may still be answered (input has not ended, not cancelled).
  bool mayAnswer(const RPCID& id);
  void markCancelled(const RPCID& id);  // from a cancellation notice: cancels a running start
  void markAllEnded();
  void remove(const RPCID& id);

 private:
  struct Key {
    std::string text;  // the id's JSON form, so 1 and "1" stay apart
    friend bool operator<(const Key& a, const Key& b) { return a.text < b.text; }
  };
  static Key keyOf(const RPCID& id) { return Key{dumpJSON(id.toJSON())}; }

  std::mutex lock_;
  bool ended_ = false;
  std::set<Key> cancelled_;
  std::map<Key, std::shared_ptr<RecordingRequestCancellation>> active_;
};

class RecordReplayMCPServer {
 public:
  using StopResult = std::function<Json(const Json& payload)>;
  using Output = std::function<void(const std::string& line)>;

  RecordReplayMCPServer(std::string consentPrompt, std::shared_ptr<RecordingServiceClient> client,
                        bool taskBindingAvailable, std::shared_ptr<RecordingNotificationClient> notificationClient,
                        std::string serviceRecoveryGuidance, StopResult stopResult, bool advertiseCaptureReadiness);

  // Reads `inputFd` on a reader queue and handles each line on the main queue, writing
  // replies to `outputFd`, until input ends or SIGINT/SIGTERM. Main thread only.
  void run(int inputFd, int outputFd);

  // One input line, on the main thread; replies go to `output`. For tests and run().
  void handleLine(const std::string& line, const Output& output);
  StartCancellations& startCancellations() { return startCancellations_; }
  void cleanup();

  // The reader's pre-scan: the request id named by a cancellation notice, if the line is one.
  static std::optional<RPCID> cancellationNoticeTarget(const std::string& line);
  // The same over a line that may be a batch, when batches are taken (2025-03-26).
  static std::vector<RPCID> cancellationNoticeTargets(const std::string& line, bool batches);
  // Whether the negotiated protocol version takes JSON-RPC batches; read by the reader thread.
  bool acceptsBatches() const { return acceptsBatches_.load(); }

 private:
  struct PendingConsent {
    RPCID elicitationId;
    RPCID startId;
    std::optional<std::string> sourceWorkspace;
    bool taskOnly = false;
    std::optional<std::string> notificationLanguage;
  };
  struct RecoveryConsent {
    RPCID id;
    std::optional<std::string> workspace;
    std::optional<std::string> language;
    double expires = 0;
  };

  void handleMessageLine(const std::string& line, const Output& output);
  void handleBatch(const Json& batch, const Output& output);
  bool answersPendingConsent(const std::string& line, const Output& output);
  bool answersWithdrawnConsent(const std::string& line);
  void route(const RPCMessage& message, const Output& output);
  void initialize(const RPCMessage& message, const Output& output);
  void toolsCall(const RPCID& id, const Json& params, const Output& output);
  void startTool(const RPCID& id, bool taskTool, const Json& arguments, const Json& meta, const Output& output);
  std::optional<std::string> performStart(const RPCID& id, const std::optional<std::string>& workspace, bool taskOnly,
                                          const std::optional<std::string>& language, bool rearm);
  void statusTool(const RPCID& id, const Output& output);
  void stopTool(const RPCID& id, const Json& arguments, const Output& output);
  std::string serviceFailed(const ServiceClientError& error) const;
  void handleLineFromReader(const std::string& line);

  std::shared_ptr<RecordingServiceClient> client_;
  std::shared_ptr<RecordingNotificationClient> notificationClient_;
  std::string consentPrompt_;
  bool taskBindingAvailable_;
  std::string serviceRecoveryGuidance_;
  StopResult stopResult_;
  bool advertiseCaptureReadiness_;
  std::int64_t elicitationID_ = 0;
  bool clientSupportsElicitation_ = false;
  bool unsupportedElicitationMode_ = false;
  // Whether the negotiated protocol version's elicitation request carries "mode".
  bool elicitationHasMode_ = true;
  std::optional<PendingConsent> pendingConsent_;
  // Consent requests withdrawn by notifications/cancelled: their late answers are taken quietly.
  std::set<std::string> withdrawnElicitations_;
  std::string protocolVersion_;  // negotiated by the last initialize; empty before
  std::atomic<bool> acceptsBatches_{false};
  std::optional<RecoveryConsent> recoveryConsent_;
  bool shuttingDown_ = false;
  StartCancellations startCancellations_;
  Output output_;
};

// System uptime in seconds (the monotonic clock).
double systemUptime();

}  // namespace rr::mcp
