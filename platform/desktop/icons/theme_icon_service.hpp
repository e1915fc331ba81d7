#pragma once
// File icons from the freedesktop icon themes: an application's icon named by its desktop
// entry ("Icon="), "folder" for folders, the icon of the item's MIME type (then its
// media's generic icon) for files, a drawn page when no theme has one. A custom icon set
// on the item (through the service or by a file manager) wins over the theme; it is kept
// in the file metadata the desktop's file managers read (custom_icon_store.hpp).

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/icon_service.hpp"

namespace platform::desktop::icons {

class ThemeIconService final : public IconService {
 public:
  // Theme folders searched in order (each holding "<size>x<size>/<context>/<name>.png").
  explicit ThemeIconService(std::vector<std::filesystem::path> themes);
  // Adwaita then hicolor under $XDG_DATA_HOME and $XDG_DATA_DIRS.
  static std::vector<std::filesystem::path> systemThemes();

  RgbaImage iconForFile(const std::string& path) override;
  bool setIcon(const RgbaImage& icon, const std::string& path) override;

  // The icon names tried for a path, best first.
  std::vector<std::string> iconNames(const std::string& path) const;
  // The theme file for a name: the smallest size of at least 64 pixels, else the largest.
  std::optional<std::filesystem::path> themeFile(const std::string& name);

 private:
  void index();
  std::vector<std::filesystem::path> themes_;
  std::mutex m_;
  bool indexed_ = false;
  std::map<std::string, std::filesystem::path> byName_;
};

// A plain page, for items no theme has an icon for.
RgbaImage genericDocumentIcon();

}  // namespace platform::desktop::icons
