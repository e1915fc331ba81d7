#pragma once
// The owner lease: a recording starts only while its process holds an exclusive,
// non-blocking flock on <root>/.runtime-owner/recording-activity.lock. The lock belongs
// to the open descriptor, so it ends with the process, whatever way it ends.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "RRCaptureRuntime/runtime_environment.hpp"
#include "base/result.hpp"

namespace rr {

class DesktopRecordingLease : public RecordingRuntimeLease {
 public:
  enum class Failure { busy, unavailable, invalidOwnerDirectory };
  static std::string_view rawValue(Failure failure);
  static std::optional<Failure> failureFromRaw(std::string_view raw);

  static constexpr std::string_view kOwnerFolder = ".runtime-owner";
  static constexpr std::string_view kLockFile = "recording-activity.lock";

  static base::Result<std::shared_ptr<DesktopRecordingLease>> acquire(const std::filesystem::path& root);
  ~DesktopRecordingLease() override;
  void release() override;
  bool held() const { return descriptor_ >= 0; }

 private:
  explicit DesktopRecordingLease(int fd) : descriptor_(fd) {}
  int descriptor_ = -1;
};

}  // namespace rr
