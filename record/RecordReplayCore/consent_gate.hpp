#pragma once
// Asking a person whether a recording may start: on a terminal, or with a fixed answer.

#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace rr {

enum class ConsentDecision { accept, decline };
std::string_view rawValue(ConsentDecision decision);
std::optional<ConsentDecision> consentDecisionFromRaw(std::string_view raw);

class ConsentGate {
 public:
  virtual ~ConsentGate() = default;
  virtual std::future<ConsentDecision> request(const std::string& prompt) = 0;
};

// Writes the prompt and " [y/N] " to standard error and reads one answer line from
// standard input on a background thread: "y" or "yes" in any case accepts.
class CLIConsentGate final : public ConsentGate {
 public:
  CLIConsentGate(int inputFd = 0, int errorFd = 2) : in_(inputFd), err_(errorFd) {}
  std::future<ConsentDecision> request(const std::string& prompt) override;

 private:
  int in_, err_;
};

class StubConsentGate final : public ConsentGate {
 public:
  explicit StubConsentGate(ConsentDecision decision) : decision_(decision) {}
  std::future<ConsentDecision> request(const std::string& prompt) override;

 private:
  ConsentDecision decision_;
};

}  // namespace rr
