// The request flow: attachments gathered in order, loads in parallel, the watchdog,
// the finishing step that runs once, and the request's log lines.
#include <nlohmann/json.hpp>

#include "base/uuid.hpp"
#include "share-extension/share_constants.hpp"
#include "share_fixture.hpp"

namespace share {
namespace {

using testing::Harness;
using testing::provider;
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

TEST(ShareRequest, DefaultWatchdogLineShowsTwentyFiveSeconds) {
  EXPECT_DOUBLE_EQ(kLoadWatchdogTimeoutSeconds, 25.0);
  EXPECT_DOUBLE_EQ(ShareEnvironment{}.loadWatchdogTimeoutSeconds, 25.0);
}

TEST(ShareRequest, StagingFolderNotCreatedCompletesAtOnce) {
  Harness h;
  std::ofstream(h.tmp.path() / "vexa-share") << "a file where the folder goes";
  auto context = h.run({ExtensionItem{{provider({Rep{"public.plain-text", Shape::string, "x"}})}}});
  ASSERT_EQ(h.log.lines().size(), 1u);
  const std::string line = h.log.lines()[0];
  EXPECT_EQ(line.rfind("VexaWorkShare: id=", 0), 0u);
  EXPECT_NE(line.find(" 无法创建暂存目录："), std::string::npos);
  EXPECT_EQ(context->completions(), 1);
  EXPECT_TRUE(h.workspace->plain().empty());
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
