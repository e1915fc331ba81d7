// The command parser, send-message's escapes and configuration loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cmd/command_line.hpp"
#include "cmd/commands.hpp"
#include "internal/client/client.hpp"
#include "internal/client/config.hpp"
#include "internal/client/connect.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

using namespace vexaim;
namespace fs = std::filesystem;

cli::Command* child(cli::Command& root, const std::string& name) {
  for (auto& c : root.children)
    if (c->name() == name) return c.get();
  return nullptr;
}

TEST(VexaimParser, FlagForms) {
  auto root = buildRootCommand();
  cli::Command& list = *child(*root, "list-messages");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"r", "-l50"}, {"r", "--limit=50"}, {"r", "-l", "50"}, {"-l=50", "r"}, {"--limit", "50", "r"}}) {
    auto rest = cli::parseFlags(list, args);
    ASSERT_TRUE(rest.ok()) << rest.error();
    EXPECT_EQ(list.flag("limit").intValue, 50);
    EXPECT_EQ(*rest, std::vector<std::string>{"r"});
  }
  auto none = cli::parseFlags(list, {"r"});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(list.flag("limit").intValue, 20);
  EXPECT_EQ(list.flag("direction").stringValue, "backward");

  cli::Command& send = *child(*root, "send-message");
  auto files = cli::parseFlags(send, {"c", "--file", "a,b", "hello", "--file=x y", "--", "--file"});
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(send.flag("file").values, (std::vector<std::string>{"a,b", "x y"}));
  EXPECT_EQ(*files, (std::vector<std::string>{"c", "hello", "--file"}));

  const std::pair<std::vector<std::string>, std::string> errors[] = {
      {{"-l", "abc"}, "invalid argument \"abc\" for \"-l, --limit\" flag: parsing \"abc\": invalid syntax"},
      {{"--limit=9999999999"}, "invalid argument \"9999999999\" for \"-l, --limit\" flag: parsing \"9999999999\": value out of range"},
      {{"--nope"}, "unknown flag: --nope"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"--limit"}, "flag needs an argument: --limit"},
      {{"-l"}, "flag needs an argument: 'l' in -l"},
  };
  for (const auto& [args, text] : errors) {
    auto r = cli::parseFlags(list, args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
}

TEST(VexaimParser, SuggestionsAndArgumentCounts) {
  auto root = buildRootCommand();
  EXPECT_EQ(cli::suggestionsFor(*root, "lst-files"), std::vector<std::string>{"list-files"});
  EXPECT_EQ(cli::suggestionsFor(*root, "LIST-M"),
            (std::vector<std::string>{"list-members", "list-messages"}));
  EXPECT_EQ(cli::suggestionsFor(*root, "complet"), std::vector<std::string>{}) << "hidden commands are not offered";
  EXPECT_EQ(cli::suggestionsFor(*root, "hep"), (std::vector<std::string>{"help", "me"}));

  cli::Command& update = *child(*root, "update-rules");
  EXPECT_EQ(update.args(update, {"r"}).error(), "requires at least 2 arg(s), only received 1");
  cli::Command& download = *child(*root, "download-file");
  EXPECT_EQ(download.args(download, {"a", "b", "c"}).error(), "accepts between 1 and 2 arg(s), received 3");
  cli::Command& group = *child(*root, "get-group");
  EXPECT_EQ(group.args(group, {}).error(), "accepts 1 arg(s), received 0");
}

TEST(VexaimSendMessage, ContentEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\nb", "a\nb"},   {"\\q", "\\q"},     {"\\\\n", "\\n"}, {"x\\", "x\\"},
      {"\\\"q\\\"", "\"q\""}, {"\\r\\t", "\r\t"}, {"\\\\\\", "\\\\"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unescapeContent(in), out) << in;
}

TEST(VexaimConnect, ProcedureUrlsIgnoreTrailingSlashes) {
  http::Session session;
  for (const char* base : {"http://h/api", "http://h/api/", "http://h/api//"}) {
    connect::Transport t(session, base, {}, std::chrono::seconds(1));
    EXPECT_EQ(t.procedureUrl("vexa.gateway.im.v1.IMService", "GetMe"), "http://h/api/vexa.gateway.im.v1.IMService/GetMe");
  }
  EXPECT_EQ(connect::errorText("not_found", ""), "not_found");
  EXPECT_EQ(connect::codeForHttpStatus(404), "unimplemented");
  EXPECT_EQ(connect::codeForHttpStatus(503), "unavailable");
  EXPECT_EQ(connect::codeForHttpStatus(418), "unknown");
}

TEST(VexaimFileRecords, DecodedLeniently) {
  auto r = decodeFileResponse(R"({"ID":"f1","meta":{"NAME":"a.txt","sizeBytes":"5","extra":{}},"Blob":{"signurl":"http://s"},"x":1})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "f1");
  EXPECT_EQ(r->meta.name, "a.txt");
  EXPECT_EQ(r->meta.contentType, "");
  EXPECT_EQ(r->blob.signUrl, "http://s");
  EXPECT_EQ(decodeFileResponse(R"({"blob":{"signUrl":null}})")->blob.signUrl, "");
  EXPECT_EQ(decodeFileResponse(R"({"blob":[]})").error(), "json: cannot unmarshal array into field blob of type object");
  EXPECT_EQ(decodeFileResponse("[1]").error(), "json: cannot unmarshal array into value of type object");
  EXPECT_EQ(*decodeUploadResponse(R"({"file":{"id":"n1"}})"), "n1");
  EXPECT_EQ(*decodeUploadResponse("{}"), "");
}

class VexaimConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.c_str(), 1);
    unsetenv("VEXA_BOT_TOKEN");
    unsetenv("VEXA_API_HOST");
  }
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(home_ + "/" + rel).parent_path());
    std::ofstream(home_ + "/" + rel) << text;
  }
  base::testing::TempDir home_dir_{"vexaim-home-"};
  std::string home_ = home_dir_.string();
};

TEST_F(VexaimConfigTest, EnvironmentWinsAndIsUsedAsGiven) {
  write(".vexa_openclaw/openclaw.json", "not json");
  setenv("VEXA_BOT_TOKEN", "t", 1);
  setenv("VEXA_API_HOST", "http://h/api-claw", 1);
  auto c = loadConfig();
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->VexaAPIHost, "http://h/api-claw");
  unsetenv("VEXA_API_HOST");
  EXPECT_EQ(NewConfigFromEnv().error(), "VEXA_API_HOST environment variable is required");
  EXPECT_EQ(loadConfig().error().rfind("failed to parse Openclaw config: ", 0), 0u) << "the file's error is reported";
}

TEST_F(VexaimConfigTest, FileSidesCapitalsAndHostRewrite) {
  write(".openclaw/openclaw.json",
        R"({"plugins":{"entries":{"vexa-claw":{"config":{"bridge":{"vexaapiHost":"http://h/api-claw/x/api-claw"}}}}},
            "channels":{"vexa-claw":{"accounts":{"main":{"bridge":{"Token":"from-channels","vexaapiHost":"http://other"}}}}},
            "unrelated":[1,2,3]})");
  auto c = NewConfigFromOpenclawJSON();
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->BotToken, "from-channels");
  EXPECT_EQ(c->VexaAPIHost, "http://h/api-ws/x/api-claw");
}

TEST_F(VexaimConfigTest, FileErrors) {
  EXPECT_EQ(NewConfigFromOpenclawJSON().error(),
            "failed to read Openclaw config: none of [$HOME/.vexa_openclaw/openclaw.json "
            "$HOME/.openclaw/openclaw.json] exists");
  fs::create_directories(home_ + "/.vexa_openclaw/openclaw.json");
  write(".openclaw/openclaw.json", "{}");
  EXPECT_EQ(NewConfigFromOpenclawJSON().error(),
            "failed to read Openclaw config: read " + home_ + "/.vexa_openclaw/openclaw.json: is a directory");
  fs::remove_all(home_ + "/.vexa_openclaw");
  EXPECT_EQ(NewConfigFromOpenclawJSON().error(), "vexa API token is missing in Openclaw config");
  write(".openclaw/openclaw.json", R"({"channels":{"vexa-claw":{"accounts":{"main":{"bridge":{"token":"t"}}}}}})");
  EXPECT_EQ(NewConfigFromOpenclawJSON().error(), "vexa API host is missing in Openclaw config");
  write(".openclaw/openclaw.json", R"({"channels":{"vexa-claw":{"accounts":{"main":{"bridge":{"token":5}}}}}})");
  EXPECT_EQ(NewConfigFromOpenclawJSON().error(),
            "failed to parse Openclaw config: json: cannot unmarshal number into field "
            "channels.vexa-claw.accounts.main.bridge.token of type string");
  write(".openclaw/openclaw.json", R"({"plugins":null,"channels":{"vexa-claw":"x"}})");
  EXPECT_EQ(NewConfigFromOpenclawJSON().error(),
            "failed to parse Openclaw config: json: cannot unmarshal string into field channels.vexa-claw of type object");
  write(".openclaw/openclaw.json", "{");
  EXPECT_EQ(NewConfigFromOpenclawJSON().error().rfind("failed to parse Openclaw config: ", 0), 0u);
  unsetenv("HOME");
  EXPECT_EQ(findOpenclawConfigPath().ok(), fs::exists("/.vexa_openclaw/openclaw.json") || fs::exists("/.openclaw/openclaw.json"));
}

}  // namespace
