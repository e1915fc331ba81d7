#include "share-extension/command_line.hpp"

#include <cmath>
#include <filesystem>

#include "base/number.hpp"
#include "share-extension/staged_copy.hpp"

namespace share {

const char* const kUsage =
    "Usage: VexaWorkShare [options] ATTACHMENT...\n"
    "Stages what is shared and opens the application with its vexa-work link.\n"
    "\n"
    "Attachments, in order:\n"
    "  --file PATH          a file or folder\n"
    "  PATH                 a file or folder, as file managers pass them\n"
    "  --text TEXT          a text (may be empty)\n"
    "  --url URL            a URL\n"
    "  --data TYPE PATH     unnamed data of a type identifier or MIME type, in the regular file PATH\n"
    "  --name NAME          the suggested name of the attachment before it\n"
    "  --item               starts the next input item\n"
    "Options:\n"
    "  --watchdog SECONDS       how long loads may take (default 25)\n"
    "  --host-timeout SECONDS   how long the application may take to answer (default 5)\n"
    "  --bundle PATH            the extension's own bundle (default: from the program's place)\n"
    "  -h, --help\n"
    "Exit status: 0 when everything was shared; 3 when the application was opened without\n"
    "some of it (named on standard error); 4 when nothing reached the application; 1 when\n"
    "the share did not end in time; 2 for a bad command line.\n";

namespace {

base::Result<double> parseSeconds(const std::string& flag, const std::string& text) {
  auto value = base::parseDouble(text);
  if (!value || !std::isfinite(*value) || *value < 0) return base::fail("invalid value for " + flag + ": " + text);
  return *value;
}

}  // namespace

base::Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  cl.inputItems.emplace_back();
  std::shared_ptr<ScriptedItemProvider> last;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto need = [&](std::size_t n) -> base::Result<void> {
      if (i + n >= args.size()) return base::fail("missing value for " + a);
      return {};
    };
    auto add = [&](std::shared_ptr<ScriptedItemProvider> p) {
      last = p;
      cl.inputItems.back().attachments.push_back(std::move(p));
    };
    if (a == "-h" || a == "--help") {
      cl.help = true;
    } else if (a == "--file" || a == "--text" || a == "--url" || a == "--name" || a == "--watchdog" ||
               a == "--host-timeout" || a == "--bundle") {
      if (auto r = need(1); !r) return r.failure();
      const std::string& v = args[++i];
      if (a == "--file") {
        add(ScriptedItemProvider::forPath(v));
      } else if (a == "--text") {
        add(ScriptedItemProvider::forText(v));
      } else if (a == "--url") {
        add(ScriptedItemProvider::forURL(v));
      } else if (a == "--name") {
        if (!last) return base::fail("--name must follow an attachment");
        last->setSuggestedName(v);
      } else if (a == "--bundle") {
        cl.bundle = v;
      } else {
        auto s = parseSeconds(a, v);
        if (!s) return s.failure();
        (a == "--watchdog" ? cl.loadWatchdogTimeoutSeconds : cl.hostOpenTimeoutSeconds) = *s;
      }
    } else if (a == "--data") {
      if (auto r = need(2); !r) return r.failure();
      std::string type = args[++i];
      std::string path = args[++i];
      // A FIFO or a device would never end (or never start) a copy; a missing file is the
      // attachment's own failure, logged when it loads.
      if (std::error_code ec; std::filesystem::exists(path, ec)) {
        if (auto regular = checkRegularFile(path); !regular) return base::fail("--data " + path + ": " + regular.error());
      }
      add(ScriptedItemProvider::forData(std::move(type), path));
    } else if (a == "--item") {
      cl.inputItems.emplace_back();
      last.reset();
    } else if (!a.empty() && a.front() != '-') {
      add(ScriptedItemProvider::forPath(a));
    } else {
      return base::fail("unknown argument: " + a);
    }
  }
  return cl;
}

int tellOutcome(const std::optional<ShareOutcome>& outcome, std::FILE* out) {
  if (!outcome) return kExitShared;
  if (!outcome->staged) {
    std::fprintf(out, "VexaWorkShare: nothing was shared: no staging folder could be made (%s)\n",
                 outcome->stagingError.c_str());
    return kExitNotShared;
  }
  if (!outcome->opened) {
    std::fprintf(out, "VexaWorkShare: nothing was shared: the application could not be opened\n");
    return kExitNotShared;
  }
  for (const std::string& what : outcome->notShared) std::fprintf(out, "VexaWorkShare: not shared: %s\n", what.c_str());
  for (const std::string& what : outcome->leftOut)
    std::fprintf(out, "VexaWorkShare: left out of the share: %s (not a regular file)\n", what.c_str());
  if (!outcome->notShared.empty() || !outcome->leftOut.empty()) {
    std::fprintf(out, "VexaWorkShare: %zu of %zu attachments shared\n", outcome->itemCount, outcome->attachmentCount);
    return kExitPartlyShared;
  }
  return kExitShared;
}

}  // namespace share
