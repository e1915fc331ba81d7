#pragma once
// Our command line: builds a share request from paths, texts, URLs and data files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "share-extension/item_provider.hpp"

namespace share {

struct CommandLine {
  std::vector<ExtensionItem> inputItems;
  double loadWatchdogTimeoutSeconds = 25.0;
  double hostOpenTimeoutSeconds = 5.0;
  std::optional<std::filesystem::path> bundle;
  bool help = false;
};

extern const char* const kUsage;

base::Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

}  // namespace share
