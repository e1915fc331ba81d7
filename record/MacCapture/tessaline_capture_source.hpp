#pragma once
// TessalineCaptureSource: page events of the local browser bridge in a recording. For
// one run of capture it starts a page capture at the bridge, polls it every 250 ms,
// checks every reply strictly (epoch pinning, whole batches, cursor and gap rules) and
// hands accepted events on; at the end it stops (after a final flush) or discards.
// Nothing is thrown: what it learns about the capture's health becomes diagnostics.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "MacCapture/browser_window_mapper.hpp"
#include "RecordReplayCore/browser_capture_event.hpp"
#include "RecordReplayCore/capture_filter.hpp"
#include "RecordReplayCore/recorded_event.hpp"
#include "base/result.hpp"
#include "platform/dispatch.hpp"

namespace rr {

class RecordingCoordinator;
class RecordingService;

class TessalineCaptureSource : public std::enable_shared_from_this<TessalineCaptureSource> {
 public:
  struct Configuration {
    std::string endpoint;
    double requestTimeout = 2.0;
    int pollIntervalMs = 250;
    // Absent when browser capture is switched off or its endpoint is not a plain
    // loopback HTTP base.
    static std::optional<Configuration> fromEnvironment(const std::map<std::string, std::string>& environment);
  };
  // One exchange: the request body out, the reply body back (any failure is an error).
  using Transport = std::function<base::Result<std::string>(const std::string& body)>;
  using Receive = std::function<void(const BrowserCaptureEvent&)>;
  using Available = std::function<void(bool active, bool discard)>;
  using Diagnostic = std::function<void(const RecordedEvent&)>;

  static std::shared_ptr<TessalineCaptureSource> create(Configuration configuration, std::string captureId,
                                                        RecordFilter filter, Transport transport, Receive receive,
                                                        Available available, Diagnostic diagnostic);
  // The system's source for the open session, admitting page events through a window
  // mapper; absent without an open session or with capture switched off.
  static std::shared_ptr<TessalineCaptureSource> make(RecordingService& service,
                                                      std::shared_ptr<RecordingCoordinator> coordinator,
                                                      const std::map<std::string, std::string>& environment,
                                                      BrowserWindowMapper::WindowList windows,
                                                      BrowserWindowMapper::LaunchDate launchDate);
  // POST over HTTP with the timeout clamped into 0.1…5 s and replies capped at 3 MiB.
  static Transport httpTransport(const Configuration& configuration);
  ~TessalineCaptureSource();

  void start();
  void stop(bool discard);
  void pollNow();
  void drain();

  const std::string& ownerToken() const { return ownerToken_; }

  struct Payload;  // a reply that passed every rule

 private:
  TessalineCaptureSource(Configuration configuration, std::string captureId, RecordFilter filter, Transport transport,
                         Receive receive, Available available, Diagnostic diagnostic);

  base::Result<Payload> command(const std::string& verb);
  base::Result<void> readBatch();
  void report(const std::string& code);  // once per code, with its sentence
  void startStep();
  void stopStep(bool discard);
  void armTimer();
  void cancelTimer();

  platform::Queue queue_;
  Configuration configuration_;
  std::string captureId_;
  std::string ownerToken_;
  RecordFilter filter_;
  Transport transport_;
  Receive receive_;
  Available available_;
  Diagnostic diagnostic_;
  platform::DelayedWork timer_;
  bool timerActive_ = false;
  bool started_ = false;
  bool closed_ = false;
  std::optional<std::string> epoch_;
  int64_t cursor_ = 0;
  std::set<std::string> reported_;
};

// Admission of page events for the recording: gap events pass at once; others only from
// a visible, focused, active top-level HTTP(S) page with a verified native window. Each
// reason a window could not be verified is reported once.
class BrowserPageAdmission {
 public:
  using Deliver = std::function<void(const BrowserCaptureEvent&, std::optional<BrowserNativeBinding>)>;
  using Report = std::function<void(const RecordedEvent&)>;
  BrowserPageAdmission(std::shared_ptr<BrowserWindowMapper> mapper, Deliver deliver, Report report)
      : mapper_(std::move(mapper)), deliver_(std::move(deliver)), report_(std::move(report)) {}
  void admit(const BrowserCaptureEvent& event);

 private:
  std::shared_ptr<BrowserWindowMapper> mapper_;
  Deliver deliver_;
  Report report_;
  std::mutex lock_;
  std::set<std::string> reasons_;
};

// A diagnostic of the browser source: kind debug.error, the code as key, the sentence as value.
RecordedEvent browserDiagnostic(const std::string& code, const std::string& sentence);

}  // namespace rr
