// The X clipboard between two clients of one server (Xvfb): what one writes the other
// reads, type by type; every change of owner counts, an owner going away does not;
// clearing empties it for everyone.
#include "platform/desktop/x11/x11_clipboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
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

  // An owner that goes away empties it too, but puts nothing there: no change (a capture
  // waiting for a Copy must not take it for one).
  auto c = X11Clipboard::open();
  ASSERT_TRUE(c);
  seenByB = b->changeCount();
  c->writeObjects({pd::PasteboardItem{{{"text/plain", "gone soon"}}}});
  ASSERT_TRUE(changes(*b, seenByB));
  seenByB = b->changeCount();
  c.reset();
  EXPECT_FALSE(changes(*b, seenByB));
  EXPECT_TRUE(b->items()->empty());
}

// Bytes that show a lost, repeated or misplaced piece: numbered lines, with NULs.
std::string numbered(std::size_t size) {
  std::string out;
  out.reserve(size + 16);
  for (std::size_t i = 0; out.size() < size; ++i) out += std::to_string(i) + '\0' + '\n';
  out.resize(size);
  return out;
}

class PlatformDesktopX11ClipboardLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
  }
  base::testing::Xvfb xvfb_;
};

// Above the server's request limit (16 MB here) a value must go out in pieces; sent whole,
// the server refuses it and the reader gets nothing.
TEST_F(PlatformDesktopX11ClipboardLive, ValuesLargerThanOneRequestArriveByteForByte) {
  auto owner = X11Clipboard::open();
  auto reader = X11Clipboard::open();
  ASSERT_TRUE(owner && reader);
  for (std::size_t size : {std::size_t{20} << 20, std::size_t{64} << 20}) {
    const std::string big = numbered(size);
    const int64_t seen = reader->changeCount();
    owner->writeObjects({pd::PasteboardItem{{{"text/plain", "small"}, {"application/octet-stream", big}}}});
    ASSERT_TRUE(changes(*reader, seen));
    // The reader gives up on a type after a second without a piece; on a loaded machine
    // the owner's thread may be that late, and the reader then asks again.
    auto read = reader->items();
    for (int again = 0; again < 5 && read && read->size() == 1u && read->front().pairs.size() < 2u; ++again)
      read = reader->items();
    ASSERT_TRUE(read && read->size() == 1u) << size;
    ASSERT_EQ(read->front().pairs.size(), 2u) << size;
    EXPECT_EQ(read->front().pairs[0].second, "small");
    EXPECT_EQ(read->front().pairs[1].second.size(), size);
    EXPECT_TRUE(read->front().pairs[1].second == big) << size;
    owner->clearContents();
  }
}

// A snapshot asks the owner for everything and returns; the owner's answers keep arriving
// after another client has taken the clipboard, and what is put back is served whole, also
// to a reader that asks before all of it has come.
TEST_F(PlatformDesktopX11ClipboardLive, SnapshotPutBackAfterAnotherOwnerServesTheEarlierData) {
  auto earlier = X11Clipboard::open();
  auto capturer = X11Clipboard::open();
  auto fileManager = X11Clipboard::open();
  auto reader = X11Clipboard::open();
  ASSERT_TRUE(earlier && capturer && fileManager && reader);
  const std::string big = numbered(std::size_t{20} << 20);
  const std::vector<std::pair<std::string, std::string>> before = {
      {"UTF8_STRING", big}, {"text/html", "<b>x</b>"}, {"image/x-empty", ""}};
  int64_t seen = capturer->changeCount();
  earlier->writeObjects({pd::PasteboardItem{before}});
  ASSERT_TRUE(changes(*capturer, seen));

  auto snapshot = capturer->snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  ASSERT_TRUE(snapshot && !snapshot->empty());
  seen = capturer->changeCount();
  fileManager->writeObjects({pd::PasteboardItem{{{"text/uri-list", "file:///tmp/a\r\n"}}}});
  ASSERT_TRUE(changes(*capturer, seen));
  EXPECT_EQ(capturer->items()->front().pairs,
            (std::vector<std::pair<std::string, std::string>>{{"text/uri-list", "file:///tmp/a\r\n"}}));
  capturer->clearContents();
  capturer->restore(*snapshot, {{"org.nspasteboard.TransientType", ""}});

  auto expected = before;
  expected.emplace_back("org.nspasteboard.TransientType", "");
  // The reader gives up on a type after a second without a piece; on a loaded machine it
  // may, while the earlier owner is still sending, and then asks again.
  auto read = reader->items();
  for (int again = 0; again < 5 && read && read->size() == 1u && read->front().pairs.size() < expected.size(); ++again)
    read = reader->items();
  ASSERT_TRUE(read && read->size() == 1u);
  std::string types;
  for (const auto& [type, data] : read->front().pairs) types += type + "(" + std::to_string(data.size()) + ") ";
  ASSERT_EQ(read->front().pairs.size(), expected.size()) << types;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read->front().pairs[i].first, expected[i].first);
    EXPECT_TRUE(read->front().pairs[i].second == expected[i].second) << expected[i].first;
  }

  // Nothing on the clipboard: an empty snapshot.
  capturer->clearContents();
  EXPECT_TRUE(capturer->snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(20))->empty());
}

// Text types that hold another's plain text again are kept from one reading of it; any other
// text is read as the owner gives it. Every type comes back as it was, whichever way.
TEST_F(PlatformDesktopX11ClipboardLive, SnapshotGivesEveryTextTypeBackAsTheOwnerHadIt) {
  auto earlier = X11Clipboard::open();
  auto capturer = X11Clipboard::open();
  auto reader = X11Clipboard::open();
  ASSERT_TRUE(earlier && capturer && reader);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const Pairs cases[] = {
      {{"UTF8_STRING", "plain\ttext\n"}, {"COMPOUND_TEXT", "plain\ttext\n"}, {"TEXT", "plain\ttext\n"},
       {"STRING", "plain\ttext\n"}, {"text/plain;charset=utf-8", "plain\ttext\r\n"}, {"text/plain", "plain\ttext\r\n"}},
      // Latin-1 and compound text of a non-ASCII text differ from its UTF-8.
      {{"UTF8_STRING", "caf\xc3\xa9 \xe2\x82\xac"}, {"COMPOUND_TEXT", "caf\xe9 \x1b$)B\xa2\xa6"},
       {"STRING", "caf\xe9 \\u20ac"}, {"text/plain;charset=utf-8", "caf\xc3\xa9 \xe2\x82\xac"},
       {"text/plain", "caf\\u00e9 \\u20ac"}},
      // Control characters are dropped from some toolkits' legacy forms.
      {{"UTF8_STRING", "a\rb\x01"}, {"STRING", "a\nb"}, {"TEXT", "a\nb"}},
      // No UTF-8 form: the legacy forms follow STRING.
      {{"STRING", "only latin\n"}, {"TEXT", "only latin\n"}, {"image/x-other", "\x89PNG"}},
  };
  for (const Pairs& before : cases) {
    int64_t seen = capturer->changeCount();
    earlier->writeObjects({pd::PasteboardItem{before}});
    ASSERT_TRUE(changes(*capturer, seen));
    auto snapshot = capturer->snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    ASSERT_TRUE(snapshot && !snapshot->empty());
    EXPECT_EQ(snapshot->incomplete(), std::nullopt);
    capturer->clearContents();
    capturer->restore(*snapshot, {});
    auto read = reader->items();
    ASSERT_TRUE(read && read->size() == 1u);
    EXPECT_EQ(read->front().pairs, before) << before.front().second;
  }
  // An owner not done by the deadline: incomplete, and it still owns the clipboard.
  int64_t seen = capturer->changeCount();
  earlier->writeObjects({pd::PasteboardItem{{{"UTF8_STRING", "late"}}}});
  ASSERT_TRUE(changes(*capturer, seen));
  auto late = capturer->snapshot(std::chrono::steady_clock::now());
  EXPECT_EQ(late->incomplete(), std::optional<std::string>("timeout"));
  auto still = reader->items();
  ASSERT_TRUE(still && still->size() == 1u);
  EXPECT_EQ(still->front().pairs, (std::vector<std::pair<std::string, std::string>>{{"UTF8_STRING", "late"}}));
}

}  // namespace
