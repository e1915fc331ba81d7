#include "vexa-file-manager-selection/macos.hpp"

#include <memory>
#include <mutex>
#include <thread>

#include "base/url.hpp"

namespace addons::file_manager_selection::macos {
namespace {

using platform::desktop::FileManagerDesktop;
using platform::desktop::FmAttribute;
using platform::desktop::FmElement;
using platform::desktop::PasteboardItem;
using Clock = std::chrono::steady_clock;
using Kind = FmAttribute::Kind;

// Every capture acts on the one general pasteboard: two at once would each restore the
// other's Copy as the "earlier" contents and lose what the user had there.
std::mutex& captureMutex() {
  static std::mutex m;
  return m;
}

std::vector<FmElement> children(FileManagerDesktop& d, FmElement e) {
  FmAttribute a = d.copyAttribute(e, "AXChildren");
  if (a.kind != Kind::elements) return {};
  return a.elements;
}

bool isCopyItem(FileManagerDesktop& d, FmElement item) {
  FmAttribute ch = d.copyAttribute(item, "AXMenuItemCmdChar");
  if (ch.kind != Kind::string || ch.text != "C") return false;
  FmAttribute mods = d.copyAttribute(item, "AXMenuItemCmdModifiers");
  return mods.kind == Kind::number && mods.number == 0;
}

std::optional<FmElement> searchMenu(FileManagerDesktop& d, FmElement barItem) {
  auto menus = children(d, barItem);
  if (menus.empty()) return std::nullopt;
  for (FmElement item : children(d, menus.front()))
    if (isCopyItem(d, item)) return item;
  return std::nullopt;
}

std::optional<FmElement> findCopyItem(FileManagerDesktop& d, FmElement app) {
  FmAttribute bar = d.copyAttribute(app, "AXMenuBar");
  if (bar.kind != Kind::elements || bar.elements.empty()) return std::nullopt;
  auto top = children(d, bar.elements.front());
  // The Edit menu is the fourth; look there first.
  if (top.size() >= 4)
    if (auto hit = searchMenu(d, top[3])) return hit;
  for (FmElement e : top)
    if (auto hit = searchMenu(d, e)) return hit;
  return std::nullopt;
}

// The file URL texts of one item, each read as an item of its own: its file URL, else the
// lines of its URI list. An item without either still counts once.
std::vector<std::string> fileUrlsOf(const PasteboardItem& item) {
  for (const auto& [type, data] : item.pairs)
    if (type == kFileUrlType) return {data};
  for (const auto& [type, data] : item.pairs) {
    if (type != kUriListType) continue;
    std::vector<std::string> urls;
    std::size_t start = 0;
    while (start < data.size()) {
      std::size_t end = data.find('\n', start);
      if (end == std::string::npos) end = data.size();
      std::string line = data.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() != '#') urls.push_back(std::move(line));
      start = end + 1;
    }
    if (!urls.empty()) return urls;
  }
  return {std::string()};
}

}  // namespace

std::optional<std::string> fileUrlPath(std::string_view text) {
  auto url = base::parseUrl(text);
  if (!url || !url->scheme) return std::nullopt;
  std::string scheme = *url->scheme;
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file" || url->path.empty()) return std::nullopt;
  std::string path = base::percentDecode(url->path);
  if (path.empty() || path.front() != '/') return std::nullopt;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<Foreground> foregroundFileManager(FileManagerDesktop& desktop) {
  auto app = desktop.frontmostApplication();
  if (!app || !app->bundleIdentifier) return std::nullopt;
  for (auto id : kFileManagerBundles)
    if (*app->bundleIdentifier == id) return Foreground{app->pid, 3000, true};
  return std::nullopt;
}

CapturedSelection captureSelection(FileManagerDesktop& d, int32_t pid, uint32_t maxItems,
                                   const std::function<void()>& pressDone, const Timing& timing) {
  std::lock_guard serial(captureMutex());
  CapturedSelection out;
  auto app = d.applicationElement(pid);
  if (!app) {
    out.diag = "skip";
    pressDone();
    return out;
  }
  std::vector<std::string> parts;
  FmAttribute win = d.copyAttribute(*app, "AXFocusedWindow");
  if (win.kind != Kind::elements || win.elements.empty()) {
    parts.emplace_back("win=0");
  } else {
    parts.emplace_back("win=1");
    FmAttribute doc = d.copyAttribute(win.elements.front(), "AXDocument");
    std::optional<std::string> docText;
    if (doc.kind == Kind::failure || doc.kind == Kind::none) {
      parts.emplace_back("doctype=null");
    } else if (doc.kind == Kind::string) {
      parts.emplace_back("doctype=string");
      docText = doc.text;
    } else {
      parts.emplace_back("doctype=url");
      if (doc.kind == Kind::url && doc.hasAbsolute) docText = doc.text;
    }
    if (docText) {
      auto path = fileUrlPath(*docText);
      if (path && d.pathExists(*path)) out.folder = *path;
      parts.push_back("folder=" + (out.folder ? *out.folder : std::string("-")));
    }
  }

  bool pressed = false;
  std::unique_ptr<platform::desktop::PasteboardSnapshot> snapshot;
  int64_t recorded = 0;
  if (auto copy = findCopyItem(d, *app)) {
    FmAttribute enabled = d.copyAttribute(*copy, "AXEnabled");
    if (enabled.kind == Kind::boolean && enabled.flag) {
      auto& board = d.pasteboard();
      std::unique_ptr<platform::desktop::PasteboardSnapshot> before = board.snapshot(Clock::now() + timing.snapshotWait);
      // Counted after the snapshot, which starts over when the pasteboard changes meanwhile.
      int64_t initial = board.changeCount();
      if (auto reason = before->incomplete()) {
        // Pressed over, what the snapshot lacks would be gone for good.
        parts.push_back("pasteboard=" + *reason);
      } else if (d.performAction(*copy, "AXPress")) {
        pressed = true;
        if (auto remade = before->remade(); !remade.empty()) {
          std::string list;
          for (const auto& type : remade) list += (list.empty() ? "" : ",") + type;
          parts.push_back("remade=" + list);
        }
        pressDone();
        auto deadline = Clock::now() + timing.changeWait;
        while (board.changeCount() == initial && Clock::now() < deadline) std::this_thread::sleep_for(timing.poll);
        if (board.changeCount() != initial) {
          recorded = board.changeCount();
          auto readDeadline = Clock::now() + timing.readWait;
          if (auto items = board.items()) {
            uint32_t taken = 0;
            for (const auto& item : *items) {
              for (const auto& url : fileUrlsOf(item)) {
                if (taken >= maxItems || Clock::now() >= readDeadline) break;
                ++taken;
                if (auto path = fileUrlPath(url)) out.paths.push_back(*path);
              }
            }
          }
          snapshot = std::move(before);
        }
      }
    }
  }

  out.diag = pressed ? "pressed" : "skip";
  for (const auto& p : parts) out.diag += " " + p;
  if (!pressed) pressDone();

  if (snapshot) {
    auto& board = d.pasteboard();
    if (board.changeCount() == recorded) {
      board.clearContents();
      if (!snapshot->empty()) board.restore(*snapshot, {{std::string(kTransientType), std::string()}});
    }
  }
  return out;
}

}  // namespace addons::file_manager_selection::macos
