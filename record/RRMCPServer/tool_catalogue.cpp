#include "RRMCPServer/tool_catalogue.hpp"

#include <array>

namespace rr::mcp {
namespace {

constexpr std::array<std::string_view, 4> kVersions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// Tool descriptions are written for the agent, one sentence after another.
std::string sentences(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

Json startTool() {
  return Json{
      {"name", "event_stream_start"},
      {"description",
       sentences({
           "Starts recording the user's Mac actions for up to 30 minutes, with user consent.",
           "Load only this tool when starting and call it directly by its exact MCP name, never through \"SystemInvoke\", "
           "\"Bash\" or subagents.",
           "A \"Loaded\" or \"Already available\" message from tool discovery is not a recording result.",
           "Supply sourceWorkspace from the current conversation's environment to enable button completion "
           "notifications; omit it if unknown, and never guess a path or search other chats.",
           "Only an actual \"recording:true\" response confirms that recording runs.",
           "After confirming that a new recording started, tell the user they can begin.",
           "Keep the finish hint to one short sentence in the user's language, namely \"When done, click the Stop "
           "button or tell me you are done.\"",
           "Do not offer two options, split them into bullets, or explain notification binding.",
           "If buttonNotificationEnabled is not true, briefly add that the user should tell the agent even after "
           "clicking Stop.",
           "\"alreadyActive:true\" returns the existing recording, without transferring its notification owner and "
           "without starting another.",
           "After success, briefly confirm the recording, mention the time limit and sensitive steps, then end the "
           "turn without polling.",
           "Do not show internal identifiers or paths.",
           "Load the stop tool only on finish or cancel, and the status tool only when asked.",
           "If direct invocation is unavailable after loading, report the blocker and end, without repeated "
           "discovery or delegation.",
       })},
      {"inputSchema",
       Json{{"type", "object"},
            {"properties",
             Json{{"sourceWorkspace",
                   Json{{"type", "string"},
                        {"description",
                         "Absolute working directory from this conversation's environment context. Used only to "
                         "uniquely bind button notifications to this conversation; omit if unknown."}}},
                  {"notificationLanguage",
                   Json{{"type", "string"},
                        {"enum", Json::array({"zh-CN", "zh-TW", "en"})},
                        {"description",
                         "Language of the user's initial recording request. Supply it in this same start call so the "
                         "completion notification and follow-up reply use that language. Do not infer it from the OS "
                         "or a later message."}}}}}}}};
}

Json statusTool() {
  return Json{
      {"name", "event_stream_status"},
      {"description",
       sentences({
           "Gets the recording status as observed by the service at observedAtMs (Unix milliseconds; older services "
           "may omit this timestamp).",
           "Only this successful call establishes the current state; earlier start results, tool discovery or "
           "placeholder commands do not.",
           "A failed or incomplete query means unknown, not \"still recording\" and not \"stopped\".",
           "While recording it returns the session id, paths, start time, event count and maxDurationSeconds.",
           "When idle it returns the most recent recording with \"recording: false\", its endReason, paths and event "
           "count (empty only if nothing was ever recorded).",
           "Load and call it only when the user asks about recording status; never preload it at recording start or "
           "use it to poll.",
       })},
      {"inputSchema", Json{{"type", "object"}, {"properties", Json::object()}}},
      {"annotations", Json{{"readOnlyHint", true}}}};
}

Json stopTool() {
  return Json{
      {"name", "event_stream_stop"},
      {"description",
       sentences({
           "To cancel, use \"discard:true\", which clears the recording without returning an event index.",
           "Stops the active recording.",
           "For a button notification, pass its exact start time as recordingStartedAt to retrieve that saved "
           "recording without stopping anything.",
           "\"alreadyDelivered:true\" means it was already claimed: do not generate again.",
           "A first exact receipt (\"alreadyDelivered:false\") should be distilled.",
           "Without an exact receipt, completionNotification \"pending\" or \"sent\" means the button notification "
           "owns generation, and \"generationOwner:composer\" means the Work Composer owns generation.",
           "In either case, do not generate from this reply.",
           "A successful response explicitly returns \"recording: false\" and the endedAtMs at which the recording "
           "ended, plus the events.jsonl and session.json paths for skill generation.",
           "When eventIndex.status is included, read the accompanying \"rr-events-index-v1\" first page directly, "
           "follow its nextLines to continue, and use \"rr-events detail\" only for missing evidence.",
           "Do not reread the full recording or write a temporary parser.",
           "An unavailable index does not undo a confirmed stop; follow \"references/distill.md\" without stopping "
           "again.",
           "A failed call does not establish whether recording is active or stopped; do not infer it from old "
           "results.",
           "If the recording already ended (the user pressed Stop or Discard on the on-screen controls, or it hit the "
           "30-minute limit), the call returns that just-finished recording instead: endReason tells which "
           "(\"max_duration\" is distilled normally), and a discarded recording carries a warning and must not be "
           "distilled.",
           "\"service_terminated\" means the recorder exited unexpectedly and the recording is incomplete.",
           "suppressedEventCount is how many events the capture filter dropped (excluded applications, sites, private "
           "windows, system interface); their content was never recorded \xE2\x80\x94 it is not in the recording.",
       })},
      {"inputSchema",
       Json{{"type", "object"},
            {"properties",
             Json{{"discard",
                   Json{{"type", "boolean"},
                        {"description", "Cancel and discard the current recording; return no event index."}}},
                  {"recordingStartedAt",
                   Json{{"type", "string"},
                        {"description",
                         "Exact ISO start time from the recording-button notification context. Retrieves only that "
                         "finished recording; omit for an ordinary user-requested stop."}}}}}}}};
}

Json startTaskTool() {
  return Json{{"name", "event_stream_start_task"},
              {"description",
               "With user consent, record only Computer Use calls from the selected Agent task across windows. Does "
               "not record desktop activity and never falls back to desktop recording. Use only when the user "
               "explicitly asks for task recording. After stopping with the recording controls, call "
               "event_stream_stop from the same Agent to claim the result."},
              {"inputSchema",
               Json{{"type", "object"}, {"properties", Json::object()}, {"additionalProperties", false}}}};
}

}  // namespace

std::string negotiatedProtocolVersion(const Json& params) {
  if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) {
    const auto s = v->get<std::string>();
    for (auto known : kVersions)
      if (s == known) return s;
  }
  return std::string(kVersions.front());
}

ElicitationSupport elicitationInVersion(std::string_view version) {
  if (version == "2024-11-05" || version == "2025-03-26") return ElicitationSupport::none;
  if (version == "2025-06-18") return ElicitationSupport::form;
  return ElicitationSupport::formWithMode;
}

Json initializeResult(const Json& params, bool advertiseCaptureReadiness) {
  Json experimental = Json{{"recordingDiscard", Json{{"version", 1}}}};
  if (advertiseCaptureReadiness) experimental["recordingCaptureReadiness"] = true;
  return Json{{"protocolVersion", negotiatedProtocolVersion(params)},
              {"capabilities", Json{{"tools", Json::object()}, {"experimental", std::move(experimental)}}},
              {"serverInfo", Json{{"name", kServerName}, {"version", kServerVersion}}}};
}

Json toolsListResult(bool taskBindingAvailable) {
  Json tools = Json::array({startTool(), statusTool(), stopTool()});
  if (taskBindingAvailable) tools.push_back(startTaskTool());
  return Json{{"tools", std::move(tools)}};
}

}  // namespace rr::mcp
