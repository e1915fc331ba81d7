// The hand-off: the manifest, the deep link, opening the application with and
// without a host bundle, the outcome texts and the single completion.
#include "share_fixture.hpp"

namespace share {
namespace {

namespace fs = std::filesystem;
using testing::FakeWorkspace;
using testing::Harness;

const std::string kID = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
const std::string kLink = "vexa-work://share/" + kID;

TEST(ShareManifest, ListsItemsInOrderWithSortedKeys) {
  auto json = manifestJson(kID, {ShareItem::file("a 2.pdf", "/tmp/vexa-share/x/files/a 2.pdf"),
                                 ShareItem::plainText("line\n\"quoted\""), ShareItem::webURL("https://e.com/?q=1")});
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json,
            "{\n"
            "  \"id\" : \"" + kID + "\",\n"
            "  \"items\" : [\n"
            "    {\n"
            "      \"kind\" : \"file\",\n"
            "      \"name\" : \"a 2.pdf\",\n"
            "      \"path\" : \"\\/tmp\\/vexa-share\\/x\\/files\\/a 2.pdf\"\n"
            "    },\n"
            "    {\n"
            "      \"kind\" : \"text\",\n"
            "      \"text\" : \"line\\n\\\"quoted\\\"\"\n"
            "    },\n"
            "    {\n"
            "      \"kind\" : \"url\",\n"
            "      \"url\" : \"https:\\/\\/e.com\\/?q=1\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\" : 1\n"
            "}");
}


struct Outcome {
  const char* name;
  FakeWorkspace::Targeted targeted;
  bool plainAnswer;
  std::string outcome;
  std::size_t plainOpens;
};

TEST(ShareDeepLink, OutcomesWithAHostApplication) {
  const std::vector<Outcome> cases = {
      {"opened", FakeWorkspace::Targeted::succeed, true, "targeted X.app", 0},
      {"failed", FakeWorkspace::Targeted::fail, false, "fallback(targeted failed: no such app) opened=false", 1},
      {"no answer", FakeWorkspace::Targeted::never, true, "timeout(targeted X.app pending)", 0},
  };
  for (const Outcome& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(25.0, 0.15, "/Applications/X.app/Contents/PlugIns/VexaWorkShare.appex");
    h.workspace->targeted = c.targeted;
    h.workspace->plainAnswer = c.plainAnswer;
    fs::create_directories(h.tmp.path() / "stage");
    auto context = std::make_shared<ExtensionContext>(std::vector<ExtensionItem>{});
    platform::Queue::main().async([&] {
      h.controller->beginRequest(context);  // empty share: its own completion comes first
    });
    ASSERT_TRUE(platform::mainloop::runUntil([&] { return context->completions() == 1; }, std::chrono::seconds(5)));
    const std::string line = h.log.lines().back();
    EXPECT_NE(line.find(" items=0 open vexa-work://share/"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.find(" -> ") + 4), c.outcome);
    EXPECT_EQ(h.workspace->targetedCalls().size(), 1u);
    EXPECT_EQ(h.workspace->targetedCalls()[0].rfind("/Applications/X.app vexa-work://share/", 0), 0u);
    EXPECT_EQ(h.workspace->plain().size(), c.plainOpens);
    platform::mainloop::runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(context->completions(), 1);
  }
}

TEST(ShareDeepLink, AFailureAfterTheTimeoutStillOpensTheLinkUnlogged) {
  Harness h(25.0, 0.1, "/Applications/X.app/Contents/PlugIns/VexaWorkShare.appex/");
  h.workspace->targeted = FakeWorkspace::Targeted::failLate;
  auto context = std::make_shared<ExtensionContext>(std::vector<ExtensionItem>{});
  platform::Queue::main().async([&] { h.controller->beginRequest(context); });
  ASSERT_TRUE(platform::mainloop::runUntil([&] { return context->completions() == 1; }, std::chrono::seconds(5)));
  EXPECT_TRUE(h.log.lines().back().ends_with(" -> timeout(targeted X.app pending)"));
  // The late answer comes from another thread, without main-queue work: poll.
  for (int i = 0; i < 500 && h.workspace->plain().empty(); ++i) platform::mainloop::runFor(std::chrono::milliseconds(10));
  EXPECT_EQ(h.workspace->plain().size(), 1u);
  platform::mainloop::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(h.log.lines().size(), 2u);
  EXPECT_EQ(context->completions(), 1);
}

TEST(ShareDeepLink, HostApplicationIsThreeLevelsUpAndNamedApp) {
  auto host = [](const char* bundle) {
    ShareEnvironment env;
    env.mainBundle = bundle;
    return VexaWorkShareViewController(env).resolveHostAppURL();
  };
  EXPECT_EQ(host("/Applications/Vexa Work.app/Contents/PlugIns/VexaWorkShare.appex"),
            fs::path("/Applications/Vexa Work.app"));
  EXPECT_EQ(host("/Applications/X.APP/Contents/PlugIns/VexaWorkShare.appex"), std::nullopt);
  EXPECT_EQ(host("/opt/VexaWorkShare.appex"), std::nullopt);
  EXPECT_EQ(host("/usr/local/bin"), std::nullopt);
}

TEST(ShareDeepLink, ManifestNotWrittenStillOpens) {
  Harness h;
  auto context = std::make_shared<ExtensionContext>(std::vector<ExtensionItem>{});
  platform::Queue::main().async([&] {
    h.controller->beginRequest(context);
  });
  ASSERT_TRUE(platform::mainloop::runUntil([&] { return context->completions() == 1; }, std::chrono::seconds(5)));
  // Finish again into a folder that does not exist.
  platform::Queue::main().async([&] { h.controller->finish(kID, {}, h.tmp.path() / "missing"); });
  ASSERT_TRUE(platform::mainloop::runUntil([&] { return context->completions() == 2; }, std::chrono::seconds(5)));
  const auto lines = h.log.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("VexaWorkShare: id=" + kID + " 写 manifest 失败：", 0), 0u);
  EXPECT_EQ(lines.back(), "VexaWorkShare: id=" + kID + " items=0 open " + kLink + " -> fallback(no host app) opened=true");
}

}  // namespace
}  // namespace share
