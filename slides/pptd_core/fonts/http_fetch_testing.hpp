#pragma once
// Test-only settings of the HTTP agent: a private certificate authority and a shorter
// time limit. Never used by the program itself.

#include <optional>
#include <string>

namespace pptd {

struct HttpAgentTestSettings {
  std::string ca_file;  // replaces the system's root certificates when not empty
  long timeout_ms = 0;  // replaces the request time limit when positive
};

// Drops the shared agent so the next request builds a new one (re-reading the proxy
// variables) with these settings.
void reset_http_agent_for_testing(const std::optional<HttpAgentTestSettings>& settings);

}  // namespace pptd
