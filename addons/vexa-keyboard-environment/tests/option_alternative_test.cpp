#include <gtest/gtest.h>

#include "option_alternative.hpp"

using addons::keyboard_environment::needs_option_alternative;
using platform::keyboard::KeyboardSettings;

TEST(KeyboardEnvironment, LayoutsDecide) {
  const struct {
    std::vector<std::string> sources;
    std::string model;
    bool needs;
  } cases[] = {
      {{"us"}, "pc105", false},
      {{"de"}, "pc105", true},            // AltGr+Q types @
      {{"fr"}, "pc105", true},            // AltGr+0 types @
      {{"ch"}, "pc105", true},            // AltGr+2 types @
      {{"us", "de"}, "pc105", true},      // one layout is enough
      {{"jp"}, "pc105", false},           // @ [ ] without Option do not count
      {{"jp"}, "jp106", true},            // a JIS keyboard, whatever the layouts
      {{"us"}, "jp106", true},
      {{"im:pinyin"}, "pc105", false},    // input methods carry no layout
      {{"im:pinyin", "de"}, "pc105", true},
      {{"im:anthy"}, "jp106", true},
      {{"no-such-layout"}, "pc105", false},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& s : c.sources) label += s + ",";
    EXPECT_EQ(needs_option_alternative(KeyboardSettings{c.sources, c.model}), c.needs) << label << c.model;
  }
}
