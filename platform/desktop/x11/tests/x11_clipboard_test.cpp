// The X clipboard between two clients of one server (Xvfb): what one writes the other
// reads, type by type; every change of owner counts; clearing empties it for everyone.
#include "platform/desktop/x11/x11_clipboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/testing/xvfb.hpp"

namespace {

namespace pd = platform::desktop;
using pd::x11::X11Clipboard;

// Waits until the count differs from `from`; ownership notices come asynchronously.
bool changes(X11Clipboard& c, int64_t from) {
  for (int i = 0; i < 200 && c.changeCount() == from; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return c.changeCount() != from;
}

TEST(PlatformDesktopX11Clipboard, WritesReadsCountsAndClearsBetweenClients) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  base::testing::Xvfb xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "Xvfb did not start";
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  auto a = X11Clipboard::open();
  auto b = X11Clipboard::open();
  ASSERT_TRUE(a && b);

  ASSERT_TRUE(b->items());
  EXPECT_TRUE(b->items()->empty()) << "no one owns the clipboard yet";

  int64_t seenByB = b->changeCount();
  const int64_t aBefore = a->changeCount();
  a->writeObjects({pd::PasteboardItem{{{"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b%20c\r\n"},
                                       {"UTF8_STRING", std::string("caf\xC3\xA9\0x", 7)}}},
                   pd::PasteboardItem{{{"org.nspasteboard.TransientType", ""}, {"UTF8_STRING", "ignored"}}}});
  EXPECT_EQ(a->changeCount(), aBefore + 1) << "the writer counts its own change at once";
  ASSERT_TRUE(changes(*b, seenByB));

  auto read = b->items();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 1u) << "the clipboard holds one item";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b%20c\r\n"},
      {"UTF8_STRING", std::string("caf\xC3\xA9\0x", 7)},
      {"org.nspasteboard.TransientType", ""}};
  EXPECT_EQ(read->front().pairs, expected);
  // The owner answers from what it holds.
  EXPECT_EQ(a->items()->front().pairs, expected);

  // Another client takes the clipboard: the first one no longer serves, and counts it.
  const int64_t aSeen = a->changeCount();
  seenByB = b->changeCount();
  b->writeObjects({pd::PasteboardItem{{{"text/plain", "mine"}}}});
  ASSERT_TRUE(changes(*a, aSeen));
  EXPECT_EQ(a->items()->front().pairs, (std::vector<std::pair<std::string, std::string>>{{"text/plain", "mine"}}));

  // Clearing empties it for everyone.
  const int64_t bSeen = b->changeCount();
  a->clearContents();
  ASSERT_TRUE(changes(*b, bSeen));
  EXPECT_TRUE(b->items()->empty());
}

}  // namespace
