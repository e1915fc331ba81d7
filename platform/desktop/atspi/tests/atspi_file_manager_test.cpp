#include <gtest/gtest.h>

#include "platform/desktop/atspi/atspi_file_manager.hpp"

namespace platform::desktop {
namespace {

TEST(AtspiFileManagerShortcuts, AcceleratorsBecomeCommandCharactersAndModifiers) {
  struct Case {
    const char* accelerator;
    std::optional<std::string> character;
    int64_t modifiers;
  };
  const Case cases[] = {
      {"<Primary>c", "C", 0},          {"<Control>c", "C", 0},      {"<Ctrl>C", "C", 0},
      {"<Primary><Shift>c", "C", 1},   {"<Primary><Alt>c", "C", 2}, {"<Super><Primary>c", "C", 4},
      {"<Alt>c", "C", 10},             {"c", "C", 8},               {"<Primary>Delete", std::nullopt, 0},
      {"F3", std::nullopt, 8},         {"<Primary>1", "1", 0},
  };
  for (const auto& c : cases) {
    auto s = AtspiFileManager::parseAccelerator(c.accelerator);
    ASSERT_TRUE(s) << c.accelerator;
    EXPECT_EQ(s->character, c.character) << c.accelerator;
    EXPECT_EQ(s->modifiers, c.modifiers) << c.accelerator;
  }
  EXPECT_FALSE(AtspiFileManager::parseAccelerator("<Primary"));
  EXPECT_FALSE(AtspiFileManager::parseAccelerator("<Primary>"));
}

}  // namespace
}  // namespace platform::desktop
