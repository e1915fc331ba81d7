#pragma once
// Test support: a scripted workspace, a recording log, a temporary folder and a
// runner that hands a request to a controller and pumps the main queue.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "share-extension/command_line.hpp"
#include "share-extension/share_view_controller.hpp"

namespace share::testing {

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("share-") {}
};

class Log {
 public:
  LogSink sink() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(m_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }
  bool contains(const std::string& part) const {
    for (const auto& l : lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

class FakeWorkspace : public Workspace {
 public:
  enum class Targeted { succeed, fail, never, failLate };
  bool plainAnswer = true;
  Targeted targeted = Targeted::succeed;

  bool openURL(const std::string& url) override {
    std::lock_guard<std::mutex> lock(m_);
    plainOpens.push_back(url);
    return plainAnswer;
  }
  void openURLs(const std::vector<std::string>& urls, const std::filesystem::path& application,
                std::function<void(std::optional<std::string>)> completion) override {
    {
      std::lock_guard<std::mutex> lock(m_);
      targetedOpens.push_back(application.string() + " " + urls.at(0));
    }
    switch (targeted) {
      case Targeted::succeed: std::thread([completion] { completion(std::nullopt); }).detach(); break;
      case Targeted::fail: std::thread([completion] { completion("no such app"); }).detach(); break;
      case Targeted::never: break;
      case Targeted::failLate:
        std::thread([completion] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          completion("too late");
        }).detach();
        break;
    }
  }
  std::vector<std::string> plain() const {
    std::lock_guard<std::mutex> lock(m_);
    return plainOpens;
  }
  std::vector<std::string> targetedCalls() const {
    std::lock_guard<std::mutex> lock(m_);
    return targetedOpens;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> plainOpens;
  std::vector<std::string> targetedOpens;
};

struct Harness {
  TempDir tmp;
  Log log;
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  ShareEnvironment env;
  std::shared_ptr<VexaWorkShareViewController> controller;
  mutable std::mutex outcomeLock_;
  std::vector<ShareOutcome> outcomes_;

  // The temporary folder is both the runtime folder and the temporary one, so requests
  // are staged in tmp/vexa-share.
  explicit Harness(double watchdog = 25.0, double hostTimeout = 5.0,
                   std::filesystem::path bundle = "/opt/share/VexaWorkShare.appex") {
    env.workspace = workspace;
    env.log = log.sink();
    env.runtimeDirectory = tmp.path();
    env.temporaryDirectory = tmp.path();
    env.mainBundle = std::move(bundle);
    env.loadWatchdogTimeoutSeconds = watchdog;
    env.hostOpenTimeoutSeconds = hostTimeout;
    env.onOutcome = [this](const ShareOutcome& o) {
      std::lock_guard<std::mutex> lock(outcomeLock_);
      outcomes_.push_back(o);
    };
    rebuild();
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  std::vector<ShareOutcome> outcomes() const {
    std::lock_guard<std::mutex> lock(outcomeLock_);
    return outcomes_;
  }
  // A new controller over `env` as the test changed it.
  void rebuild() { controller = std::make_shared<VexaWorkShareViewController>(env); }

  // Begins the request on the main queue and pumps until it is completed.
  std::shared_ptr<ExtensionContext> run(std::vector<ExtensionItem> items,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = std::make_shared<ExtensionContext>(std::move(items));
    platform::Queue::main().async([c = controller, context] { c->beginRequest(context); });
    EXPECT_TRUE(platform::mainloop::runUntil([&] { return context->completions() > 0; }, timeout));
    return context;
  }

  // The one request folder made so far (or the last by name): in the runtime folder's
  // "vexa-share", or in a "vexa-share-XXXXXX" of the temporary folder.
  std::filesystem::path stagingDir() const {
    namespace fs = std::filesystem;
    std::vector<fs::path> roots;
    if (!env.runtimeDirectory.empty()) {
      roots.push_back(env.runtimeDirectory / "vexa-share");
    } else {
      for (const auto& e : fs::directory_iterator(env.temporaryDirectory))
        if (e.path().filename().string().rfind("vexa-share-", 0) == 0) roots.push_back(e.path());
    }
    fs::path found;
    for (const auto& root : roots)
      for (const auto& e : fs::directory_iterator(root))
        if (found.empty() || e.path().filename() > found.filename()) found = e.path();
    return found;
  }
  std::string manifest() const {
    std::ifstream in(stagingDir() / "manifest.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

inline std::shared_ptr<ScriptedItemProvider> provider(std::vector<ScriptedItemProvider::Representation> reps,
                                                      std::optional<std::string> name = std::nullopt) {
  return std::make_shared<ScriptedItemProvider>(std::move(reps), std::move(name));
}

// The exit status the program would give for an outcome, its message left unread.
inline int statusOf(const ShareOutcome& outcome) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  const int status = tellOutcome(outcome, sink);
  std::fclose(sink);
  return status;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace share::testing
