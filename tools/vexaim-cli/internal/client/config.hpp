#pragma once
// Where the bot token and the gateway's address come from.

#include <string>

#include "base/result.hpp"

namespace vexaim {

struct Config {
  std::string BotToken;
  std::string VexaAPIHost;
};

base::Result<Config> NewConfigFromEnv();
base::Result<std::string> findOpenclawConfigPath();
base::Result<Config> NewConfigFromOpenclawJSON();

// The environment first, then the agent host's file, whose error wins when both fail.
base::Result<Config> loadConfig();

}  // namespace vexaim
