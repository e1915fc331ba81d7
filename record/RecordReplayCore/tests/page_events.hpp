#pragma once
// Test support: a page event as the browser bridge reports it from the active tab of a
// focused window, for each test to change in what it is about.

#include <cstdint>
#include <string>

#include "RecordReplayCore/browser_capture_event.hpp"

namespace rr::testing {

// Event "evt-<sequence>" of capture "cap-1" on https://example.com/app.
inline BrowserCaptureEvent pageEvent(BrowserCaptureKind kind, int64_t sequence, int64_t timestampMs) {
  BrowserCaptureEvent p;
  p.captureId = "cap-1";
  p.producerEpoch = "epoch-1";
  p.id = "evt-" + std::to_string(sequence);
  p.sequence = sequence;
  p.timestampMs = timestampMs;
  p.kind = kind;
  p.browserInstanceId = "inst-1";
  p.browserProduct = "chromium";
  p.windowId = 2;
  p.tabId = 3;
  p.frameId = 0;
  p.documentId = "doc-1";
  p.url = "https://example.com/app";
  p.title = "App";
  p.activeTab = true;
  p.focusedWindow = true;
  p.visibility = "visible";
  p.isTrusted = true;
  return p;
}

}  // namespace rr::testing
