// A file-manager selection capture on a live X clipboard, by the owner and the size of what
// the clipboard held before: a GTK 3 or Qt 5 client, xclip or xsel owns N bytes of text (served
// in all the owner's text forms; for GTK also a text mostly of Chinese characters), a stand-in file manager puts a URI list on the clipboard
// when its Copy is pressed, and the capture runs against the X clipboard. Reported: the
// capture's own time (the real time) and, as "restored_ms", the time from the capture's
// start until a third client, reading every type in turn, has all of the text back.
//
// Starts its own Xvfb; needs /usr/bin/python3 with GTK 3 (python3-gi, gir1.2-gtk-3.0) and
// Qt 5 (python3-pyqt5), xclip and xsel.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/xvfb.hpp"
#include "platform/desktop/file_manager.hpp"
#include "platform/desktop/x11/x11_clipboard.hpp"
#include "vexa-file-manager-selection/macos.hpp"

namespace {

namespace pd = platform::desktop;
namespace fms = addons::file_manager_selection::macos;
using Clock = std::chrono::steady_clock;

std::string numberedLines(std::size_t n) {
  std::string out;
  char line[16];
  for (std::size_t i = 0; out.size() < n; ++i) {
    std::snprintf(line, sizeof line, "%09zu\n", i);
    out += line;
  }
  out.resize(n);
  return out;
}

// `own N` puts N bytes of text on the clipboard and answers "owned".
constexpr const char* kGtkOwnerScript = R"(
import gi, sys
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk, GLib
c = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
def line(source, cond):
    words = sys.stdin.readline().split()
    if not words: Gtk.main_quit(); return False
    n = int(words[1])
    if sys.argv[1:] == ["cjk"]:
        text = "".join("\u7b2c%09d\u884c\u3002\n" % i for i in range(n // 19 + 1)).encode()[:n]
        text = text.decode("utf-8", "ignore")
        c.set_text(text + "x" * (n - len(text.encode())), -1)
    else:
        c.set_text("".join("%09d\n" % i for i in range(n // 10 + 1))[:n], -1)
    print("owned", flush=True)
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, line)
Gtk.main()
)";

constexpr const char* kQtOwnerScript = R"(
import sys
from PyQt5.QtWidgets import QApplication
from PyQt5.QtCore import QSocketNotifier
app = QApplication(sys.argv[:1])
def line():
    words = sys.stdin.readline().split()
    if not words: app.quit(); return
    n = int(words[1])
    app.clipboard().setText("".join("%09d\n" % i for i in range(n // 10 + 1))[:n])
    print("owned", flush=True)
notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Read)
notifier.activated.connect(line)
app.exec_()
)";

enum class OwnerKind { gtk, gtkCjk, qt, xclip, xsel };

// A client that owns the clipboard: a script that takes `own N` lines, or one xclip or
// xsel process per content (they quit when they lose the clipboard).
class Owner {
 public:
  explicit Owner(OwnerKind kind) : kind_(kind) {}
  bool start() {
    if (kind_ == OwnerKind::xsel) return std::system("command -v xsel >/dev/null 2>&1") == 0;
    if (kind_ == OwnerKind::xclip) return std::system("command -v xclip >/dev/null 2>&1") == 0;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("NO_AT_BRIDGE", "1", 1);
      setenv("QT_ACCESSIBILITY", "0", 1);
      execl("/usr/bin/python3", "python3", "-c", kind_ == OwnerKind::qt ? kQtOwnerScript : kGtkOwnerScript,
            kind_ == OwnerKind::gtkCjk ? "cjk" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    return pid_ > 0;
  }
  bool own(std::size_t bytes) {
    if (kind_ == OwnerKind::xsel || kind_ == OwnerKind::xclip) return ownWithTool(bytes);
    std::fprintf(to_, "own %zu\n", bytes);
    std::fflush(to_);
    char line[64] = {};
    return std::fgets(line, sizeof line, from_) && std::string(line) == "owned\n";
  }
  ~Owner() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  // xsel and xclip read their standard input to the end, take the clipboard and stay
  // (--nodetach, -quiet).
  bool ownWithTool(std::size_t bytes) {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    int in[2];
    if (pipe(in) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      close(in[1]);
      if (kind_ == OwnerKind::xclip)
        execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-i", static_cast<char*>(nullptr));
      else
        execlp("xsel", "xsel", "--nodetach", "--clipboard", "--input", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    const std::string text = numberedLines(bytes);
    for (std::size_t at = 0; at < text.size();) {
      ssize_t n = write(in[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(in[1]);
    return pid_ > 0;
  }

  OwnerKind kind_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// One menu with an enabled Copy item; pressing it puts one file on the clipboard from a
// client of its own, as a file manager does.
class StandInFileManager final : public pd::FileManagerDesktop {
 public:
  StandInFileManager(pd::Pasteboard& board, pd::Pasteboard& fileManagerBoard)
      : board_(board), fileManagerBoard_(fileManagerBoard) {}
  std::optional<pd::FrontmostApplication> frontmostApplication() override { return pd::FrontmostApplication{1, "thunar"}; }
  std::optional<pd::FmElement> applicationElement(int32_t) override { return 1; }
  pd::FmAttribute copyAttribute(pd::FmElement e, std::string_view name) override {
    using Kind = pd::FmAttribute::Kind;
    pd::FmAttribute a;
    auto elements = [&](pd::FmElement child) {
      a.kind = Kind::elements;
      a.elements = {child};
      return a;
    };
    if (e == 1 && name == "AXMenuBar") return elements(2);
    if (e >= 2 && e <= 4 && name == "AXChildren") return elements(e + 1);
    if (e == 5 && name == "AXMenuItemCmdChar") {
      a.kind = Kind::string;
      a.text = "C";
    } else if (e == 5 && name == "AXMenuItemCmdModifiers") {
      a.kind = Kind::number;
    } else if (e == 5 && name == "AXEnabled") {
      a.kind = Kind::boolean;
      a.flag = true;
    }
    return a;
  }
  bool performAction(pd::FmElement e, std::string_view action) override {
    if (e != 5 || action != "AXPress") return false;
    fileManagerBoard_.writeObjects({pd::PasteboardItem{{{"text/uri-list", "file:///tmp/a.txt\r\n"}}}});
    return true;
  }
  pd::Pasteboard& pasteboard() override { return board_; }
  bool pathExists(const std::string&) override { return false; }

 private:
  pd::Pasteboard& board_;
  pd::Pasteboard& fileManagerBoard_;
};

// The length of the clipboard's text once it reads `expected` long, or the last
// length read when it never does within 30 s (the reader gives up on slow answers).
std::size_t utf8Length(pd::Pasteboard& reader, std::size_t expected) {
  std::size_t length = 0;
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (length != expected && Clock::now() < until) {
    length = 0;
    auto items = reader.items();
    // xsel offers UTF8_STRING only in a UTF-8 locale.
    if (items && !items->empty())
      for (const auto& [type, data] : items->front().pairs)
        if (type == "UTF8_STRING" || (type == "STRING" && length == 0)) length = data.size();
  }
  return length;
}

void captureWithClipboardOf(benchmark::State& state, OwnerKind kind) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  base::testing::Xvfb xvfb;
  if (!xvfb.start()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  Owner owner(kind);
  auto board = pd::x11::X11Clipboard::open();
  auto fileManagerBoard = pd::x11::X11Clipboard::open();
  auto reader = pd::x11::X11Clipboard::open();
  if (!board || !fileManagerBoard || !reader || !owner.start()) {
    state.SkipWithError("needs Xvfb, /usr/bin/python3 with GTK 3 and Qt 5, and xsel");
    return;
  }
  StandInFileManager desktop(*board, *fileManagerBoard);
  double restoredMs = 0;
  std::size_t restoredBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int64_t seen = board->changeCount();
    if (!owner.own(bytes)) {
      state.SkipWithError("the owner did not take the clipboard");
      break;
    }
    while (board->changeCount() == seen) usleep(1000);
    state.ResumeTiming();
    const auto start = Clock::now();
    auto result = fms::captureSelection(desktop, 1, 10, [] {});
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    // A capture that missed the Copy would be timed for less work than one that got it.
    if (result.paths != std::vector<std::string>{"/tmp/a.txt"}) {
      state.SkipWithError(("the capture did not collect the file: " + result.diag).c_str());
      break;
    }
    restoredBytes = utf8Length(*reader, bytes);
    restoredMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["restored_ms"] = benchmark::Counter(restoredMs, benchmark::Counter::kAvgIterations);
  state.counters["restored_bytes"] = static_cast<double>(restoredBytes);
  state.counters["held_bytes"] = static_cast<double>(bytes);
}
// Every owner at the same clipboard sizes.
void clipboardSizes(benchmark::internal::Benchmark* b) {
  for (long bytes : {1000L, 5'000'000L, 20'000'000L, 64'000'000L}) b->Arg(bytes);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
BENCHMARK_CAPTURE(captureWithClipboardOf, gtk, OwnerKind::gtk)->Apply(clipboardSizes);
// Text mostly past Latin-1, whose legacy forms GTK is slow to make.
BENCHMARK_CAPTURE(captureWithClipboardOf, gtk_cjk, OwnerKind::gtkCjk)->Apply(clipboardSizes);
BENCHMARK_CAPTURE(captureWithClipboardOf, qt, OwnerKind::qt)->Apply(clipboardSizes);
BENCHMARK_CAPTURE(captureWithClipboardOf, xclip, OwnerKind::xclip)->Apply(clipboardSizes);
BENCHMARK_CAPTURE(captureWithClipboardOf, xsel, OwnerKind::xsel)->Apply(clipboardSizes);

}  // namespace

BENCHMARK_MAIN();
