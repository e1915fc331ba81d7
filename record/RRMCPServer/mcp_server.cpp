#include "RRMCPServer/mcp_server.hpp"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string_view>
#include <vector>

#include "RRControlContract/contract_json.hpp"
#include "RRMCPServer/tool_catalogue.hpp"
#include "RecordReplayCore/process_shutdown.hpp"
#include "RecordReplayCore/recording_ui_strings.hpp"
#include "base/utf.hpp"
#include "platform/dispatch.hpp"

namespace rr::mcp {
namespace {

constexpr double kProbeTimeout = 5, kStartTimeout = 60, kStatusTimeout = 60, kStopTimeout = 75, kClaimTimeout = 60;
constexpr std::int64_t kMaxDurationSeconds = 1800;

constexpr const char* kTaskToolText =
    "Use event_stream_start_task without arguments for task recording. No recording was started.";
constexpr const char* kNotBoundText =
    "The host has not bound this connection to the selected Agent task. No recording was started.";
constexpr const char* kNeedsFormText = "Recording consent requires form elicitation support.";
constexpr const char* kWorkspaceText = "sourceWorkspace must be the absolute current conversation workspace path.";
constexpr const char* kLanguageText = "notificationLanguage must be zh-CN, zh-TW, or en.";
constexpr const char* kRecoveryText = "Recording recovery expired or was cancelled; no recording was started.";
constexpr const char* kScopeText = "An active recording cannot switch its scope.";
constexpr const char* kPendingText = "Recording consent is already pending.";
constexpr const char* kConsentSupersededText = "A stop ended the recording request before consent was given.";
constexpr const char* kStartUnconfirmedText =
    "Recording start was not confirmed by the service. Do not claim the recording is active from this reply or "
    "earlier results.";
constexpr const char* kStateUnconfirmedText =
    "Recording state is unconfirmed: service status is missing recording. Do not infer active or stopped from earlier "
    "results.";
constexpr const char* kDiscardMisuseText = "Use discard:true only to cancel the current recording.";
constexpr const char* kBadStartTimeText = "recordingStartedAt must be the exact start time from the button notification.";
constexpr const char* kClaimFailedText =
    "Cannot retrieve that button recording. Do not stop or substitute another recording; tell the user the "
    "completion result is unavailable.";
constexpr const char* kStopUnconfirmedText =
    "Recording stop was not confirmed by the service. Do not claim active or stopped from this reply or earlier "
    "results.";

std::string_view notificationStatusText(RecordingNotificationStatus s) {
  switch (s) {
    case RecordingNotificationStatus::pending: return "pending";
    case RecordingNotificationStatus::sent: return "sent";
    case RecordingNotificationStatus::failed: return "failed";
  }
  return "failed";
}

Json startPayload(const RRRecordReply& r) {
  Json p = {{"recording", true},
            {"maxDurationSeconds", kMaxDurationSeconds},
            {"buttonNotificationEnabled", r.buttonNotificationEnabled.value_or(false)},
            {"actionRecording", r.actionsPath.has_value()}};
  if (r.taskOnly.value_or(false)) p["captureScope"] = "task";
  if (r.startedAtMs) p["startedAtMs"] = *r.startedAtMs;
  if (r.alreadyActive.value_or(false)) p["alreadyActive"] = true;
  return p;
}

// The fields status and stop payloads share, each present only when the reply has it.
void copyCommon(const RRRecordReply& r, Json& p) {
  if (r.sessionId) p["sessionId"] = *r.sessionId;
  if (r.eventsPath) p["eventsPath"] = *r.eventsPath;
  if (r.metadataPath) p["metadataPath"] = *r.metadataPath;
  if (r.endedAtMs) p["endedAtMs"] = *r.endedAtMs;
  if (r.eventCount) p["eventCount"] = *r.eventCount;
  if (r.actionsPath) p["actionsPath"] = *r.actionsPath;
  if (r.actionCount) p["actionCount"] = *r.actionCount;
  if (r.taskOnly.value_or(false)) p["captureScope"] = "task";
  if (r.suppressedEventCount) p["suppressedEventCount"] = *r.suppressedEventCount;
  if (r.warning) p["warning"] = *r.warning;
  if (r.generationOwner) p["generationOwner"] = *r.generationOwner;
  if (r.completionNotification) p["completionNotification"] = std::string(notificationStatusText(*r.completionNotification));
}

Json statusPayload(const RRRecordReply& r) {
  Json p = {{"recording", *r.recording}};
  if (r.observedAtMs) p["observedAtMs"] = *r.observedAtMs;
  if (r.startedAtMs) p["startedAtMs"] = *r.startedAtMs;
  copyCommon(r, p);
  if (r.endReason && !r.endReason->empty()) p["endReason"] = *r.endReason;
  if (*r.recording) p["maxDurationSeconds"] = kMaxDurationSeconds;
  return p;
}

Json stopPayload(const RRRecordReply& r) {
  Json p = {{"recording", false}};
  copyCommon(r, p);
  if (r.endReason) p["endReason"] = *r.endReason;
  if (r.alreadyDelivered) p["alreadyDelivered"] = *r.alreadyDelivered;
  return p;
}

bool confirmsStop(const RRRecordReply& r) {
  return !r.recording.value_or(false) && r.endedAtMs && r.endReason && !r.endReason->empty();
}

}  // namespace

double systemUptime() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// ---- StartCancellations ----

std::shared_ptr<RecordingRequestCancellation> StartCancellations::registerStart(const RPCID& id) {
  std::lock_guard lock(lock_);
  const auto key = keyOf(id);
  if (ended_ || cancelled_.count(key)) return nullptr;
  auto c = std::make_shared<RecordingRequestCancellation>();
  active_[key] = c;
  return c;
}

bool StartCancellations::isCancelled(const RPCID& id) {
  std::lock_guard lock(lock_);
  return cancelled_.count(keyOf(id)) != 0;
}

bool StartCancellations::mayAnswer(const RPCID& id) {
  std::lock_guard lock(lock_);
  return !ended_ && !cancelled_.count(keyOf(id));
}

void StartCancellations::markCancelled(const RPCID& id) {
  std::shared_ptr<RecordingRequestCancellation> found;
  {
    std::lock_guard lock(lock_);
    const auto key = keyOf(id);
    cancelled_.insert(key);
    if (auto it = active_.find(key); it != active_.end()) found = it->second;
  }
  if (found) found->cancel();
}

void StartCancellations::markAllEnded() {
  std::vector<std::shared_ptr<RecordingRequestCancellation>> copies;
  {
    std::lock_guard lock(lock_);
    ended_ = true;
    for (auto& [k, c] : active_) copies.push_back(c);
  }
  for (auto& c : copies) c->cancel();
}

void StartCancellations::remove(const RPCID& id) {
  std::lock_guard lock(lock_);
  active_.erase(keyOf(id));
}

// ---- the server ----

RecordReplayMCPServer::RecordReplayMCPServer(std::string consentPrompt, std::shared_ptr<RecordingServiceClient> client,
                                             bool taskBindingAvailable,
                                             std::shared_ptr<RecordingNotificationClient> notificationClient,
                                             std::string serviceRecoveryGuidance, StopResult stopResult,
                                             bool advertiseCaptureReadiness)
    : client_(std::move(client)),
      notificationClient_(std::move(notificationClient)),
      consentPrompt_(std::move(consentPrompt)),
      taskBindingAvailable_(taskBindingAvailable),
      serviceRecoveryGuidance_(std::move(serviceRecoveryGuidance)),
      stopResult_(std::move(stopResult)),
      advertiseCaptureReadiness_(advertiseCaptureReadiness) {}

std::optional<RPCID> RecordReplayMCPServer::cancellationNoticeTarget(const std::string& line) {
  // Only a \u escape can hide the method's word: other lines skip a second full parse.
  if (line.find("cancelled") == std::string::npos && line.find("\\u") == std::string::npos) return std::nullopt;
  auto parsed = base::json::parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& doc = *parsed;
  auto method = doc.find("method");
  if (method == doc.end() || !method->is_string() || method->get<std::string>() != "notifications/cancelled")
    return std::nullopt;
  auto params = doc.find("params");
  if (params == doc.end() || !params->is_object()) return std::nullopt;
  auto request = params->find("requestId");
  if (request == params->end()) return std::nullopt;
  return RPCID::fromJSON(*request);
}

std::vector<RPCID> RecordReplayMCPServer::cancellationNoticeTargets(const std::string& line, bool batches) {
  std::vector<RPCID> out;
  if (auto one = cancellationNoticeTarget(line)) {
    out.push_back(*one);
    return out;
  }
  const auto first = line.find_first_not_of(" \t\r");
  if (!batches || first == std::string::npos || line[first] != '[') return out;
  if (line.find("cancelled") == std::string::npos && line.find("\\u") == std::string::npos) return out;
  auto parsed = base::json::parse(line);
  if (!parsed || !parsed->is_array()) return out;
  for (const Json& element : *parsed) {
    if (!element.is_object()) continue;
    if (auto target = cancellationNoticeTarget(dumpJSON(element))) out.push_back(*target);
  }
  return out;
}

std::string RecordReplayMCPServer::serviceFailed(const ServiceClientError& error) const {
  return RecordingUIStrings::serviceFailed(error.description(), serviceRecoveryGuidance_);
}

void RecordReplayMCPServer::cleanup() {
  shuttingDown_ = true;
  pendingConsent_.reset();
  startCancellations_.markAllEnded();
}

void RecordReplayMCPServer::handleLine(const std::string& line, const Output& output) {
  if (shuttingDown_) return;
  if (acceptsBatches_.load()) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] == '[') {
      if (auto parsed = base::json::parse(line); parsed && parsed->is_array()) return handleBatch(*parsed, output);
    }
  }
  handleMessageLine(line, output);
}

// A batch (protocol version 2025-03-26): each member is handled as a line of its own, in
// order; the answers to its requests leave together as one array, and nothing leaves for
// a batch of notifications only. An empty batch, or a member that is not an object, is an
// invalid request; so is an initialize, which that version keeps out of batches.
void RecordReplayMCPServer::handleBatch(const Json& batch, const Output& output) {
  if (batch.empty()) return output(rpcError(RPCID{nullptr}, RPCErrorCode::invalidRequest, "Invalid Request"));
  std::vector<std::string> answers;
  std::set<std::string> requestIDs;  // JSON forms of the members' request ids
  for (const Json& member : batch) {
    if (member.is_object()) {
      if (auto id = member.find("id"); id != member.end() && member.contains("method")) requestIDs.insert(id->dump());
    }
  }
  const Output collect = [&](const std::string& line) {
    // Answers to this batch's requests go in its array; anything else (an answer to an
    // earlier request, a request of the server's) leaves as its own line.
    auto parsed = base::json::parse(line);
    const bool answer = parsed && parsed->is_object() && !parsed->contains("method") &&
                        (parsed->contains("result") || parsed->contains("error"));
    const auto id = answer ? parsed->find("id") : parsed->end();
    if (answer && (id == parsed->end() || id->is_null() || requestIDs.count(id->dump())))
      answers.push_back(line);
    else
      output(line);
  };
  for (const Json& member : batch) {
    if (shuttingDown_) return;
    if (!member.is_object()) {
      collect(rpcError(RPCID{nullptr}, RPCErrorCode::invalidRequest, "Invalid Request"));
      continue;
    }
    if (auto method = member.find("method"); method != member.end() && *method == "initialize") {
      std::optional<RPCID> id;
      if (auto i = member.find("id"); i != member.end()) id = RPCID::fromJSON(*i);
      if (id) collect(rpcError(*id, RPCErrorCode::invalidRequest, "Invalid Request"));
      continue;
    }
    handleMessageLine(dumpJSON(member), collect);
  }
  if (answers.empty()) return;
  std::string line = "[";
  for (std::size_t i = 0; i < answers.size(); ++i) line += (i ? "," : "") + answers[i];
  output(line + "]");
}

void RecordReplayMCPServer::handleMessageLine(const std::string& line, const Output& output) {
  if (pendingConsent_ && answersPendingConsent(line, output)) return;
  if (!withdrawnElicitations_.empty() && answersWithdrawnConsent(line)) return;
  auto parsed = parseRPCStrict(line);
  if (auto* error = std::get_if<RPCProtocolError>(&parsed)) {
    output(rpcError(error->id, error->code, error->message));
    return;
  }
  route(std::get<RPCMessage>(parsed), output);
}

bool RecordReplayMCPServer::answersPendingConsent(const std::string& line, const Output& output) {
  auto parsed = base::json::parse(line);
  if (!parsed || !parsed->is_object() || parsed->contains("method")) return false;
  const Json& doc = *parsed;
  if (!doc.contains("result") && !doc.contains("error")) return false;
  auto id = doc.find("id");
  if (id == doc.end()) return false;
  const auto rid = RPCID::fromJSON(*id);
  if (!rid || *rid != pendingConsent_->elicitationId) return false;
  const PendingConsent consent = *pendingConsent_;
  pendingConsent_.reset();
  bool accepted = false;
  if (auto result = doc.find("result"); result != doc.end() && result->is_object()) {
    auto action = result->find("action");
    accepted = action != result->end() && action->is_string() && action->get<std::string>() == "accept";
  }
  if (!accepted) {
    output(mcpToolError(consent.startId, RecordingUIStrings::recordingDeclined()));
    return true;
  }
  if (auto answer = performStart(consent.startId, consent.sourceWorkspace, consent.taskOnly,
                                 consent.notificationLanguage, true))
    output(*answer);
  return true;
}

// The client's answer to a consent request that was withdrawn: taken without a reply.
bool RecordReplayMCPServer::answersWithdrawnConsent(const std::string& line) {
  // A client that never answers a withdrawn form must not cost every later line a parse.
  if (line.find("elicitation-") == std::string::npos && line.find("\\u") == std::string::npos) return false;
  auto parsed = base::json::parse(line);
  if (!parsed || !parsed->is_object() || parsed->contains("method")) return false;
  if (!parsed->contains("result") && !parsed->contains("error")) return false;
  auto id = parsed->find("id");
  if (id == parsed->end() || !id->is_string()) return false;
  return withdrawnElicitations_.erase(id->get<std::string>()) != 0;
}

void RecordReplayMCPServer::route(const RPCMessage& m, const Output& output) {
  if (m.method == "initialize") return initialize(m, output);
  if (m.method == "notifications/initialized") return;
  if (m.method == "notifications/cancelled") {
    std::optional<RPCID> target;
    if (auto r = m.params.find("requestId"); r != m.params.end()) target = RPCID::fromJSON(*r);
    if (target && pendingConsent_ && *target == pendingConsent_->startId) pendingConsent_.reset();
    recoveryConsent_.reset();
    return;
  }
  if (!m.id) return;
  if (m.method == "ping") return output(rpcResult(*m.id, Json::object()));
  if (m.method == "tools/list") return output(rpcResult(*m.id, toolsListResult(taskBindingAvailable_)));
  if (m.method == "tools/call") return toolsCall(*m.id, m.params, output);
  output(rpcError(*m.id, RPCErrorCode::methodNotFound, "method not found: " + m.method));
}

void RecordReplayMCPServer::initialize(const RPCMessage& m, const Output& output) {
  recoveryConsent_.reset();
  if (!m.id) return;
  const Json capabilities = m.params.contains("capabilities") && m.params["capabilities"].is_object()
                                ? m.params["capabilities"]
                                : Json::object();
  clientSupportsElicitation_ = false;
  unsupportedElicitationMode_ = false;
  const auto elicitation = elicitationInVersion(negotiatedProtocolVersion(m.params));
  elicitationHasMode_ = elicitation == ElicitationSupport::formWithMode;
  if (auto e = capabilities.find("elicitation"); e != capabilities.end() && e->is_object()) {
    // A version without elicitation cannot be sent a form, whatever the client announced.
    if (elicitation != ElicitationSupport::none && (e->empty() || e->contains("form")))
      clientSupportsElicitation_ = true;
    else
      unsupportedElicitationMode_ = true;
  }
  protocolVersion_ = negotiatedProtocolVersion(m.params);
  acceptsBatches_ = protocolVersion_ == "2025-03-26";  // set before the client can send one
  output(rpcResult(*m.id, initializeResult(m.params, advertiseCaptureReadiness_)));
}

void RecordReplayMCPServer::toolsCall(const RPCID& id, const Json& params, const Output& output) {
  std::string name;
  if (auto n = params.find("name"); n != params.end() && n->is_string()) name = n->get<std::string>();
  Json arguments = Json::object();
  if (auto a = params.find("arguments"); a != params.end() && a->is_object()) arguments = *a;
  Json meta = Json::object();
  if (auto a = params.find("_meta"); a != params.end() && a->is_object()) meta = *a;
  if (name == "event_stream_start") return startTool(id, false, arguments, meta, output);
  if (name == "event_stream_start_task") return startTool(id, true, arguments, meta, output);
  if (name == "event_stream_status") return statusTool(id, output);
  if (name == "event_stream_stop") return stopTool(id, arguments, output);
  output(mcpToolError(id, "unknown tool: " + name));
}

void RecordReplayMCPServer::startTool(const RPCID& id, bool taskTool, const Json& args, const Json& meta,
                                      const Output& output) {
  if (!taskTool && args.contains("captureScope")) return output(mcpToolError(id, kTaskToolText));
  if (taskTool) {
    if (!args.empty()) return output(mcpToolError(id, kTaskToolText));
    if (!taskBindingAvailable_) return output(mcpToolError(id, kNotBoundText));
  }
  const bool taskOnly = taskTool;
  if (unsupportedElicitationMode_) return output(mcpToolError(id, kNeedsFormText));
  std::optional<std::string> workspace;
  if (auto w = args.find("sourceWorkspace"); w != args.end()) {
    if (!w->is_string()) return output(mcpToolError(id, kWorkspaceText));
    const auto text = w->get<std::string>();
    if (text.empty() || text.front() != '/' || text.find('\n') != std::string::npos)
      return output(mcpToolError(id, kWorkspaceText));
    workspace = text;
  }
  std::optional<std::string> language;
  if (auto l = args.find("notificationLanguage"); l != args.end()) {
    const bool ok = l->is_string() &&
                    (*l == "zh-CN" || *l == "zh-TW" || *l == "en");
    if (!ok) return output(mcpToolError(id, kLanguageText));
    language = l->get<std::string>();
  }
  const auto permission = std::exchange(recoveryConsent_, std::nullopt);
  bool recovery = false;
  if (auto r = meta.find("recordingInputRecovery"); r != meta.end() && r->is_boolean() && r->get<bool>()) {
    const bool granted = !taskOnly && permission && permission->id == id && permission->workspace == workspace &&
                         permission->language == language && permission->expires > systemUptime();
    if (!granted) return output(mcpToolError(id, kRecoveryText));
    recovery = true;
  }

  auto probe = client_->record(RRRecordCommand::status, kProbeTimeout);
  if (auto* e = std::get_if<ServiceClientError>(&probe)) return output(mcpToolError(id, serviceFailed(*e)));
  const auto& status = std::get<RRRecordReply>(probe);
  if (!status.ok || !status.recording)
    return output(mcpToolError(
        id, RecordingUIStrings::serviceFailed(status.error.value_or("invalid service status"), serviceRecoveryGuidance_)));
  if (*status.recording) {
    if (status.taskOnly.value_or(false) != taskOnly) return output(mcpToolError(id, kScopeText));
    RRRecordReply active = status;
    active.alreadyActive = true;
    active.buttonNotificationEnabled = false;
    return output(mcpToolResult(id, startPayload(active), false));
  }
  if (recovery) {
    if (auto answer = performStart(id, workspace, false, language, false)) output(*answer);
    return;
  }
  if (clientSupportsElicitation_) {
    if (pendingConsent_) return output(mcpToolError(id, kPendingText));
    ++elicitationID_;
    const RPCID elicitation{"elicitation-" + std::to_string(elicitationID_)};
    pendingConsent_ = PendingConsent{elicitation, id, workspace, taskOnly, language};
    const std::string message = taskOnly ? RecordingUIStrings::taskConsentPrompt() : consentPrompt_;
    Json params{{"message", message}, {"requestedSchema", Json{{"type", "object"}, {"properties", Json::object()}}}};
    if (elicitationHasMode_) params["mode"] = "form";
    output(rpcRequest(elicitation, "elicitation/create", std::move(params)));
    return;
  }
  if (auto answer = performStart(id, workspace, taskOnly, language, true)) output(*answer);
}

std::optional<std::string> RecordReplayMCPServer::performStart(const RPCID& id,
                                                               const std::optional<std::string>& workspace,
                                                               bool taskOnly,
                                                               const std::optional<std::string>& language, bool rearm) {
  auto cancellation = startCancellations_.registerStart(id);
  if (!cancellation) return std::nullopt;
  std::optional<RecordingNotificationTarget> target;
  if (!taskOnly && workspace && notificationClient_) {
    auto resolved = notificationClient_->resolve(*workspace);
    if (resolved) {
      target = std::move(resolved).value();
      target->notificationLanguage = language;
    }
  }
  std::optional<std::string> answer;
  if (startCancellations_.mayAnswer(id)) {
    ServiceResult result = taskOnly ? client_->startTaskRecording(std::nullopt, kStartTimeout)
                           : target ? client_->start(*target, kStartTimeout, *cancellation)
                                    : client_->record(RRRecordCommand::start, kStartTimeout, *cancellation);
    if (auto* e = std::get_if<ServiceClientError>(&result)) {
      answer = mcpToolError(id, serviceFailed(*e));
    } else {
      const auto& r = std::get<RRRecordReply>(result);
      if (r.ok && r.recording.value_or(false) && (!taskOnly || r.taskOnly.value_or(false))) {
        answer = mcpToolResult(id, startPayload(r), false);
      } else if (r.ok) {
        answer = mcpToolError(id, kStartUnconfirmedText);
      } else {
        if (rearm && !taskOnly && r.error && r.error->rfind("recording_capture_start_failed:", 0) == 0)
          recoveryConsent_ = RecoveryConsent{id, workspace, language, systemUptime() + 30};
        answer = mcpToolError(id, RecordingUIStrings::commandFailed(r.error));
      }
    }
  }
  if (!startCancellations_.mayAnswer(id)) answer.reset();
  startCancellations_.remove(id);
  return answer;
}

void RecordReplayMCPServer::statusTool(const RPCID& id, const Output& output) {
  auto result = client_->record(RRRecordCommand::status, kStatusTimeout);
  if (auto* e = std::get_if<ServiceClientError>(&result)) return output(mcpToolError(id, serviceFailed(*e)));
  const auto& r = std::get<RRRecordReply>(result);
  if (!r.ok) return output(mcpToolError(id, RecordingUIStrings::commandFailed(r.error)));
  if (!r.recording) return output(mcpToolError(id, kStateUnconfirmedText));
  output(mcpToolResult(id, statusPayload(r), false));
}

void RecordReplayMCPServer::stopTool(const RPCID& id, const Json& args, const Output& output) {
  const bool hasStartedAt = args.contains("recordingStartedAt");
  if (!hasStartedAt) recoveryConsent_.reset();
  std::optional<std::string> startedAt;
  if (hasStartedAt && args["recordingStartedAt"].is_string()) startedAt = args["recordingStartedAt"].get<std::string>();
  const bool discardPresent = args.contains("discard");
  const bool discardIsBool = discardPresent && args["discard"].is_boolean();
  const bool discard = discardIsBool && args["discard"].get<bool>();
  if ((discardPresent && !discardIsBool) || (discard && startedAt)) return output(mcpToolError(id, kDiscardMisuseText));
  if (hasStartedAt && (!startedAt || startedAt->empty())) return output(mcpToolError(id, kBadStartTimeText));
  if (!hasStartedAt && pendingConsent_) {
    const PendingConsent waiting = *pendingConsent_;
    pendingConsent_.reset();
    // The form still open in the client is withdrawn; its answer, if one still comes, is
    // taken quietly.
    if (const auto* form = std::get_if<std::string>(&waiting.elicitationId.value)) {
      withdrawnElicitations_.insert(*form);
      output(dumpJSON(Json{{"jsonrpc", "2.0"},
                           {"method", "notifications/cancelled"},
                           {"params", Json{{"requestId", *form}, {"reason", kConsentSupersededText}}}}));
    }
    output(mcpToolError(waiting.startId, RecordingUIStrings::recordingDeclined()));
  }
  const bool claim = startedAt.has_value();
  ServiceResult result = claim     ? client_->completedRecording(*startedAt, kClaimTimeout)
                         : discard ? client_->record(RRRecordCommand::cancel, kStopTimeout)
                                   : client_->record(RRRecordCommand::stop, kStopTimeout);
  if (auto* e = std::get_if<ServiceClientError>(&result))
    return output(mcpToolError(id, claim ? std::string(kClaimFailedText) : serviceFailed(*e)));
  const auto& r = std::get<RRRecordReply>(result);
  if (!r.ok) return output(mcpToolError(id, RecordingUIStrings::commandFailed(r.error)));
  if (!confirmsStop(r)) return output(mcpToolError(id, kStopUnconfirmedText));
  if (discard) return output(mcpToolResult(id, stopPayload(r), false));
  output(rpcResult(id, stopResult_(stopPayload(r))));
}

// ---- the process ----

void RecordReplayMCPServer::run(int inputFd, int outputFd) {
  if (!platform::isMainThread()) std::abort();
  bool stopped = false;
  auto write = [outputFd](const std::string& line) {
    const std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(outputFd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  };
  auto shutdown = std::make_shared<ProcessShutdown>(std::vector<int>{2, 15}, [this, &stopped](std::optional<int>) {
    cleanup();
    stopped = true;
  });
  std::weak_ptr<ProcessShutdown> weakShutdown = shutdown;
  auto reader = platform::Queue::serial(platform::queueLabel("mcp-input"));
  reader.async([this, inputFd, weakShutdown] {
    auto hand = [this](std::string_view bytes) {
      if (bytes.empty()) return;
      std::string l = base::sanitizeUtf8(bytes);
      for (const RPCID& target : cancellationNoticeTargets(l, acceptsBatches()))
        startCancellations_.markCancelled(target);
      platform::Queue::main().async([this, l = std::move(l)] { handleLineFromReader(l); });
    };
    // Read in blocks: a read returns what the pipe holds, so a line is still handed on as
    // soon as its newline arrives; one byte per call made a 20 MB line take most of a minute.
    std::string pending;
    std::vector<char> block(1 << 16);
    for (;;) {
      const ssize_t n = ::read(inputFd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::size_t scanFrom = pending.size();
      pending.append(block.data(), static_cast<std::size_t>(n));
      std::size_t lineStart = 0;
      for (std::size_t nl; (nl = pending.find('\n', scanFrom)) != std::string::npos; scanFrom = lineStart) {
        hand(std::string_view(pending).substr(lineStart, nl - lineStart));
        lineStart = nl + 1;
      }
      pending.erase(0, lineStart);
    }
    hand(pending);
    startCancellations_.markAllEnded();
    platform::Queue::main().async([weakShutdown] {
      if (auto s = weakShutdown.lock()) s->finish(std::nullopt);
    });
  });
  output_ = write;
  while (!stopped) platform::mainloop::runUntil([&] { return stopped; }, std::chrono::hours(24));
  shutdown->finish(std::nullopt);
  output_ = nullptr;
}

void RecordReplayMCPServer::handleLineFromReader(const std::string& line) {
  if (output_) handleLine(line, output_);
}

}  // namespace rr::mcp
