#include "vexa-darwin/shell.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "platform/desktop/icons/icon_bitmap.hpp"
#include "platform/desktop/icons/image_codec.hpp"
#include "platform/typedb/type_database.hpp"

namespace addons::darwin {

using platform::desktop::AppKitModel;
using platform::desktop::Rect;
using platform::desktop::StatusButton;
using platform::desktop::TitleRun;
using platform::desktop::View;
using platform::desktop::Window;
namespace icons = platform::desktop::icons;

int64_t animationBehaviorValue(int ordinal) {
  static constexpr int64_t kValues[] = {0, 2, 3, 4, 5};
  return ordinal >= 0 && ordinal < 5 ? kValues[ordinal] : 0;
}

int authorizationStatusOrdinal(int64_t status) {
  auto s = static_cast<uint64_t>(status);
  return s <= 3 ? static_cast<int>(s) : 4;
}

// --- status item -------------------------------------------------------------------------

namespace {

std::string trimTrailingWhiteSpace(std::string_view text) {
  std::vector<char32_t> chars = base::decodeUtf8(text);
  while (!chars.empty() && base::isWhiteSpace(chars.back())) chars.pop_back();
  std::string out;
  for (char32_t c : chars) base::appendUtf8(out, c);
  return out;
}

std::string stripLeadingReplacement(std::string title) {
  const std::string_view mark = platform::desktop::kObjectReplacement;
  std::size_t at = 0;
  while (title.compare(at, mark.size(), mark) == 0) at += mark.size();
  return title.substr(at);
}

bool styleStatusItemView(AppKitModel::State& s, uint64_t handle, std::string_view toolTip, double fontSize) {
  View* view = s.view(handle);
  if (!view) return false;
  if (view->className == texts::kStatusItemViewClass && view->toolTip && *view->toolTip == toolTip) {
    const platform::desktop::InstanceVariable* ivar = nullptr;
    for (const auto& v : view->ivars)
      if (v.name == texts::kStatusItemIvar) ivar = &v;
    if (!ivar || ivar->typeEncoding != texts::kStatusItemEncoding || !ivar->statusItem) return false;
    platform::desktop::StatusItem* item = s.statusItem(*ivar->statusItem);
    if (!item || !item->button) return false;
    StatusButton& button = *item->button;
    button.fontSize = fontSize;
    std::string bare = stripLeadingReplacement(button.title());
    button.setTitle(bare);
    if (!bare.empty()) {
      std::vector<TitleRun> runs{TitleRun{Rect{0, 0, 2, 0}, ""}};
      runs.insert(runs.end(), button.attributedTitle.begin(), button.attributedTitle.end());
      button.attributedTitle = std::move(runs);
    }
    button.accessibilityLabel = trimTrailingWhiteSpace(std::string(toolTip) + " " + bare);
    view->frame = button.frame;
    return true;
  }
  const std::vector<uint64_t> subviews = view->subviews;
  for (uint64_t sub : subviews)
    if (styleStatusItemView(s, sub, toolTip, fontSize)) return true;
  return false;
}

}  // namespace

bool styleElectronItem(AppKitModel& appKit, std::string_view toolTip, double fontSize) {
  if (!(fontSize >= 10 && fontSize <= 28)) return false;
  return appKit.with([&](AppKitModel::State& s) {
    for (uint64_t id : s.windowOrder) {
      Window* w = s.window(id);
      if (!w || !w->contentView) continue;
      if (styleStatusItemView(s, *w->contentView, toolTip, fontSize)) return true;
    }
    return false;
  });
}

// --- panels, cursor, frames ------------------------------------------------------------

bool isLiveView(AppKitModel& appKit, uint64_t handle) {
  return appKit.with([&](AppKitModel::State& s) { return s.view(handle) != nullptr; });
}

namespace {

// The panel behind a view, or the failure.
std::variant<std::string_view, Window*> panelWindowForView(AppKitModel::State& s, uint64_t handle) {
  View* view = s.view(handle);
  if (!view) return texts::kBadHandle;
  Window* w = view->window ? s.window(*view->window) : nullptr;
  if (!w) return texts::kNoWindow;
  if (!(w->styleMask & platform::desktop::kNonactivatingPanelMask)) return texts::kNoPanelStyle;
  return w;
}

template <typename F>
Failure withPanel(AppKitModel& appKit, uint64_t handle, F&& change) {
  return appKit.with([&](AppKitModel::State& s) -> Failure {
    auto panel = panelWindowForView(s, handle);
    if (auto* failure = std::get_if<std::string_view>(&panel)) return *failure;
    change(*std::get<Window*>(panel));
    return std::nullopt;
  });
}

}  // namespace

Failure setAnimationBehavior(AppKitModel& appKit, uint64_t handle, int ordinal) {
  return withPanel(appKit, handle, [&](Window& w) { w.animationBehavior = animationBehaviorValue(ordinal); });
}

Failure setHidesOnDeactivate(AppKitModel& appKit, uint64_t handle, bool hides) {
  return withPanel(appKit, handle, [&](Window& w) { w.hidesOnDeactivate = hides; });
}

Failure animateWindowFrame(AppKitModel& appKit, uint64_t handle, double x, double y, double width, double height,
                           double duration, bool onMainThread) {
  if (!onMainThread) return texts::kNotOnMainThread;
  return appKit.with([&](AppKitModel::State& s) -> Failure {
    View* view = s.view(handle);
    if (!view) return texts::kBadHandle;
    Window* w = view->window ? s.window(*view->window) : nullptr;
    if (!w) return texts::kNoWindow;
    if (s.screens.empty()) return texts::kNoScreens;
    const double screenHeight = s.screens.front().height;
    const auto now = std::chrono::steady_clock::now();
    const Rect target{x, screenHeight - y - height, width, height};
    const Rect from = w->frameAt(now);
    w->frame = target;
    w->animation = platform::desktop::FrameAnimation{from, target, duration, "linear", now};
    return std::nullopt;
  });
}

bool validCursorImage(const HoverCursorImage& i) {
  if (i.pngSize > 0x80000) return false;
  if (!std::isfinite(i.width) || !std::isfinite(i.height) || !std::isfinite(i.hotspotX) || !std::isfinite(i.hotspotY))
    return false;
  if (!(i.width > 0 && i.width <= 128) || !(i.height > 0 && i.height <= 128)) return false;
  return i.hotspotX >= 0 && i.hotspotX < i.width && i.hotspotY >= 0 && i.hotspotY < i.height;
}

std::variant<std::string_view, bool> applyToUnfocusedWindow(AppKitModel& appKit, uint64_t handle, HoverCursorKind kind,
                                                            const std::optional<HoverCursorImage>& image) {
  // Decoding happens outside the lock; the image bytes belong to the caller's Buffer.
  std::optional<platform::desktop::RgbaImage> decoded;
  if (kind == HoverCursorKind::custom && image && validCursorImage(*image))
    decoded = icons::decodeImage(image->png, image->pngSize);
  return appKit.with([&](AppKitModel::State& s) -> std::variant<std::string_view, bool> {
    View* view = s.view(handle);
    if (!view) return texts::kBadHandle;
    Window* w = view->window ? s.window(*view->window) : nullptr;
    if (!w) return false;
    if (!w->visible || w->key || w->ignoresMouseEvents) return false;
    if (s.windowNumberAt(s.mouse.location) != w->number) return false;
    platform::desktop::Cursor cursor;
    static constexpr const char* kNames[] = {"arrow", "pointingHand", "IBeam", "openHand", "closedHand", "custom"};
    cursor.name = kNames[static_cast<int>(kind)];
    if (kind == HoverCursorKind::custom) {
      if (!image || !validCursorImage(*image) || !decoded) return false;
      cursor.imageSize = {image->width, image->height};
      cursor.hotSpot = {image->hotspotX, image->hotspotY};
      cursor.imageBytes = image->pngSize;
    }
    cursor.timesSet = s.cursor ? s.cursor->timesSet + 1 : 1;
    s.cursor = cursor;
    return true;
  });
}

// --- activation, settings window, mouse ----------------------------------------------------

bool activate(Shell& shell, int32_t pid, const std::function<void(const std::function<void()>&)>& onMain) {
  if (!shell.workspace.application(pid)) return false;
  bool accepted = false;
  onMain([&] {
    shell.appKit.with([&](AppKitModel::State& s) {
      if (s.yieldsActivation) s.yieldedTo.push_back(pid);
    });
    accepted = shell.workspace.activateApplication(pid);
    if (accepted && pid != static_cast<int32_t>(::getpid())) {
      // Another application came to the front: this one resigns, and its panels that
      // hide on deactivation go away.
      shell.appKit.with([&](AppKitModel::State& s) {
        s.active = false;
        for (auto& [_, w] : s.windows)
          if (w.hidesOnDeactivate) w.visible = false;
      });
    }
  });
  return accepted;
}

bool isActive(AppKitModel& appKit) {
  return appKit.with([](AppKitModel::State& s) { return s.active; });
}

std::optional<int32_t> frontmostPid(platform::desktop::Workspace& workspace) {
  auto app = workspace.frontmostApplication();
  if (!app) return std::nullopt;
  return app->pid;
}

SettingsWindowSnapshot settingsWindowSnapshot(platform::desktop::Workspace& workspace,
                                              platform::desktop::WindowServer& windowServer) {
  std::optional<platform::desktop::RunningApplication> chosen;
  for (const auto& app : workspace.runningApplications()) {
    if (!app.bundleIdentifier || std::find(std::begin(texts::kSettingsBundles), std::end(texts::kSettingsBundles),
                                           *app.bundleIdentifier) == std::end(texts::kSettingsBundles))
      continue;
    if (!chosen || chosen->prohibited || !app.prohibited) chosen = app;
  }
  SettingsWindowSnapshot out;
  if (!chosen) return out;
  const int32_t pid = chosen->pid;
  auto front = workspace.frontmostApplication();
  out.state = front && front->pid == pid ? SettingsWindowState::active : SettingsWindowState::inactive;
  auto list = windowServer.onScreenWindows();
  if (!list) return out;
  double bestArea = -1;
  for (const auto& e : *list) {
    if (!e.ownerPID || *e.ownerPID != pid) continue;
    if (!e.layer) continue;
    const double alpha = e.alpha.value_or(1.0);
    if (!e.bounds) continue;
    const Rect& b = *e.bounds;
    if (*e.layer != 0 || !(alpha > 0) || !(b.width > 320) || !(b.height > 240)) continue;
    const double area = b.width * b.height;
    if (area >= bestArea) {
      bestArea = area;
      out.frame = b;
    }
  }
  return out;
}

bool isLeftButtonDown(Shell& shell) {
  auto scripted = shell.appKit.with([](AppKitModel::State& s) -> std::optional<uint64_t> {
    if (s.mouseScripted) return s.mouse.buttons;
    return std::nullopt;
  });
  uint64_t buttons = scripted ? *scripted : (shell.liveMouseButtons ? shell.liveMouseButtons() : 0);
  return (buttons & 1) != 0;
}

// --- icons ---------------------------------------------------------------------------------

bool setIconForFile(platform::desktop::IconService& service, const std::string& path, const uint8_t* data,
                    std::size_t size) {
  const std::vector<uint8_t> copy(data, data + size);
  auto image = icons::decodeImage(copy.data(), copy.size());
  if (!image) return false;
  const double w = image->width, h = image->height;
  if (!(w > 0) || !(h > 0)) return false;
  constexpr double n = 1024;
  auto bitmap = icons::IconBitmap::make(static_cast<int>(n));
  if (!bitmap) return false;
  const double dw = w > h ? n : w * n / h;
  const double dh = w > h ? h * n / w : n;
  bitmap->draw(*image, Rect{(n - dw) * 0.5, (n - dh) * 0.5, dw, dh}, icons::Interpolation::high);
  return service.setIcon(bitmap->image(), path);
}

std::optional<std::string> appIconDataUrl(platform::desktop::IconService& service, const std::string& path) {
  platform::desktop::RgbaImage icon = service.iconForFile(path);
  auto bitmap = icons::IconBitmap::make(64);
  if (!bitmap) return std::nullopt;
  bitmap->draw(icon, Rect{0, 0, 64, 64});
  auto png = icons::encodePng(bitmap->image());
  if (!png) return std::nullopt;
  return std::string(texts::kDataUrlPrefix) + base64(*png);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// --- file types ------------------------------------------------------------------------------

std::variant<ConformsError, bool> conformsTo(std::string_view path, std::string_view typeIdentifier) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
    return ConformsError{std::string(texts::kConformsPath), "InvalidArg"};
  const std::string p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0)
    return ConformsError{std::string(texts::kConformsAccess) + std::generic_category().message(errno),
                         "GenericFailure"};
  const auto& db = platform::TypeDatabase::system();
  auto type = db.identifierForFile(p);
  if (!type)
    return ConformsError{std::string(texts::kConformsQuery) + std::generic_category().message(ENOENT),
                         "GenericFailure"};
  if (!db.knows(typeIdentifier)) return false;
  return db.conformsTo(*type, typeIdentifier);
}

}  // namespace addons::darwin
