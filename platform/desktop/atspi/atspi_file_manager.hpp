#pragma once
// A file manager on the accessibility bus, in the shape a selection capture reads: the
// application by process id, its focused window, the folder the window shows, its menu
// bar, the menus' items with their keyboard shortcuts, and pressing an item.
//
// GTK file managers differ from the capture's model in three ways, bridged here:
// - a menu-bar entry holds its items directly; it is given one child, the menu, which
//   holds them. Many file managers fill a menu only as it opens, so listing a menu opens
//   it for a moment (the menu bar's selection) and closes it again. Opened that way, GTK's
//   menu bar stays active, holding the keyboard and the pointer, until its own Escape
//   key or a press of one of its items deactivates it: clearing the selection only hides
//   the menu. So the menu is closed with Escape, sent to the file manager's window alone.
// - shortcuts are accelerator texts ("<Primary>c"): the key is the command character in
//   upper case, Control stands for the command key, and Shift, Alt and Super are the
//   modifiers 1, 2 and 4; a shortcut without Control has the modifier 8.
// - the window has no document: the folder is the absolute path in its location entry,
//   given as a file URL.
// The frontmost application, the pasteboard and the file system are the caller's.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/ax_types.hpp"
#include "platform/desktop/file_manager.hpp"

namespace platform::desktop {

class AtspiFileManager final : public FileManagerDesktop {
 public:
  using Frontmost = std::function<std::optional<FrontmostApplication>()>;
  // The window holding an open menu's menu bar, as the bus shows it.
  struct MenuWindow {
    int32_t pid = 0;
    std::optional<Rect> frame;
    std::string title;
  };
  // Sends that window the Escape key, to it alone; false when it could not.
  using DismissMenu = std::function<bool(const MenuWindow&)>;
  // Null when there is no accessibility bus.
  static std::unique_ptr<AtspiFileManager> connect(Frontmost frontmost, Pasteboard& pasteboard,
                                                   DismissMenu dismiss = {});
  ~AtspiFileManager() override;

  std::optional<FrontmostApplication> frontmostApplication() override;
  // Also forgets the elements handed out before: handles last one capture.
  std::optional<FmElement> applicationElement(int32_t pid) override;
  FmAttribute copyAttribute(FmElement element, std::string_view name) override;
  bool performAction(FmElement element, std::string_view action) override;
  Pasteboard& pasteboard() override { return pasteboard_; }
  bool pathExists(const std::string& path) override;

  // The command character and modifiers of an accelerator text; no character when the
  // key is not a single character.
  struct Shortcut {
    std::optional<std::string> character;
    int64_t modifiers = 8;
  };
  static std::optional<Shortcut> parseAccelerator(const std::string& accelerator);

  struct Node;

 private:
  AtspiFileManager(Frontmost frontmost, Pasteboard& pasteboard, DismissMenu dismiss);
  FmElement add(Node node);
  std::vector<FmElement> listChildren(FmElement element);

  Frontmost frontmost_;
  DismissMenu dismiss_;
  Pasteboard& pasteboard_;
  std::vector<Node> nodes_;
};

}  // namespace platform::desktop
