#pragma once
// The agent runner's client: finds a workspace's chat and posts the completion notice
// into it over the runner's WebSocket JSON-RPC endpoint on loopback. The endpoint and
// its bearer token come from the runner state file on every connection; the token is
// sent only in the Authorization header and never logged, stored or returned.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "RRCaptureRuntime/runtime_environment.hpp"
#include "base/json_writer.hpp"

namespace rr {

struct RecordingNotificationError {
  static constexpr std::string_view kUnavailable = "unavailable";
  static constexpr std::string_view kAmbiguousWorkspace = "ambiguousWorkspace";
  static constexpr std::string_view kInvalidReply = "invalidReply";
};

class VexaWorkNotificationClient : public RecordingNotificationClient {
 public:
  // A result object as JSON text (the transport's replies), for an injected transport.
  using RPC = std::function<base::Result<std::string>(const std::string& runnerStatePath, const std::string& method,
                                                      const base::json::Value& params)>;
  using Log = std::function<void(const std::string&)>;

  static constexpr double kRequestTimeoutSeconds = 8;

  explicit VexaWorkNotificationClient(std::optional<std::string> runnerStatePath, RPC rpc = nullptr,
                                      Log log = RecordingRuntimeEnvironment::defaultLog);

  static std::optional<std::string> runnerPath(const std::map<std::string, std::string>& environment);

  base::Result<RecordingNotificationTarget> resolve(const std::string& workspacePath) override;
  base::Result<void> send(const RecordingNotificationTarget& target, const std::string& text,
                          const std::optional<std::string>& systemPrompt) override;

  // One request over a fresh connection, closed afterwards; the result object as JSON.
  static base::Result<std::string> request(const std::string& runnerStatePath, const std::string& method,
                                           const base::json::Value& params);

  const std::optional<std::string>& runnerStatePath() const { return runnerStatePath_; }

 private:
  std::optional<std::string> runnerStatePath_;
  RPC rpc_;
  Log log_;
};

}  // namespace rr
