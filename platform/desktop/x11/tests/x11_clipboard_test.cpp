// The X clipboard between two clients of one server (Xvfb): what one writes the other
// reads, type by type; every change of owner counts, an owner going away does not;
// clearing empties it for everyone.
#include "platform/desktop/x11/x11_clipboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/testing/xvfb.hpp"
#include "platform/desktop/x11/x11_text_forms.hpp"

// After GoogleTest, whose names Xlib's macros would hide.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct PutBack {
  std::unique_ptr<pd::PasteboardSnapshot> snapshot;  // none when the clipboard never changed
  std::optional<Pairs> read;                         // what a third client reads afterwards
};

// `owner` puts `pairs` on the clipboard; `capturer` takes a snapshot of it, empties the
// clipboard and puts the snapshot back; then `reader` reads it.
PutBack snapshotAndPutBack(X11Clipboard& owner, X11Clipboard& capturer, X11Clipboard& reader, const Pairs& pairs) {
  PutBack out;
  const int64_t seen = capturer.changeCount();
  owner.writeObjects({pd::PasteboardItem{pairs}});
  if (!changes(capturer, seen)) return out;
  out.snapshot = capturer.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  if (out.snapshot->empty()) return out;
  capturer.clearContents();
  capturer.restore(*out.snapshot, {});
  if (auto read = reader.items(); read && read->size() == 1u) out.read = read->front().pairs;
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
    const PutBack r = snapshotAndPutBack(*earlier, *capturer, *reader, before);
    ASSERT_TRUE(r.snapshot && !r.snapshot->empty());
    EXPECT_EQ(r.snapshot->incomplete(), std::nullopt);
    EXPECT_EQ(r.read, before) << before.front().second;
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

// The forms a toolkit gives: what STRING and text/plain get here is what GTK gives (line
// ends, controls, escapes); compound text reads back through Xlib as the STRING's text.
TEST_F(PlatformDesktopX11ClipboardLive, LegacyFormsHoldWhatTheirTypesMay) {
  struct Case {
    std::string utf8, latin1, ascii, compound;
  } cases[] = {
      {"plain\ttext\n", "plain\ttext\n", "plain\ttext\n", "plain\ttext\n"},
      {"a\rb\r\nc\nd", "a\nb\nc\nd", "a\rb\r\nc\nd", "a\nb\nc\nd"},
      {"a\x01\x0b\x0c\x7f\xc2\x85\xc2\x9f" "b", "ab", "a\x01\x0b\x0c\x7f\\u0085\\u009fb", "ab"},
      {"caf\xc3\xa9\xc2\xa0\xc4\x80", "caf\xe9\xa0\\u0100", "caf\\u00e9\\u00a0\\u0100", "caf\xe9\xa0\x1b%G\xc4\x80\x1b%@"},
      {"\xe4\xb8\xad\xf0\x9f\x98\x80" "a\xe4\xb8\xad", "\\u4e2d\\U0001f600a\\u4e2d", "\\u4e2d\\U0001f600a\\u4e2d",
       "\x1b%G\xe4\xb8\xad\xf0\x9f\x98\x80\x1b%@a\x1b%G\xe4\xb8\xad\x1b%@"},
  };
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  for (const Case& c : cases) {
    EXPECT_EQ(pd::x11::latin1Form(c.utf8), c.latin1) << c.utf8;
    EXPECT_EQ(pd::x11::asciiForm(c.utf8), c.ascii) << c.utf8;
    const auto compound = pd::x11::compoundTextForm(c.utf8);
    ASSERT_EQ(compound, c.compound) << c.utf8;
    XTextProperty p{reinterpret_cast<unsigned char*>(const_cast<char*>(compound->data())), XInternAtom(d, "COMPOUND_TEXT", False), 8,
                    compound->size()};
    char** list = nullptr;
    int n = 0;
    ASSERT_EQ(Xutf8TextPropertyToTextList(d, &p, &list, &n), Success) << c.utf8;
    std::string back;
    for (int i = 0; i < n; ++i) back += list[i];
    XFreeStringList(list);
    std::string text = c.utf8;
    for (std::string_view from : {"\r\n", "\r", "\x01", "\x0b", "\x0c", "\x7f", "\xc2\x85", "\xc2\x9f"})
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), from[0] == '\r' ? "\n" : "");
    EXPECT_EQ(back, text) << c.utf8;
  }
  XCloseDisplay(d);
  for (std::string_view bad : {"\xff", "a\xc3", "\xed\xa0\x80"}) {
    EXPECT_FALSE(pd::x11::latin1Form(bad) || pd::x11::asciiForm(bad) || pd::x11::compoundTextForm(bad));
  }
  EXPECT_EQ(pd::x11::nonAsciiCharacters("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"), 3u);
}

// A text mostly past ASCII: owners take long to escape it all into "text/plain", and,
// larger still, to make its other legacy forms. Those forms are made here, the owner's
// other forms are kept, and the snapshot says which.
TEST_F(PlatformDesktopX11ClipboardLive, LegacyFormsOfALargeNonAsciiTextAreMadeHere) {
  auto earlier = X11Clipboard::open();
  auto capturer = X11Clipboard::open();
  auto reader = X11Clipboard::open();
  ASSERT_TRUE(earlier && capturer && reader);
  for (std::size_t characters : {std::size_t{100}, std::size_t{30000}, std::size_t{1100000}}) {
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += i % 50 == 49 ? "\n" : "\xe4\xb8\xad";
    const Pairs before = {
        {"UTF8_STRING", text}, {"STRING", "the owner's own"}, {"text/plain;charset=utf-8", text}, {"text/plain", "the owner's"}};
    const PutBack r = snapshotAndPutBack(*earlier, *capturer, *reader, before);
    ASSERT_TRUE(r.snapshot && !r.snapshot->empty());
    EXPECT_EQ(r.snapshot->incomplete(), std::nullopt);
    std::vector<std::string> made;
    auto after = before;
    if (characters > 1000000) {
      made.push_back("STRING");
      after[1].second = *pd::x11::latin1Form(text);
    }
    if (characters > 20000) {
      made.push_back("text/plain");
      after[3].second = *pd::x11::asciiForm(text);
    }
    EXPECT_EQ(r.snapshot->remade(), made) << characters;
    EXPECT_EQ(r.read, after) << characters;
  }
}

}  // namespace
