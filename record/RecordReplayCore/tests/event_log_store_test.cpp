#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RecordReplayCore/event_log_store.hpp"
#include "base/testing/temp_dir.hpp"
#include "page_events.hpp"

using namespace rr;
namespace fs = std::filesystem;

namespace {

const std::string kGoldenDir = std::string(VEXA_TEST_DIR) + "/golden";

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

struct TempDir : base::testing::TempDir {
  TempDir() : base::testing::TempDir("rrcore-log-") {}
  std::string operator/(const std::string& name) const { return string() + "/" + name; }
};

base::Uuid uuid(int n) {
  char buf[37];
  std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
  return *base::Uuid::parse(buf);
}

TargetIdentity element(const char* role, const char* title) {
  TargetIdentity t;
  t.pid = 501;
  t.windowID = 88;
  t.role = role;
  t.title = title;
  t.identifier = "";
  t.frame = Rect{10, 20, 300.5, 40};
  return t;
}

// One event of every kind, with the fields each kind writes.
std::vector<RecordedEvent> sampleEvents() {
  std::vector<RecordedEvent> out;
  int n = 0;
  auto base = [&](EventKind kind, EventSource source) {
    RecordedEvent e;
    e.id = uuid(++n);
    e.timestampMs = 1704164645678 + n * 1000;
    e.kind = kind;
    e.source = source;
    e.app = EventApp{"com.example.Notes", "Notes"};
    e.window = EventWindow{"Budget \xE2\x80\x94 Q1", std::nullopt};
    return e;
  };

  auto click = base(EventKind::mouseClick, EventSource::eventTap);
  click.target = element("AXButton", "Save");
  click.capturedTarget = element("AXButton", "Save");
  click.x = 160.25;
  click.y = 40;
  click.mouseButton = "left";
  click.clickCount = 1;
  click.mouseModifiers = std::vector<std::string>{"shift", "cmd"};
  click.app = EventApp{"com.tarnwell.vexachat", "Vexa"};
  click.window = EventWindow{"Docs", "https://user:pw@docs.example/a/b?token=abc&page=2#top"};
  click.pointerOffset = PointerOffset{12, 7, 300, 40, PointerOffset::Anchor::target, PointerOffset::WindowPoint{162, 27, 1000, 800}};
  out.push_back(click);

  auto context = base(EventKind::mouseContextMenu, EventSource::eventTap);
  context.target = element("AXCell", "Row 3");
  context.mouseButton = "right";
  context.clickCount = 1;
  out.push_back(context);

  auto drag = base(EventKind::mouseDrag, EventSource::eventTap);
  drag.target = element("AXImage", "");
  drag.mouseButton = "left";
  drag.dragDestination = DragEndpoint{element("AXGroup", "Trash"), EventApp{"com.apple.finder", "Finder"},
                                      EventWindow{"Trash", "file:///Users/me/.Trash/"}};
  out.push_back(drag);

  auto dbl = base(EventKind::mouseDoubleClick, EventSource::eventTap);
  dbl.target = element("AXStaticText", "report.pdf");
  dbl.mouseButton = "left";
  out.push_back(dbl);

  auto text = base(EventKind::keyboardTextInput, EventSource::eventTap);
  text.target = element("AXTextField", "");
  text.target->placeholder = "Search";
  text.value = "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \"q\"\t/ password=hunter2";
  out.push_back(text);

  auto submit = base(EventKind::keyboardSubmit, EventSource::eventTap);
  submit.target = element("AXTextField", "");
  submit.key = "\xE2\x86\xA9";
  submit.keyboardModifiers = std::vector<std::string>{};
  out.push_back(submit);

  auto shortcut = base(EventKind::keyboardShortcut, EventSource::eventTap);
  shortcut.key = "c";
  shortcut.keyboardModifiers = std::vector<std::string>{"cmd"};
  out.push_back(shortcut);

  auto selection = base(EventKind::selectionChanged, EventSource::accessibility);
  selection.target = element("AXList", "Files");
  selection.target->subrole = "AXContentList";
  selection.value = "call 13812345678";
  selection.selectedItems = std::vector<std::string>{"a.txt", "b/c.txt"};
  selection.selectedRange = TextRange{4, 11};
  out.push_back(selection);

  auto window = base(EventKind::windowChanged, EventSource::accessibility);
  window.ax = AXPayload{"diffFromPrevious", "+ AXButton \"OK\"\n- AXButton \"Cancel\""};
  out.push_back(window);

  auto started = base(EventKind::sessionStarted, EventSource::application);
  started.window.reset();
  out.push_back(started);

  auto ended = base(EventKind::sessionEnded, EventSource::application);
  ended.window.reset();
  ended.app.reset();
  out.push_back(ended);

  auto diag = base(EventKind::debugError, EventSource::accessibility);
  diag.key = "ax_observer_failed";
  diag.value = "observer for /Applications/Notes.app failed (-25204)";
  out.push_back(diag);

  BrowserCaptureEvent page = rr::testing::pageEvent(BrowserCaptureKind::scroll, 9, 1704164650000);
  page.url = "https://shop.example/cart?session=s3cr3t";
  page.title = "Cart";
  page.target = BrowserTarget{"list", "Items", "#cart > ul", std::nullopt};
  page.scroll = BrowserScroll{0.5, 1200};
  page.dom = BrowserDOMContext{"text", "Total: 12.50", false};
  auto browser = base(EventKind::browserEvent, EventSource::browser);
  browser.app = EventApp{"com.google.Chrome", "Google Chrome"};
  browser.window = EventWindow{"Cart", page.url};
  browser.browser = BrowserEvidence(page, BrowserAssociation::unmatched);
  browser.noise = true;
  out.push_back(browser);

  auto down = base(EventKind::keyDown, EventSource::eventTap);
  down.key = "a";
  out.push_back(down);
  auto up = base(EventKind::keyUp, EventSource::eventTap);
  up.key = "a";
  out.push_back(up);

  auto nav = base(EventKind::navigate, EventSource::browser);
  nav.window = EventWindow{"Home", "http://intranet.example/\xE4\xB8\xAD"};  // not a URL: kept as text
  nav.surface = EventSurface::native;
  out.push_back(nav);

  auto mouseUp = base(EventKind::mouseUp, EventSource::eventTap);
  mouseUp.mouseButton = "left";
  out.push_back(mouseUp);
  return out;
}

}  // namespace

// Every kind, byte for byte. Set VEXA_UPDATE_GOLDEN=1 to rewrite the file after a
// deliberate format change, then review the diff line by line.
TEST(EventLogStore, GoldenLinesOnePerKind) {
  TempDir dir;
  JSONLStore store(dir / "session/events.jsonl");
  auto events = sampleEvents();
  ASSERT_EQ(events.size(), kAllEventKinds.size());
  auto offsets = store.replaceAll(events);
  ASSERT_TRUE(offsets.ok()) << offsets.error();
  std::string written = slurp(store.url());
  const std::string golden = kGoldenDir + "/events.jsonl";
  if (std::getenv("VEXA_UPDATE_GOLDEN")) spit(golden, written);
  EXPECT_EQ(written, slurp(golden));
  EXPECT_EQ(offsets->back(), written.size());
  EXPECT_EQ(written.find("\"/"), std::string::npos);
  for (const auto& l : lines(written))
    for (size_t k = l.find('/'); k != std::string::npos; k = l.find('/', k + 1)) EXPECT_EQ(l[k - 1], '\\') << l;

  // Reading back and writing again gives the same bytes (redaction is stable).
  auto back = store.readAll();
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->size(), events.size());
  TempDir again;
  JSONLStore copy(again / "events.jsonl");
  ASSERT_TRUE(copy.replaceAll(*back).ok());
  EXPECT_EQ(slurp(copy.url()), written);
}

// An independent reader must see the same JSON we wrote: python3 re-dumps each
// golden line canonically and must get our bytes back, "\/" aside.
TEST(EventLogStore, GoldenLinesAgreeWithPythonJson) {
  const std::string golden = kGoldenDir + "/events.jsonl";
  const std::string cmd =
      "python3 -c \"import json,sys\n"
      "for l in open(sys.argv[1], encoding='utf-8'):\n"
      "  sys.stdout.write(json.dumps(json.loads(l), sort_keys=True, separators=(',',':'), ensure_ascii=False) + '\\n')\" " +
      golden;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  auto ours = lines(slurp(golden));
  auto theirs = lines(out);
  ASSERT_EQ(ours.size(), theirs.size());
  ASSERT_FALSE(ours.empty());
  for (size_t i = 0; i < ours.size(); ++i) {
    std::string unescaped = ours[i];
    for (size_t k; (k = unescaped.find("\\/")) != std::string::npos;) unescaped.replace(k, 2, "/");
    EXPECT_EQ(theirs[i], unescaped) << "line " << i + 1;
  }
}

TEST(EventLogStore, MixedLegacyAndCurrentLinesReadBack) {
  auto read = JSONLStore(kGoldenDir + "/mixed.jsonl").readAll();
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 3u);
  const auto& legacy = (*read)[0];
  EXPECT_EQ(legacy.kind, EventKind::keyboardTextInput);
  EXPECT_EQ(legacy.source, EventSource::eventTap);
  EXPECT_EQ(legacy.value, "hello");  // plain lines are unredacted and kept as written
  EXPECT_EQ(legacy.target->axPath, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(legacy.x, 12.5);
  const auto& current = (*read)[1];
  EXPECT_EQ(current.kind, EventKind::mouseClick);
  EXPECT_EQ(current.source, EventSource::unknown);
  EXPECT_EQ(current.clickCount, 2);
  EXPECT_EQ(current.target->title, "OK");
  EXPECT_EQ(current.timestampMs, 1704164645678);
  EXPECT_EQ((*read)[2].kind, EventKind::sessionEnded);  // carriage return before the line feed
  EXPECT_EQ((*read)[2].timestampMs, 1704164646000);
}

TEST(EventLogStore, WholeReadFailsOnOneBadLine) {
  TempDir dir;
  const std::string ok = slurp(kGoldenDir + "/events.jsonl");
  struct Case { std::string bad; std::string error; };
  const Case cases[] = {
      {"   ", ""},
      {"{}", ""},
      {R"({"schemaVersion":null,"id":"00000000-0000-4000-8000-000000000001","timestamp":"x","kind":"mouseUp"})", ""},
      {R"({"schemaVersion":3,"id":"00000000-0000-4000-8000-000000000001"})", "unsupported event schema version 3"},
      {R"({"schemaVersion":2,"id":"00000000-0000-4000-8000-000000000001","timestamp":"soon","kind":"mouseUp"})",
       "invalid event timestamp: soon"},
      {R"({"schemaVersion":1,"id":"00000000-0000-4000-8000-000000000001","timestamp":"2024-01-02T03:04:05Z","kind":"browser.event"})",
       "browser evidence requires event schema 2"},
  };
  for (const auto& c : cases) {
    spit(dir / "events.jsonl", ok + c.bad + "\n");
    auto r = JSONLStore(dir / "events.jsonl").readAll();
    ASSERT_FALSE(r.ok()) << c.bad;
    if (!c.error.empty()) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  for (const std::string empty : {"", "\n\n\n"}) {
    spit(dir / "events.jsonl", empty);
    EXPECT_TRUE(JSONLStore(dir / "events.jsonl").readAll()->empty());
  }
  EXPECT_TRUE(JSONLStore(dir / "missing.jsonl").readAll()->empty());
}

TEST(EventLogStore, AppendTruncateReplaceOffsetsAndModes) {
  TempDir dir;
  JSONLStore store(dir / "a/b/events.jsonl");
  auto events = sampleEvents();
  auto first = store.append(events[0]);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, slurp(store.url()).size());
  EXPECT_EQ(modeOf(store.url()), 0600u);
  ::chmod(store.url().c_str(), 0644);
  auto second = store.append(events[1]);
  EXPECT_EQ(*second, slurp(store.url()).size());
  EXPECT_GT(*second, *first);
  EXPECT_EQ(modeOf(store.url()), 0600u);

  auto offsets = store.replaceAll({events[2], events[3], events[4]});
  ASSERT_EQ(offsets->size(), 3u);
  EXPECT_LT((*offsets)[0], (*offsets)[1]);
  EXPECT_EQ((*offsets)[2], slurp(store.url()).size());
  ASSERT_TRUE(store.truncate((*offsets)[1]).ok());
  auto two = store.readAll();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].id, events[3].id);

  ASSERT_TRUE(store.truncateToZero().ok());
  EXPECT_EQ(slurp(store.url()), "");
  EXPECT_TRUE(store.replaceAll({}).value().empty());

  JSONLStore missing(dir / "none/events.jsonl");
  EXPECT_FALSE(missing.truncate(0).ok());
  EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST(EventLogStore, NonFiniteNumberFailsBeforeTheFileIsTouched) {
  TempDir dir;
  JSONLStore store(dir / "events.jsonl");
  auto events = sampleEvents();
  ASSERT_TRUE(store.append(events[0]).ok());
  const std::string before = slurp(store.url());
  auto bad = events[12];
  bad.browser->scroll->y = HUGE_VAL;
  EXPECT_FALSE(store.append(bad).ok());
  EXPECT_FALSE(store.replaceAll({events[0], bad}).ok());
  EXPECT_EQ(slurp(store.url()), before);
}

namespace {

class FailingOps : public base::FileOps {
 public:
  enum class Call { None, Open, Fchmod, Write, Rename, Truncate, Read } failing = Call::None;
  int err = ENOSPC;
  int closes = 0, opens = 0;
  int open(const std::string& p, int f, mode_t m) override {
    if (failing == Call::Open) return errno = err, -1;
    int fd = FileOps::open(p, f, m);
    if (fd >= 0) ++opens;
    return fd;
  }
  int fchmod(int fd, mode_t m) override { return failing == Call::Fchmod ? (errno = err, -1) : FileOps::fchmod(fd, m); }
  ssize_t write(int fd, const void* d, size_t n) override {
    return failing == Call::Write ? (errno = err, -1) : FileOps::write(fd, d, n);
  }
  ssize_t read(int fd, void* d, size_t n) override { return failing == Call::Read ? (errno = err, -1) : FileOps::read(fd, d, n); }
  int rename(const std::string& a, const std::string& b) override {
    return failing == Call::Rename ? (errno = err, -1) : FileOps::rename(a, b);
  }
  int ftruncate(int fd, off_t l) override { return failing == Call::Truncate ? (errno = err, -1) : FileOps::ftruncate(fd, l); }
  int close(int fd) override {
    ++closes;
    return FileOps::close(fd);
  }
};

}  // namespace

TEST(EventLogStore, InjectedFailuresAreReportedAndLeaveNoOpenFiles) {
  using Call = FailingOps::Call;
  auto events = sampleEvents();
  for (Call c : {Call::Open, Call::Fchmod, Call::Write, Call::Rename, Call::Truncate, Call::Read}) {
    TempDir dir;
    FailingOps ops;
    JSONLStore store(dir / "events.jsonl", &ops);
    ASSERT_TRUE(store.append(events[0]).ok());
    ops.failing = c;
    auto appended = store.append(events[1]);
    const std::string afterAppend = slurp(store.url());
    auto replaced = store.replaceAll({events[2]});
    if (c == Call::Rename) {
      EXPECT_EQ(slurp(store.url()), afterAppend);  // a failed rewrite leaves the old file
    }
    auto cut = store.truncate(0);
    auto read = store.readAll();
    bool anyFailed = !appended.ok() || !replaced.ok() || !cut.ok() || !read.ok();
    EXPECT_TRUE(anyFailed) << int(c);
    for (int code : {appended.ok() ? 0 : appended.errorCode(), replaced.ok() ? 0 : replaced.errorCode(),
                     cut.ok() ? 0 : cut.errorCode(), read.ok() ? 0 : read.errorCode()})
      if (code) {
        EXPECT_EQ(code, ENOSPC) << int(c);
      }
    EXPECT_EQ(ops.opens, ops.closes) << int(c);
    for (const auto& e : fs::directory_iterator(dir / "")) EXPECT_NE(e.path().filename().string().rfind(".rr-write-", 0), 0u);
  }
}
