#include "RRDesktopBridge/headless_environment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "RRDesktopBridge/notification_client.hpp"
#include "RRDesktopBridge/overlay_controls.hpp"
#include "RecordReplayCore/recording_service.hpp"
#include "base/environment.hpp"
#include "base/number.hpp"
#include "base/time.hpp"
#include "platform/overlay/ui.hpp"

namespace rr {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::optional<std::string> envValue(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::chrono::nanoseconds seconds(double s) {
  return std::chrono::nanoseconds(static_cast<long long>(std::max(0.0, s) * 1e9));
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Complete lines of `path` from `offset` on; advances it.
std::vector<std::string> newLines(const std::string& path, std::size_t& offset) {
  const std::string all = readAll(path);
  std::vector<std::string> lines;
  for (;;) {
    auto nl = all.find('\n', offset);
    if (nl == std::string::npos) break;
    lines.push_back(all.substr(offset, nl - offset));
    offset = nl + 1;
  }
  return lines;
}

}  // namespace

HeadlessCapture::HeadlessCapture(std::shared_ptr<RecordingService> service, std::optional<std::string> folder)
    : service_(std::move(service)), folder_(std::move(folder)) {}

base::Result<void> HeadlessCapture::start() {
  if (running_) return captureError(MacCaptureError::alreadyRunning);
  running_ = true;
  if (auto meta = service_->meta()) sessionID_ = meta->id;
  if (!folder_) return {};
  consumed_ = readAll(*folder_ + "/input").size();
  poll();
  return {};
}

void HeadlessCapture::take(bool ingest) {
  for (const auto& line : newLines(*folder_ + "/input", consumed_)) {
    std::istringstream in(line);
    std::string word;
    double x = 0, y = 0;
    if (!(in >> word >> x >> y) || word != "click" || !ingest) continue;
    auto e = newEvent(EventKind::mouseClick, EventSource::eventTap, base::nowMs());
    e.x = x;
    e.y = y;
    e.mouseButton = "left";
    e.clickCount = 1;
    service_->ingest(e, sessionID_);
  }
}

void HeadlessCapture::poll() {
  poll_ = {};
  if (!running_ || !folder_) return;
  take(true);
  std::weak_ptr<HeadlessCapture> weak = weak_from_this();
  poll_ = platform::Queue::main().asyncAfter(kPollInterval, [weak] {
    if (auto c = weak.lock()) c->poll();
  });
}

void HeadlessCapture::stop(bool discard) {
  if (!running_) return;
  running_ = false;
  poll_ = {};
  if (folder_) take(!discard);
}

MainQueueDeadline::MainQueueDeadline(double s, std::function<void()> onExpire)
    : item_(platform::Queue::main().asyncAfter(seconds(s), std::move(onExpire))) {}

HeadlessControls::HeadlessControls(std::optional<std::string> folder, std::shared_ptr<RecordingControls> screen)
    : folder_(std::move(folder)), screen_(std::move(screen)) {
  if (!folder_) return;
  // Actions written before these controls existed belong to nobody.
  consumed_ = readAll(*folder_ + "/actions").size();
}

void HeadlessControls::note(const std::string& line) {
  if (!folder_) return;
  const std::string text = line + "\n";
  int fd = ::open((*folder_ + "/controls.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t r = ::write(fd, text.data(), text.size());
  (void)r;
  ::close(fd);
}

void HeadlessControls::act(RecordingControlAction action) {
  // The user's press goes through the bar's own button when there is a bar to press.
  auto& ui = platform::overlay::Ui::shared();
  if (screen_ && ui.isHeadless()) {
    const char* button = action == RecordingControlAction::stop      ? "recording-stop"
                         : action == RecordingControlAction::discard ? "recording-discard"
                                                                     : "recording-pause";
    (void)static_cast<platform::overlay::HeadlessUi&>(ui).click(button);
    return;
  }
  if (auto handler = onAction_) handler(action);
}

void HeadlessControls::poll() {
  poll_ = {};
  if (!folder_ || (!onAction_ && !onDismiss_)) return;
  const auto lines = newLines(*folder_ + "/actions", consumed_);
  auto self = shared_from_this();
  for (const auto& line : lines) {
    if (line == "dismiss") {
      if (auto d = onDismiss_) {
        onDismiss_ = nullptr;
        if (auto f = std::exchange(*d, nullptr)) f();
      }
      continue;
    }
    std::optional<RecordingControlAction> action;
    if (line == "stop") action = RecordingControlAction::stop;
    if (line == "discard") action = RecordingControlAction::discard;
    if (line == "pause") action = RecordingControlAction::pause;
    if (line == "resume") action = RecordingControlAction::resume;
    if (action && onAction_) act(*action);
  }
  if (onAction_ || onDismiss_) {
    std::weak_ptr<HeadlessControls> weak = self;
    poll_ = platform::Queue::main().asyncAfter(kPollInterval, [weak] {
      if (auto c = weak.lock()) c->poll();
    });
  }
}

void HeadlessControls::configure(bool canPause) {
  canPause_ = canPause;
  if (screen_) screen_->configure(canPause);
}

void HeadlessControls::setPaused(bool paused) {
  note(paused ? "paused" : "resumed");
  if (screen_) screen_->setPaused(paused);
}

void HeadlessControls::show(std::function<void(RecordingControlAction)> onAction) {
  onAction_ = std::move(onAction);
  onDismiss_ = nullptr;
  note(canPause_ ? "show canPause" : "show");
  if (screen_) screen_->show(onAction_);
  if (!poll_) poll();
}

void HeadlessControls::hide() {
  onAction_ = nullptr;
  onDismiss_ = nullptr;
  poll_ = {};
  note("hide");
  if (screen_) screen_->hide();
}

void HeadlessControls::showSubmitting() {
  onAction_ = nullptr;
  note("submitting");
  if (screen_) screen_->showSubmitting();
}

void HeadlessControls::showFailure(RecordingFailurePresentation failure, std::function<void()> onDismiss) {
  auto dismiss = std::make_shared<std::function<void()>>(std::move(onDismiss));
  onDismiss_ = dismiss;
  note("failure " + std::string(rawValue(failure)));
  if (screen_) {
    screen_->showFailure(failure, [dismiss] {
      if (auto f = std::exchange(*dismiss, nullptr)) f();
    });
  }
  if (!poll_) poll();
}

RecordingRuntimeEnvironment HeadlessEnvironment::make() {
  RecordingRuntimeEnvironment env;
  auto folder = envValue("VEXA_RR_HEADLESS_CONTROLS");
  env.makeCapture = [folder](const std::shared_ptr<RecordingService>& service) {
    return std::make_shared<HeadlessCapture>(service, folder);
  };
  // The bar and the glow are drawn nowhere: the headless overlay backend keeps them as
  // models a test can inspect and press.
  if (!platform::overlay::Ui::shared().isHeadless()) platform::overlay::Ui::useHeadless();
  env.controls = std::make_shared<HeadlessControls>(folder, std::make_shared<OverlayRecordingControls>());
  std::optional<double> cap;
  if (auto v = envValue("VEXA_RR_HEADLESS_TIME_LIMIT_SECONDS")) cap = base::parseDouble(*v);
  env.scheduleLimit = [cap](double s, std::function<void()> onExpire) -> std::shared_ptr<RecordingDeadline> {
    if (cap && *cap >= 0) s = std::min(s, *cap);
    return std::make_shared<MainQueueDeadline>(s, std::move(onExpire));
  };
  env.notificationClient =
      std::make_shared<VexaWorkNotificationClient>(VexaWorkNotificationClient::runnerPath(base::processEnvironment()));
  env.recorderPID = static_cast<std::int32_t>(::getpid());
  return env;
}

bool HeadlessEnvironment::accessibilityTrusted() {
  return envValue("VEXA_RR_HEADLESS_ACCESSIBILITY") != std::optional<std::string>("denied");
}

}  // namespace rr
