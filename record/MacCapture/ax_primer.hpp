#pragma once
// Switches on the hidden accessibility trees of Electron applications, Chromium browsers
// and applications whose window the tree does not show: once per launch, by writing the two
// application attributes and keeping a live observation, then waiting for the tree.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacCapture/ax_reading.hpp"
#include "RecordReplayCore/recorded_event.hpp"
#include "platform/desktop/accessibility.hpp"
#include "platform/desktop/ax_observer.hpp"
#include "platform/desktop/window_server.hpp"
#include "platform/desktop/workspace.hpp"

namespace rr {

enum class AXPrimingReason { initialObservation, missingWebArea, missingWindow };

class AXPriming {
 public:
  virtual ~AXPriming() = default;
  virtual bool prepare(int32_t pid, AXPrimingReason reason, const std::function<bool()>& isCurrent) = 0;
  virtual void stop() = 0;
};

class AXPrimingObservation {
 public:
  virtual ~AXPrimingObservation() = default;
  virtual void stop() = 0;
};

class SystemAXPrimingObservation final : public AXPrimingObservation {
 public:
  static const std::vector<std::string>& notifications();
  static std::shared_ptr<SystemAXPrimingObservation> make(int32_t pid, std::shared_ptr<platform::desktop::AccessibilityBackend> ax,
                                                          std::shared_ptr<platform::desktop::AXObserverBackend> observers);
  ~SystemAXPrimingObservation() override;
  void stop() override;
  const std::vector<std::string>& registered() const { return registered_; }

 private:
  SystemAXPrimingObservation() = default;
  void stopOnThread();
  AXElement app_;
  platform::desktop::AXObserverRef observer_;
  std::vector<std::string> registered_;
  std::shared_ptr<platform::desktop::AXObserverBackend> observers_;
};

class AXAccessibilityPrimer final : public AXPriming {
 public:
  struct Target {
    int32_t pid = 0;
    int64_t launchDate = 0;  // ms since the epoch; identifies one launch
    EventApp app;
    bool isElectron = false;
    bool regular = false;
    bool hasWindow = false;
  };
  struct Operations {
    std::function<std::optional<Target>(int32_t)> targetInfo;
    std::function<std::optional<int64_t>(int32_t)> currentLaunchDate;
    std::function<bool(int32_t, const std::string&)> writeAttribute;
    std::function<std::shared_ptr<AXPrimingObservation>(int32_t)> makeObservation;
    std::function<void(double)> wait;
  };

  static constexpr const char* kDiagnosticCode = "ax_accessibility_preparation_incomplete";
  static constexpr const char* kDiagnosticMessage =
      "Some accessibility preparation requests were not accepted; the subsequent AX read determines available content.";

  AXAccessibilityPrimer(Operations operations, std::function<bool(const Target&)> isAllowed,
                        std::function<void(const RecordedEvent&)> diagnosticSink);
  ~AXAccessibilityPrimer() override;

  bool prepare(int32_t pid, AXPrimingReason reason, const std::function<bool()>& isCurrent) override;
  void stop() override;

  static bool isEnabled(const std::map<std::string, std::string>& environment);
  static bool enabledByEnvironment();
  static bool isChromiumBrowser(const std::optional<std::string>& bundleIdentifier);

  // The system operations over the desktop services; wait sleeps the calling thread.
  static Operations systemOperations(std::shared_ptr<platform::desktop::AccessibilityBackend> ax,
                                     std::shared_ptr<platform::desktop::AXObserverBackend> observers,
                                     std::shared_ptr<platform::desktop::WindowServer> windows,
                                     std::shared_ptr<platform::desktop::Workspace> workspace);

 private:
  void releaseObservation(int32_t pid, uint64_t token, int64_t launchDate);

  Operations ops_;
  std::function<bool(const Target&)> isAllowed_;
  std::function<void(const RecordedEvent&)> diagnosticSink_;
  std::mutex lock_;
  uint64_t generation_ = 0;
  std::map<int32_t, int64_t> attempted_;
  std::map<int32_t, Target> targets_;
  std::map<int32_t, std::shared_ptr<AXPrimingObservation>> observations_;
};

}  // namespace rr
