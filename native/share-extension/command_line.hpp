#pragma once
// Our command line: builds a share request from paths, texts, URLs and data files.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "share-extension/item_provider.hpp"
#include "share-extension/share_constants.hpp"
#include "share-extension/share_view_controller.hpp"

namespace share {

struct CommandLine {
  std::vector<ExtensionItem> inputItems;
  double loadWatchdogTimeoutSeconds = kLoadWatchdogTimeoutSeconds;
  double hostOpenTimeoutSeconds = kHostOpenTimeoutSeconds;
  std::optional<std::filesystem::path> bundle;
  bool help = false;
};

extern const char* const kUsage;

base::Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

// Exit statuses of the program, beside 2 for a bad command line and 1 for a request that
// did not end in time.
inline constexpr int kExitShared = 0;
inline constexpr int kExitPartlyShared = 3;  // the application has the share, without what is named
inline constexpr int kExitNotShared = 4;     // nothing reached the application

// Tells the user what a completed request left out or why it went nowhere, on `out`, and
// gives the exit status for it.
int tellOutcome(const std::optional<ShareOutcome>& outcome, std::FILE* out);

}  // namespace share
