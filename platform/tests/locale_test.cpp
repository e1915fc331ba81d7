#include <gtest/gtest.h>

#include <map>

#include "base/testing/scoped_env.hpp"
#include "platform/locale.hpp"

namespace {

TEST(PlatformLocale, PreferredLanguagesFromTheEnvironment) {
  std::map<std::string, std::string> env = {
      {"LANGUAGE", "zh_HK:de"}, {"LC_ALL", "fr_FR@euro"}, {"LC_MESSAGES", "C"}, {"LANG", "sr_RS.UTF-8"}};
  const auto tags = platform::preferred_languages([&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(tags, (std::vector<std::string>{"zh-HK", "de", "fr-FR", "sr-RS"}));
}

}  // namespace

namespace {

TEST(PlatformLocale, FirstLanguageOrNothing) {
  base::testing::ScopedEnv language("LANGUAGE", nullptr), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
      lang("LANG", "ja_JP.UTF-8");
  EXPECT_EQ(platform::preferred_language(), "ja-JP");
  base::testing::ScopedEnv c("LANG", "C");
  EXPECT_FALSE(platform::preferred_language());
}

}  // namespace
