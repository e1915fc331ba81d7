#include "RecordReplayCore/consent_gate.hpp"

#include <unistd.h>

#include <cerrno>

namespace rr {

std::string_view rawValue(ConsentDecision decision) {
  return decision == ConsentDecision::accept ? "accept" : "decline";
}

std::optional<ConsentDecision> consentDecisionFromRaw(std::string_view raw) {
  if (raw == "accept") return ConsentDecision::accept;
  if (raw == "decline") return ConsentDecision::decline;
  return std::nullopt;
}

std::future<ConsentDecision> CLIConsentGate::request(const std::string& prompt) {
  const std::string question = prompt + " [y/N] ";
  [[maybe_unused]] auto n = ::write(err_, question.data(), question.size());
  return std::async(std::launch::async, [in = in_] {
    std::string line;
    bool any = false;
    for (char c;;) {
      const ssize_t r = ::read(in, &c, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      any = true;
      if (c == '\n') break;
      line += c;
    }
    if (!any) return ConsentDecision::decline;  // end of input
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && blank(line.back())) line.pop_back();
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    std::string answer = line.substr(i);
    for (char& c : answer)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return answer == "y" || answer == "yes" ? ConsentDecision::accept : ConsentDecision::decline;
  });
}

std::future<ConsentDecision> StubConsentGate::request(const std::string&) {
  std::promise<ConsentDecision> p;
  p.set_value(decision_);
  return p.get_future();
}

}  // namespace rr
