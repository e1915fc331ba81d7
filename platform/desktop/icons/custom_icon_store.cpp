#include "platform/desktop/icons/custom_icon_store.hpp"

#include <gio/gio.h>

#include <memory>

#include "base/file_ops.hpp"
#include "base/private_file.hpp"
#include "platform/desktop/icons/image_codec.hpp"
#include "platform/paths.hpp"

namespace platform::desktop::icons {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using FileRef = std::unique_ptr<GFile, GObjectUnref>;
using InfoRef = std::unique_ptr<GFileInfo, GObjectUnref>;
using Text = std::unique_ptr<gchar, GFree>;

}  // namespace

std::optional<std::string> customIconFolder() {
  auto data = platform::applicationSupportDirectory();
  if (!data) return std::nullopt;
  return (*data / "vexa" / "folder-icons").string();
}

bool storeCustomIcon(const RgbaImage& icon, const std::string& path) {
  auto png = encodePng(icon);
  auto folder = customIconFolder();
  if (!png || !folder) return false;
  Text digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(png->data()), png->size()));
  const std::string image = *folder + "/" + digest.get() + ".png";
  if (!base::makeDirectories(base::FileOps::system(), *folder, 0700).ok()) return false;
  if (!g_file_test(image.c_str(), G_FILE_TEST_IS_REGULAR) && !base::writePrivateFile(image, *png).ok()) return false;
  Text uri(g_filename_to_uri(image.c_str(), nullptr, nullptr));
  if (!uri) return false;
  FileRef file(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  const bool stored = g_file_set_attribute_string(file.get(), kCustomIconAttribute, uri.get(), G_FILE_QUERY_INFO_NONE,
                                                  nullptr, &error);
  if (error) g_error_free(error);
  return stored;
}

std::optional<std::string> customIconFile(const std::string& path) {
  FileRef file(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  InfoRef info(g_file_query_info(file.get(), kCustomIconAttribute, G_FILE_QUERY_INFO_NONE, nullptr, &error));
  if (error) g_error_free(error);
  if (!info) return std::nullopt;
  const char* uri = g_file_info_get_attribute_string(info.get(), kCustomIconAttribute);
  if (!uri || !*uri) return std::nullopt;
  // File managers store a URI; a plain path is read as one too.
  if (uri[0] == '/') return std::string(uri);
  Text local(g_filename_from_uri(uri, nullptr, nullptr));
  if (!local) return std::nullopt;
  return std::string(local.get());
}

}  // namespace platform::desktop::icons
