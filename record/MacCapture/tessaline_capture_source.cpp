#include "MacCapture/tessaline_capture_source.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "MacCapture/recording_coordinator.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "base/json_writer.hpp"
#include "base/time.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"

namespace rr {

namespace {

constexpr int kReadLimit = 128;
constexpr std::size_t kMaxReplyBytes = 3'145'728;
constexpr int kFlushReads = 16;
constexpr auto kFlushDeadline = std::chrono::seconds(4);

const char* const kTopFrameOnly = "browser_capture_top_frame_only";
const char* const kUnavailable = "browser_capture_unavailable";
const char* const kGap = "browser_capture_gap";
const char* const kEnded = "browser_capture_ended";
const char* const kReadFailed = "browser_capture_read_failed";
const char* const kStopIncomplete = "browser_capture_stop_incomplete";
const char* const kTailMissing = "browser_capture_tail_missing";
const char* const kWindowUnverified = "browser_capture_window_unverified";

const std::map<std::string, std::string, std::less<>> kSentences = {
    {kTopFrameOnly, "Browser capture covers active top-level HTTP(S) documents only; subframes are not recorded."},
    {kUnavailable, "Tessaline browser capture is unavailable; native recording continues."},
    {kGap, "The browser event buffer has a gap; some webpage evidence was lost."},
    {kEnded, "Web capture ended before the recording stopped."},
    {kReadFailed, "Browser capture could not read its event stream; recording coverage may be incomplete."},
    {kStopIncomplete, "Browser capture could not confirm its final flush; native recording still stopped."},
    {kTailMissing, "Browser capture stopped with an unread final tail."},
};

base::Error invalidResponse(const std::string& why) { return base::fail("invalid response: " + why); }

// Required or optional members of a reply object, strictly typed; null counts as absent.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}
bool readInt(const Json& object, const char* key, std::optional<int64_t>& out) {
  const Json* v = member(object, key);
  if (!v) return true;
  if (!v->is_number_integer()) return false;
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) return false;
  out = v->get<int64_t>();
  return true;
}

}  // namespace

struct TessalineCaptureSource::Payload {
  int64_t protocolVersion = 0;
  std::string captureId;
  std::string producerEpoch;
  std::string state;
  int64_t latestSequence = 0;
  int64_t firstAvailableSequence = 0;
  int64_t droppedCount = 0;
  bool topFrameOnly = false, semanticContext = false, screenshots = false, rawDOM = false;
  std::optional<std::vector<BrowserCaptureEvent>> events;
  std::optional<int64_t> nextSequence;
};

namespace {

// The reply's `ok` and `data`, decoded with every type rule; absent data is an error.
base::Result<TessalineCaptureSource::Payload> decodeReply(const std::string& body);

}  // namespace

RecordedEvent browserDiagnostic(const std::string& code, const std::string& sentence) {
  return diagnosticEvent(EventSource::browser, code, sentence, base::nowMs());
}

std::optional<TessalineCaptureSource::Configuration> TessalineCaptureSource::Configuration::fromEnvironment(
    const std::map<std::string, std::string>& environment) {
  if (auto off = environment.find("VEXA_RR_BROWSER_CAPTURE"); off != environment.end() && off->second == "0")
    return std::nullopt;
  std::string base = "http://127.0.0.1:10086";
  if (auto url = environment.find("VEXA_RR_TESSALINE_URL"); url != environment.end()) base = url->second;
  auto parts = base::parseUrl(base);
  if (!parts || parts->scheme != std::optional<std::string>("http") || !parts->host) return std::nullopt;
  const std::string& host = *parts->host;
  if (host != "localhost" && host != "127.0.0.1" && host != "[::1]" && host != "::1") return std::nullopt;
  if (parts->user || parts->password || parts->query || parts->fragment) return std::nullopt;
  if (!parts->path.empty() && parts->path != "/") return std::nullopt;
  parts->path = "/command";
  auto endpoint = base::buildUrl(*parts);
  if (!endpoint) return std::nullopt;
  return Configuration{*endpoint, 2.0, 250};
}

namespace {

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t n = size * count;
  if (body->size() + n > kMaxReplyBytes) return 0;  // aborts the transfer
  body->append(data, n);
  return n;
}

std::once_flag curlReady;

}  // namespace

TessalineCaptureSource::Transport TessalineCaptureSource::httpTransport(const Configuration& configuration) {
  double timeout = configuration.requestTimeout;
  if (!(timeout >= 0.1)) timeout = 0.1;
  timeout = std::min(timeout, 5.0);
  const long timeoutMs = long(timeout * 1000) + 200;
  std::string endpoint = configuration.endpoint;
  return [endpoint, timeoutMs](const std::string& request) -> base::Result<std::string> {
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return base::fail("unavailable");
    std::string body;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl.get(), CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(request.size()));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");  // the bridge is on loopback; never through a proxy
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (rc == CURLE_OPERATION_TIMEDOUT) return base::fail("timeout");
    if (rc == CURLE_WRITE_ERROR) return invalidResponse("reply larger than 3 MiB");
    if (rc != CURLE_OK) return base::fail(std::string("unavailable: ") + curl_easy_strerror(rc));
    if (status != 200) return invalidResponse("HTTP status " + std::to_string(status));
    if (body.empty()) return invalidResponse("empty reply");
    return body;
  };
}

std::shared_ptr<TessalineCaptureSource> TessalineCaptureSource::create(Configuration configuration,
                                                                       std::string captureId, RecordFilter filter,
                                                                       Transport transport, Receive receive,
                                                                       Available available, Diagnostic diagnostic) {
  if (!transport) transport = httpTransport(configuration);
  return std::shared_ptr<TessalineCaptureSource>(new TessalineCaptureSource(
      std::move(configuration), std::move(captureId), std::move(filter), std::move(transport), std::move(receive),
      std::move(available), std::move(diagnostic)));
}

TessalineCaptureSource::TessalineCaptureSource(Configuration configuration, std::string captureId, RecordFilter filter,
                                               Transport transport, Receive receive, Available available,
                                               Diagnostic diagnostic)
    : queue_(platform::Queue::serial(platform::queueLabel("browser-source"))),
      configuration_(std::move(configuration)),
      captureId_(std::move(captureId)),
      ownerToken_(base::Uuid::random().text() + base::Uuid::random().text()),
      filter_(std::move(filter)),
      transport_(std::move(transport)),
      receive_(std::move(receive)),
      available_(std::move(available)),
      diagnostic_(std::move(diagnostic)) {}

TessalineCaptureSource::~TessalineCaptureSource() { timer_.cancel(); }

std::shared_ptr<TessalineCaptureSource> TessalineCaptureSource::make(
    RecordingService& service, std::shared_ptr<RecordingCoordinator> coordinator,
    const std::map<std::string, std::string>& environment, BrowserWindowMapper::WindowList windows,
    BrowserWindowMapper::LaunchDate launchDate) {
  auto meta = service.latest();
  if (!meta || meta->endReason) return nullptr;
  auto configuration = Configuration::fromEnvironment(environment);
  if (!configuration) return nullptr;
  auto mapper = BrowserWindowMapper::make(std::move(windows), std::move(launchDate), [] { return base::nowMs(); },
                                          2000, 128, 128);
  auto admission = std::make_shared<BrowserPageAdmission>(
      mapper,
      [coordinator](const BrowserCaptureEvent& e, std::optional<BrowserNativeBinding> binding) {
        coordinator->handleBrowserEvent(e, std::move(binding));
      },
      [coordinator](const RecordedEvent& e) { coordinator->handleTapEvent(e); });
  auto receive = [admission](const BrowserCaptureEvent& event) { admission->admit(event); };
  auto available = [mapper, coordinator](bool active, bool discard) {
    if (active) mapper->start();
    else mapper->stop();
    coordinator->setPageAddresses(active ? mapper : nullptr);
    coordinator->setBrowserCaptureActive(active, discard);
  };
  auto diagnostic = [coordinator](const RecordedEvent& event) { coordinator->handleTapEvent(event); };
  return create(std::move(*configuration), meta->id, service.filter(), nullptr, receive, available, diagnostic);
}

void BrowserPageAdmission::admit(const BrowserCaptureEvent& event) {
  if (event.kind == BrowserCaptureKind::gap) {
    deliver_(event, std::nullopt);
    return;
  }
  if (event.frameId != 0 || event.incognito || !event.activeTab || !event.focusedWindow ||
      event.visibility != "visible")
    return;
  auto url = base::parseUrl(event.url);
  if (!url || !url->scheme || (*url->scheme != "http" && *url->scheme != "https")) return;
  auto resolution = mapper_->resolve(event);
  if (resolution.binding) {
    deliver_(event, resolution.binding);
    return;
  }
  const std::string reason = resolution.rejection ? std::string(rawValue(*resolution.rejection)) : "unspecified";
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!reasons_.insert(reason).second) return;
  }
  report_(browserDiagnostic(kWindowUnverified, "Browser content could not be bound to a verified native window (" +
                                                   reason + "); its unverified content was not imported."));
}

void TessalineCaptureSource::start() {
  std::weak_ptr<TessalineCaptureSource> weak = weak_from_this();
  queue_.async([weak] {
    if (auto self = weak.lock()) self->startStep();
  });
}

void TessalineCaptureSource::stop(bool discard) {
  queue_.sync([&] { stopStep(discard); });
}

void TessalineCaptureSource::pollNow() {
  queue_.sync([&] {
    if (!started_ || closed_) return;
    if (!readBatch().ok()) report(kReadFailed);
  });
}

void TessalineCaptureSource::drain() {
  queue_.sync([] {});
}

void TessalineCaptureSource::report(const std::string& code) {
  if (!reported_.insert(code).second) return;
  if (diagnostic_) diagnostic_(browserDiagnostic(code, kSentences.at(code)));
}

base::Result<TessalineCaptureSource::Payload> TessalineCaptureSource::command(const std::string& verb) {
  base::json::Value args = base::json::Value::object();
  args.set("protocolVersion", 1);
  args.set("captureId", captureId_);
  args.set("ownerToken", ownerToken_);
  if (verb == "read") {
    args.set("afterSequence", cursor_);
    args.set("limit", kReadLimit);
  }
  if (verb == "start") {
    args.set("excludedURLDomains", base::json::Value::stringArray(filter_.excludedURLDomains));
    args.set("blockedURLDomains", base::json::Value::stringArray(filter_.blockedURLDomains));
  }
  base::json::Value request = base::json::Value::object();
  request.set("action", "browser_capture_" + verb);
  request.set("args", std::move(args));
  request.set("session", "rr-" + captureId_);
  auto body = base::json::write(request, {});
  if (!body) return base::fail(body.error());
  auto reply = transport_(*body);
  if (!reply) return reply.failure();
  auto payload = decodeReply(*reply);
  if (!payload) return payload.failure();
  const Payload& p = *payload;
  static const std::set<std::string, std::less<>> kStates = {"recording", "stopped", "discarded", "expired"};
  if (p.protocolVersion != 1 || p.captureId != captureId_ || p.producerEpoch.empty() || !kStates.count(p.state))
    return invalidResponse("payload identity");
  if (!p.topFrameOnly || !p.semanticContext || p.screenshots || p.rawDOM) return invalidResponse("capabilities");
  if (p.events && p.events->size() > std::size_t(kReadLimit)) return invalidResponse("too many events");
  if (!epoch_) epoch_ = p.producerEpoch;
  else if (*epoch_ != p.producerEpoch) return invalidResponse("producer epoch changed");
  return payload;
}

void TessalineCaptureSource::startStep() {
  if (started_ || closed_) return;
  started_ = true;
  auto fail = [&] {
    report(kUnavailable);
    (void)command("discard");
    closed_ = true;
    if (available_) available_(false, false);
  };
  auto started = command("start");
  if (!started || started->state != "recording") return fail();
  if (available_) available_(true, false);
  report(kTopFrameOnly);
  if (!readBatch().ok()) return fail();
  if (closed_) return;
  if (configuration_.pollIntervalMs >= 1) {
    timerActive_ = true;
    armTimer();
  }
}

void TessalineCaptureSource::armTimer() {
  std::weak_ptr<TessalineCaptureSource> weak = weak_from_this();
  // Re-armed after each read, so a slow read never has a second one queued behind it.
  timer_ = queue_.asyncAfter(std::chrono::milliseconds(configuration_.pollIntervalMs), [weak] {
    auto self = weak.lock();
    if (!self || !self->timerActive_ || !self->started_ || self->closed_) return;
    if (!self->readBatch().ok()) self->report(kReadFailed);
    if (self->timerActive_ && !self->closed_) self->armTimer();
  });
}

void TessalineCaptureSource::cancelTimer() {
  timerActive_ = false;
  timer_.cancel();
}

base::Result<void> TessalineCaptureSource::readBatch() {
  auto payload = command("read");
  if (!payload) return payload.failure();
  const Payload& p = *payload;
  if (p.state == "discarded" || p.state == "expired") {
    report(kEnded);
    cancelTimer();
    closed_ = true;
    if (available_) available_(false, false);
    return {};
  }
  if (p.firstAvailableSequence < 1 || p.latestSequence < 0) return invalidResponse("sequence range");
  int64_t floor = std::max(cursor_, p.firstAvailableSequence - 1);
  if (p.latestSequence < floor) return invalidResponse("latest sequence below the cursor");
  bool gap = cursor_ < p.firstAvailableSequence - 1;
  const int64_t now = base::nowMs();
  if (p.events) {
    for (const auto& e : *p.events) {
      if (e.protocolVersion != 1 || e.captureId != captureId_ || e.producerEpoch != *epoch_ || e.sequence <= floor ||
          e.sequence > p.latestSequence || e.timestampMs < 1 || e.timestampMs > now + 5000)
        return invalidResponse("event out of order or foreign");
      if (e.sequence != floor + 1) gap = true;
      floor = e.sequence;
    }
  }
  if (p.nextSequence != floor) return invalidResponse("next sequence");
  if (gap) report(kGap);
  if (p.events && receive_) {
    for (const auto& e : *p.events) receive_(e);
  }
  cursor_ = floor;
  return {};
}

void TessalineCaptureSource::stopStep(bool discard) {
  if (closed_) return;
  cancelTimer();
  if (started_) {
    auto reply = command(discard ? "discard" : "stop");
    if (!reply) {
      if (!discard) report(kStopIncomplete);
    } else if (!discard) {
      const int64_t target = reply->latestSequence;
      const auto deadline = std::chrono::steady_clock::now() + kFlushDeadline;
      for (int i = 0; i < kFlushReads && cursor_ < target && std::chrono::steady_clock::now() < deadline; ++i) {
        const int64_t before = cursor_;
        if (!readBatch().ok()) {
          report(kStopIncomplete);
          break;
        }
        if (cursor_ == before) break;
      }
      if (cursor_ < target) report(kTailMissing);
    }
  }
  closed_ = true;
  if (available_) available_(false, discard);
}

namespace {

base::Result<TessalineCaptureSource::Payload> decodeReply(const std::string& body) {
  Json reply = Json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return invalidResponse("not a JSON object");
  const Json* ok = member(reply, "ok");
  if (!ok || !ok->is_boolean() || !ok->get<bool>()) return invalidResponse("not ok");
  const Json* data = member(reply, "data");
  if (!data || !data->is_object()) return invalidResponse("no data");
  TessalineCaptureSource::Payload p;
  std::optional<int64_t> version, latest, first, dropped, next;
  if (!readInt(*data, "protocolVersion", version) || !readInt(*data, "latestSequence", latest) ||
      !readInt(*data, "firstAvailableSequence", first) || !readInt(*data, "droppedCount", dropped) ||
      !readInt(*data, "nextSequence", next) || !version || !latest || !first || !dropped)
    return invalidResponse("integers");
  const Json* capture = member(*data, "captureId");
  const Json* epoch = member(*data, "producerEpoch");
  const Json* state = member(*data, "state");
  const Json* caps = member(*data, "capabilities");
  if (!capture || !capture->is_string() || !epoch || !epoch->is_string() || !state || !state->is_string() || !caps ||
      !caps->is_object())
    return invalidResponse("strings");
  auto flag = [&](const char* key, bool& out) {
    const Json* v = member(*caps, key);
    if (!v || !v->is_boolean()) return false;
    out = v->get<bool>();
    return true;
  };
  if (!flag("topFrameOnly", p.topFrameOnly) || !flag("semanticContext", p.semanticContext) ||
      !flag("screenshots", p.screenshots) || !flag("rawDOM", p.rawDOM))
    return invalidResponse("capabilities");
  if (const Json* more = member(*data, "hasMore"); more && !more->is_boolean()) return invalidResponse("hasMore");
  if (const Json* events = member(*data, "events")) {
    if (!events->is_array()) return invalidResponse("events");
    p.events.emplace();
    for (const Json& e : *events) {
      auto decoded = fromJson<BrowserCaptureEvent>(e);
      if (!decoded) return invalidResponse("event: " + decoded.error());
      p.events->push_back(std::move(*decoded));
    }
  }
  p.protocolVersion = *version;
  p.captureId = capture->get<std::string>();
  p.producerEpoch = epoch->get<std::string>();
  p.state = state->get<std::string>();
  p.latestSequence = *latest;
  p.firstAvailableSequence = *first;
  p.droppedCount = *dropped;
  p.nextSequence = next;
  return p;
}

}  // namespace

}  // namespace rr
