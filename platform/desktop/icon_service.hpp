#pragma once
// The workspace's file icons: the icon the file manager shows for a path (an application's
// own icon for an application, a custom icon when one was set, else the icon of the item's
// type) and custom icons set on files and folders.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

// Straight (not premultiplied) RGBA, rows top to bottom.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

class IconService {
 public:
  virtual ~IconService() = default;
  // Always an icon: a generic one when nothing better is known (also for a missing path).
  virtual RgbaImage iconForFile(const std::string& path) = 0;
  // Sets a custom icon where file managers read it; false when nothing exists at the path,
  // the icon is empty, or the desktop cannot store it.
  virtual bool setIcon(const RgbaImage& icon, const std::string& path) = 0;
};

}  // namespace platform::desktop
