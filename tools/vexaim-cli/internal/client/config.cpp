#include "internal/client/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "internal/client/json_fields.hpp"
#include "internal/fileutil/replacing_file.hpp"
#include "internal/formatter/log.hpp"
#include "internal/formatter/quote.hpp"

namespace vexaim {
namespace {

constexpr const char* kCandidates[] = {"$HOME/.vexa_openclaw/openclaw.json", "$HOME/.openclaw/openclaw.json"};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string expandHome(std::string_view candidate) {
  std::string out(candidate);
  const std::string home = env("HOME");
  for (size_t pos = out.find("$HOME"); pos != std::string::npos; pos = out.find("$HOME", pos + home.size()))
    out.replace(pos, 5, home);
  return out;
}

struct Bridge {
  std::string host;
  std::string token;
};

Bridge readBridge(jsonfields::Reader& r, const jsonfields::Json* bridge, const std::string& path) {
  Bridge b;
  b.host = r.string(bridge, "vexaapiHost", path + ".vexaapiHost");
  b.token = r.string(bridge, "token", path + ".token");
  return b;
}

}  // namespace

base::Result<Config> NewConfigFromEnv() {
  Config config;
  config.BotToken = env("VEXA_BOT_TOKEN");
  if (config.BotToken.empty()) return base::fail("VEXA_BOT_TOKEN environment variable is required");
  config.VexaAPIHost = env("VEXA_API_HOST");
  if (config.VexaAPIHost.empty()) return base::fail("VEXA_API_HOST environment variable is required");
  return config;
}

base::Result<std::string> findOpenclawConfigPath() {
  for (const char* candidate : kCandidates) {
    std::string path = expandHome(candidate);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
    if (errno != ENOENT)
      return base::fail("failed to stat Openclaw config " + vexaim::quoted(path) + ": " +
                        fileutil::fileError("stat", path, errno));
  }
  return base::fail(std::string("failed to read Openclaw config: none of [") + kCandidates[0] + " " + kCandidates[1] +
                    "] exists");
}

base::Result<Config> NewConfigFromOpenclawJSON() {
  auto path = findOpenclawConfigPath();
  if (!path) return path.failure();

  std::string text;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail("failed to read Openclaw config: " + fileutil::fileError("open", *path, errno));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return base::fail("failed to read Openclaw config: " + fileutil::fileError("read", *path, err));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);

  jsonfields::Json doc;
  std::string parseError;
  if (!jsonfields::parse(text, doc, parseError))
    return base::fail("failed to parse Openclaw config: " + parseError);

  jsonfields::Reader r(doc);
  const auto* plugins = r.object(r.root(), "plugins", "plugins");
  const auto* entries = r.object(plugins, "entries", "plugins.entries");
  const auto* pluginClaw = r.object(entries, "vexa-claw", "plugins.entries.vexa-claw");
  const auto* pluginConfig = r.object(pluginClaw, "config", "plugins.entries.vexa-claw.config");
  const auto* pluginBridge = r.object(pluginConfig, "bridge", "plugins.entries.vexa-claw.config.bridge");
  const Bridge fromPlugins = readBridge(r, pluginBridge, "plugins.entries.vexa-claw.config.bridge");

  const auto* channels = r.object(r.root(), "channels", "channels");
  const auto* channelClaw = r.object(channels, "vexa-claw", "channels.vexa-claw");
  const auto* accounts = r.object(channelClaw, "accounts", "channels.vexa-claw.accounts");
  const auto* mainAccount = r.object(accounts, "main", "channels.vexa-claw.accounts.main");
  const auto* channelBridge = r.object(mainAccount, "bridge", "channels.vexa-claw.accounts.main.bridge");
  const Bridge fromChannels = readBridge(r, channelBridge, "channels.vexa-claw.accounts.main.bridge");
  if (!r.ok()) return base::fail("failed to parse Openclaw config: " + r.error());

  Config config;
  config.BotToken = !fromPlugins.token.empty() ? fromPlugins.token : fromChannels.token;
  if (config.BotToken.empty()) return base::fail("vexa API token is missing in Openclaw config");
  config.VexaAPIHost = !fromPlugins.host.empty() ? fromPlugins.host : fromChannels.host;
  if (config.VexaAPIHost.empty()) return base::fail("vexa API host is missing in Openclaw config");
  // The agent host names the claw endpoint; the CLI talks to the websocket gateway's API.
  if (const size_t pos = config.VexaAPIHost.find("/api-claw"); pos != std::string::npos)
    config.VexaAPIHost.replace(pos, 9, "/api-ws");
  log::debug("Loaded config from Openclaw JSON", {{"apiHost", config.VexaAPIHost}});
  return config;
}

base::Result<Config> loadConfig() {
  auto fromEnv = NewConfigFromEnv();
  if (fromEnv) return fromEnv;
  return NewConfigFromOpenclawJSON();
}

}  // namespace vexaim
