// The request flow: attachments gathered in order, loads in parallel, the watchdog,
// the finishing step that runs once, and the request's log lines.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/uuid.hpp"
#include "share-extension/command_line.hpp"
#include "share-extension/share_constants.hpp"
#include "share_fixture.hpp"

namespace share {
namespace {

using testing::Harness;
using testing::provider;
using testing::readFile;
using Rep = ScriptedItemProvider::Representation;
using Shape = ScriptedItemProvider::Shape;

Rep gatedText(std::string text, std::shared_ptr<platform::Semaphore> gate) {
  Rep r{"public.plain-text", Shape::string, std::move(text)};
  r.gate = std::move(gate);
  return r;
}

std::vector<std::string> itemTexts(const std::string& manifest) {
  std::vector<std::string> out;
  const nlohmann::json json = nlohmann::json::parse(manifest);
  for (const auto& item : json.at("items")) {
    const std::string kind = item.at("kind");
    out.push_back(kind == "text" ? item.at("text").get<std::string>()
                  : kind == "url" ? item.at("url").get<std::string>()
                                  : item.at("name").get<std::string>());
  }
  return out;
}

TEST(ShareRequest, NoAttachmentsStillWritesTheManifestAndOpens) {
  Harness h;
  auto context = h.run({ExtensionItem{}});
  const std::string id = h.stagingDir().filename().string();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id, base::Uuid::parse(id)->text());  // upper-case canonical form
  EXPECT_EQ(h.manifest(), "{\n  \"id\" : \"" + id + "\",\n  \"items\" : [],\n  \"version\" : 1\n}");
  EXPECT_EQ(h.log.lines(), (std::vector<std::string>{
                               "VexaWorkShare: id=" + id + " attachments=0",
                               "VexaWorkShare: id=" + id + " items=0 open vexa-work://share/" + id +
                                   " -> fallback(no host app) opened=true",
                           }));
  EXPECT_EQ(h.workspace->plain(), std::vector<std::string>{"vexa-work://share/" + id});
  EXPECT_EQ(context->completions(), 1);
}

TEST(ShareRequest, ItemsFollowAttachmentOrderWhateverOrderLoadsEnd) {
  Harness h;
  std::vector<std::shared_ptr<platform::Semaphore>> gates;
  for (int i = 0; i < 4; ++i) gates.push_back(std::make_shared<platform::Semaphore>());
  // Two input items with two attachments each; the third yields nothing.
  ExtensionItem first{{provider({gatedText("zero", gates[0])}), provider({gatedText("one", gates[1])})}};
  Rep badURL{"public.url", Shape::url, std::nullopt, "offline"};
  badURL.gate = gates[2];
  ExtensionItem second{{provider({badURL}), provider({gatedText("three", gates[3])})}};
  std::thread release([&] {
    for (int i = 3; i >= 0; --i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gates[static_cast<std::size_t>(i)]->signal();
    }
  });
  h.run({first, second});
  release.join();
  EXPECT_EQ(itemTexts(h.manifest()), (std::vector<std::string>{"zero", "one", "three"}));
  EXPECT_TRUE(h.log.contains("attachments=4"));
  EXPECT_TRUE(h.log.contains("VexaWorkShare: attachment 2：url 读取失败（offline），跳过"));
  EXPECT_FALSE(h.log.contains("看门狗"));  // all loads ended: the watchdog was cancelled
}

TEST(ShareRequest, WatchdogFinishesWithTheItemsDoneSoFar) {
  Harness h(0.2);
  Rep lost{"public.plain-text", Shape::string, "never"};
  lost.never = true;
  ExtensionItem item{{provider({Rep{"public.plain-text", Shape::string, "a"}}), provider({lost}),
                      provider({Rep{"public.url", Shape::url, "https://example.com/x"}}),
                      provider({Rep{"public.plain-text", Shape::string, ""}})}};
  const auto started = std::chrono::steady_clock::now();
  auto context = h.run({item});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  const std::string id = h.stagingDir().filename().string();
  EXPECT_EQ(itemTexts(h.manifest()), (std::vector<std::string>{"a", "https://example.com/x", ""}));
  EXPECT_TRUE(h.log.contains("VexaWorkShare: id=" + id +
                             " attachment 回调丢失，0.2s 看门狗按已完成 3/4 条收尾"));
  // Nothing more happens afterwards.
  platform::mainloop::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(context->completions(), 1);
  EXPECT_EQ(h.log.lines().size(), 3u);
}

// With the program's default, a load that never ends is given up after 25 seconds and
// the line says so. The watchdog is started at once here; it was asked to wait 25 seconds.
TEST(ShareRequest, DefaultWatchdogLineShowsTwentyFiveSeconds) {
  auto cl = parseCommandLine({});
  ASSERT_TRUE(cl) << cl.error();
  Harness h(cl->loadWatchdogTimeoutSeconds);
  std::optional<platform::Duration> asked;
  h.env.startWatchdog = [&asked](platform::Duration after, std::function<void()> work) {
    asked = after;
    return platform::Queue::main().asyncAfter(platform::Duration::zero(), std::move(work));
  };
  h.rebuild();
  Rep lost{"public.plain-text", Shape::string, "never"};
  lost.never = true;
  h.run({ExtensionItem{{provider({lost})}}});
  EXPECT_EQ(asked, std::optional<platform::Duration>(std::chrono::seconds(25)));
  const std::string id = h.stagingDir().filename().string();
  EXPECT_TRUE(h.log.contains("VexaWorkShare: id=" + id + " attachment 回调丢失，25.0s 看门狗按已完成 0/1 条收尾"))
      << ::testing::PrintToString(h.log.lines());
}

// Neither the runtime folder nor the temporary folder takes the share: it is not staged,
// the application is not opened, and the user is told so with a failing status.
TEST(ShareRequest, StagingFolderNotCreatedCompletesAtOnceAndFails) {
  Harness h;
  std::ofstream(h.tmp.path() / "vexa-share") << "a file where the folder goes";
  h.env.temporaryDirectory = h.tmp.path() / "missing";
  h.rebuild();
  auto context = h.run({ExtensionItem{{provider({Rep{"public.plain-text", Shape::string, "x"}})}}});
  ASSERT_EQ(h.log.lines().size(), 1u);
  const std::string line = h.log.lines()[0];
  EXPECT_EQ(line.rfind("VexaWorkShare: id=", 0), 0u);
  EXPECT_NE(line.find(" 无法创建暂存目录："), std::string::npos);
  EXPECT_EQ(context->completions(), 1);
  EXPECT_TRUE(h.workspace->plain().empty());
  ASSERT_EQ(h.outcomes().size(), 1u);
  EXPECT_FALSE(h.outcomes()[0].staged);
  EXPECT_EQ(testing::statusOf(h.outcomes()[0]), kExitNotShared);
}

unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Staged in the runtime folder when there is one, else in a new folder of the temporary
// folder; a "vexa-share" link planted there beforehand is never followed. Folders 0700,
// staged files and the manifest 0600, whatever modes the shared files had.
TEST(ShareRequest, SharesAreStagedWhereOnlyThisUserCanLook) {
  namespace fs = std::filesystem;
  for (const bool runtime : {true, false}) {
    SCOPED_TRACE(runtime ? "runtime folder" : "temporary folder");
    Harness h;
    const fs::path inputs = h.tmp.path() / "inputs";
    const fs::path trap = h.tmp.path() / "trap";
    fs::create_directories(inputs / "folder");
    fs::create_directories(trap);
    std::ofstream(inputs / "tool.sh") << "#!/bin/sh\n";
    fs::permissions(inputs / "tool.sh", fs::perms::all & ~fs::perms::others_write);
    std::ofstream(inputs / "folder" / "notes.txt") << "notes";
    fs::permissions(inputs / "folder", fs::perms::all);
    fs::permissions(inputs / "folder" / "notes.txt", fs::perms::all);
    h.env.temporaryDirectory = h.tmp.path() / "tmp";
    fs::create_directories(h.env.temporaryDirectory);
    fs::create_directory_symlink(trap, h.env.temporaryDirectory / "vexa-share");
    h.env.runtimeDirectory = runtime ? h.tmp.path() / "run" : fs::path();
    if (runtime) fs::create_directories(h.env.runtimeDirectory);
    h.rebuild();
    h.run({ExtensionItem{{provider({Rep{"public.file-url", Shape::url, fileURLForPath(inputs / "tool.sh")}}),
                          provider({Rep{"public.file-url", Shape::url, fileURLForPath(inputs / "folder")}}),
                          provider({Rep{"public.png", Shape::data, "\x89PNG"}})}}});
    ASSERT_TRUE(h.log.contains("items=3")) << h.log.lines().back();

    const nlohmann::json manifest = nlohmann::json::parse(h.manifest());
    const fs::path staged = fs::path(manifest.at("items").at(0).at("path").get<std::string>()).parent_path().parent_path();
    const fs::path root = staged.parent_path();
    EXPECT_EQ(staged.filename(), manifest.at("id").get<std::string>());
    if (runtime) {
      EXPECT_EQ(root, h.env.runtimeDirectory / "vexa-share");
    } else {
      EXPECT_EQ(root.parent_path(), h.env.temporaryDirectory);
      EXPECT_EQ(root.filename().string().rfind("vexa-share-", 0), 0u) << root;
      EXPECT_EQ(root.filename().string().size(), std::string("vexa-share-XXXXXX").size());
    }
    EXPECT_TRUE(fs::is_empty(trap));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(staged), 0700u);
    EXPECT_EQ(modeOf(staged / "manifest.json"), 0600u);
    EXPECT_EQ(modeOf(staged / "files"), 0700u);
    EXPECT_EQ(modeOf(staged / "files" / "tool.sh"), 0600u);
    EXPECT_EQ(modeOf(staged / "files" / "folder"), 0700u);
    EXPECT_EQ(modeOf(staged / "files" / "folder" / "notes.txt"), 0600u);
    EXPECT_EQ(modeOf(staged / "files" / "attachment-3.png"), 0600u);
    EXPECT_EQ(readFile(staged / "files" / "folder" / "notes.txt"), "notes");
  }
}

// "vexa-share" of the runtime folder that cannot be used (a file or a link planted there,
// another user's folder, a runtime folder that is not this user's such as /tmp) is not
// written through: the share goes to a new private folder of the temporary folder, and
// the application is opened with it.
TEST(ShareRequest, AnUnusableRuntimeStagingFolderFallsBackToAPrivateTemporaryOne) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const fs::path& runtime, const fs::path& elsewhere)> plant;
  };
  const Case cases[] = {
      {"a file", false, [](const fs::path& run, const fs::path&) { std::ofstream(run / "vexa-share") << "x"; }},
      {"a link to a folder", false,
       [](const fs::path& run, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, run / "vexa-share"); }},
      {"another user's folder", true,
       [](const fs::path& run, const fs::path&) {
         fs::create_directory(run / "vexa-share");
         ASSERT_EQ(::chown((run / "vexa-share").c_str(), 65534, 65534), 0);
       }},
      {"a shared sticky runtime folder of another user", true,
       [](const fs::path& run, const fs::path&) {
         ASSERT_EQ(::chmod(run.c_str(), 01777), 0);
         ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // needs chown
    Harness h;
    const fs::path elsewhere = h.tmp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    h.env.runtimeDirectory = h.tmp.path() / "run";
    h.env.temporaryDirectory = h.tmp.path() / "tmp";
    fs::create_directories(h.env.runtimeDirectory);
    fs::create_directories(h.env.temporaryDirectory);
    c.plant(h.env.runtimeDirectory, elsewhere);
    h.rebuild();
    auto context = h.run({ExtensionItem{{provider({Rep{"public.plain-text", Shape::string, "x"}})}}});
    EXPECT_EQ(context->completions(), 1);
    ASSERT_EQ(h.workspace->plain().size(), 1u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    ASSERT_EQ(h.log.lines().size(), 3u);
    EXPECT_NE(h.log.lines()[0].find(" 暂存目录不可用（" + (h.env.runtimeDirectory / "vexa-share").string() + "："),
              std::string::npos)
        << h.log.lines()[0];
    // Staged where the application looks when the runtime folder has no such share.
    fs::path root;
    for (const auto& e : fs::directory_iterator(h.env.temporaryDirectory)) root = e.path();
    EXPECT_EQ(root.filename().string().rfind("vexa-share-", 0), 0u) << root;
    EXPECT_NE(h.log.lines()[0].find("），改用 " + root.string()), std::string::npos) << h.log.lines()[0];
    ASSERT_EQ(h.outcomes().size(), 1u);
    const ShareOutcome outcome = h.outcomes()[0];
    EXPECT_TRUE(outcome.staged);
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(testing::statusOf(outcome), kExitShared);
    const nlohmann::json manifest = nlohmann::json::parse(readFile(root / outcome.requestID / "manifest.json"));
    EXPECT_EQ(manifest.at("items"), nlohmann::json::parse(R"([{"kind":"text","text":"x"}])"));
    EXPECT_EQ(modeOf(root), 0700u);
  }
}

// Attachments that gave nothing, and an application that could not be opened, are told
// to the user with a status of their own; the manifest lists what was staged, as before.
TEST(ShareRequest, WhatWasLeftOutIsToldWithAStatusOfItsOwn) {
  Harness h(25.0, 5.0, "/opt/share/VexaWorkShare.appex");
  h.run({ExtensionItem{{provider({Rep{"public.plain-text", Shape::string, "kept"}}),
                        provider({Rep{"public.url", Shape::url, "vbscript:x"}}),
                        provider({Rep{"com.adobe.pdf", Shape::file, std::nullopt, "gone"}}, "a.pdf"),
                        provider({Rep{"public.data", Shape::file, std::nullopt, "gone"}}, std::string(5000, 'n'))}}});
  EXPECT_EQ(itemTexts(h.manifest()), std::vector<std::string>{"kept"});
  EXPECT_EQ(nlohmann::json::parse(h.manifest()).at("version"), 1);
  ASSERT_EQ(h.outcomes().size(), 1u);
  ShareOutcome outcome = h.outcomes()[0];
  EXPECT_EQ(outcome.notShared, (std::vector<std::string>{"attachment 1", "attachment 2 \u201ca.pdf\u201d",
                                                          "attachment 3 \u201c" + std::string(80, 'n') + "\u2026\u201d"}));
  EXPECT_EQ(outcome.itemCount, 1u);
  EXPECT_EQ(outcome.attachmentCount, 4u);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  EXPECT_EQ(tellOutcome(outcome, out), kExitPartlyShared);
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "VexaWorkShare: not shared: attachment 1\n"
            "VexaWorkShare: not shared: attachment 2 \u201ca.pdf\u201d\n"
            "VexaWorkShare: not shared: attachment 3 \u201c" + std::string(80, 'n') + "\u2026\u201d\n"
            "VexaWorkShare: 1 of 4 attachments shared\n");
  std::free(text);
  // Nothing opened the application: the share went nowhere.
  outcome.opened = false;
  EXPECT_EQ(testing::statusOf(outcome), kExitNotShared);
  Harness none;
  none.workspace->plainAnswer = false;
  none.run({ExtensionItem{{provider({Rep{"public.plain-text", Shape::string, "x"}})}}});
  ASSERT_EQ(none.outcomes().size(), 1u);
  EXPECT_FALSE(none.outcomes()[0].opened);
}

TEST(ShareRequest, InputItemsOfAnotherClassGiveNoAttachments) {
  Harness h;
  ExtensionItem good{{provider({Rep{"public.plain-text", Shape::string, "x"}})}};
  ExtensionItem other;
  other.isExtensionItem = false;
  h.run({good, other});
  EXPECT_TRUE(h.log.contains("attachments=0"));
  EXPECT_TRUE(itemTexts(h.manifest()).empty());
}

TEST(ShareRequest, SecondRequestTakesANewContextAndFolder) {
  Harness h;
  auto first = h.run({ExtensionItem{}});
  auto second = h.run({ExtensionItem{}});
  EXPECT_EQ(h.controller->activeExtensionContext(), second);
  EXPECT_EQ(first->completions(), 1);
  EXPECT_EQ(second->completions(), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.tmp.path() / "vexa-share"),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_EQ(h.controller->loadView().label, "Sending to Vexa\u2026");
}

}  // namespace
}  // namespace share
