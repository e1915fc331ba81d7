#pragma once
// The fonts of one screenshot run (`FontContext`) and the drawing context handed to
// every element, chart and text renderer (`RenderContext`).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/fontdb/font_database.hpp"
#include "pptd_core/document/package_dir.hpp"
#include "pptd_core/document/yaml_value.hpp"
#include "pptd_core/render/element_geometry.hpp"
#include "pptd_core/render/image_fit.hpp"
#include "pptd_core/render/image_recolor.hpp"
#include "pptd_core/render/pixmap.hpp"

namespace pptd::render {

class FontSystem;

struct FontContext {
  platform::fontdb::Database database;
  // Lower-cased registry name (value, embed, family, alias) or requested name of a
  // registered font → family.
  std::map<std::string, std::string, std::less<>> registry_aliases;
  // Lower-cased family name → the name as the font gives it, for every face.
  std::map<std::string, std::string, std::less<>> loaded_families;
  // The user's preferred language tag, "en-US" when the system gives none.
  std::string locale = "en-US";

  bool is_loaded(std::string_view family) const;
};

// The generic class a lower-cased family name belongs to, when its name tells:
// monospace ("Courier New", "Consolas", ...) or serif ("Times New Roman", "宋体", ...).
std::optional<platform::fontdb::Generic> generic_class_of(std::string_view lower_family);

// The locale of a run's fonts: the first preferred language, else "en-US" with the
// warning "failed to get system locale, falling back to en-US".
std::string font_locale(const std::function<const char*(const char*)>& getenv);

// The installed fonts, then the font folder's (its sans-serif generic becomes
// "MiSans"); never fails, warns about files it cannot load.
FontContext build_font_context(const std::optional<std::string>& font_dir_option);
// The same from a database that already holds the installed fonts (loaded by the
// caller, possibly on another thread while it did other work).
FontContext build_font_context(const std::optional<std::string>& font_dir_option,
                               platform::fontdb::Database system_fonts);

// Loads the file; the families of the faces it adds become loaded and the requested
// name an alias of the first. "failed to load font {}: {}" /
// "font {} contains no usable face (family={})".
base::Result<void> register_font_file(FontContext& fonts, std::string_view requested,
                                      const std::filesystem::path& path);
// register_font_file with a failure logged as a "falling back" warning.
void register_custom_font(FontContext& fonts, std::string_view family, const std::filesystem::path& path);

// The family text is drawn with for a requested family name.
std::string resolve_font_family(const FontContext& fonts, std::string_view requested);

using ImageRef = std::shared_ptr<const Pixmap>;
using Bytes = std::vector<std::uint8_t>;
using FetchHook = std::function<std::optional<Bytes>(const std::string& url)>;
using SourceResolver = std::function<base::Result<Bytes>(const std::string& source)>;

// The decoded images of a run, shared by its drawing threads (defined with the loader).
class SharedImages;
// The rasterised glyphs of a run, shared likewise (defined with the font system).
class SharedGlyphs;

// One thread's: the caches below fill as pages are drawn, and the font systems are
// not thread-safe. Threads drawing pages of the same run each take a thread_copy.
struct RenderContext {
  FontContext fonts;
  std::filesystem::path package_dir;
  // Local sources are read through this, confined to the package folder; absent when
  // the folder could not be opened (every local read then fails).
  std::shared_ptr<const PackageDir> package;
  // This thread's images (null: the load failed); only used without `images`.
  std::map<std::string, ImageRef, std::less<>> image_cache;
  // The run's decoded images, shared by every thread_copy: each source is decoded
  // once, and decoded pixels are bounded.
  std::shared_ptr<SharedImages> images;
  std::map<std::string, std::string, std::less<>> family_names;  // requested → resolved family
  // What a text run's attributes read of the fonts for a requested family: the same for
  // every run while no font is added (`run_family_fonts` faces and loaded families).
  struct RunFamilyFacts {
    bool substitution_bold = false;
    std::uint16_t default_weight = 400;
    bool has_bold = false;
    bool has_italic = false;
  };
  std::map<std::string, RunFamilyFacts, std::less<>> run_family_facts;
  std::pair<std::size_t, std::size_t> run_family_fonts{0, 0};
  std::shared_ptr<const platform::fontdb::Database> font_snapshot;
  FetchHook fetch;
  const YamlValue* theme = nullptr;
  SourceResolver resolver;
  float scale = 2;
  float document_offset = 0;
  // The text engine's faces and glyph cache, made on first use.
  std::shared_ptr<FontSystem> text_fonts;
  // The run's rasterised glyphs, shared by every thread_copy's text font system.
  std::shared_ptr<SharedGlyphs> glyphs;
  // The same for chart text: faces opened and glyphs cached once per run, not once
  // per chart.
  std::shared_ptr<FontSystem> chart_fonts;
};

// A context for another thread drawing pages of the same run: the same settings, a
// copy of the fonts (sharing their bytes), the run's shared images, and text caches of
// its own.
RenderContext thread_copy(const RenderContext& context);

// resolve_font_family, remembered in the context's family name table for the run.
const std::string& resolve_font_family_cached(RenderContext& context, std::string_view requested);

RenderContext make_render_context(const YamlValue* theme, const std::filesystem::path& package_dir,
                                  FontContext fonts, float scale);

// The fetch hook of a run: http_get_bytes without a User-Agent; a failure is logged
// as "网络图片下载失败 {}" and gives none.
std::optional<Bytes> fetch_remote_image(const std::string& url);

// `fetch` behind a lock shared by every copy of the hook: each address is fetched
// once however many drawing threads ask for it.
FetchHook fetch_once_per_url(FetchHook fetch);

// The decoded image of a source, loaded once per run; failures are cached too.
ImageRef load_image_cached(RenderContext& context, const std::string& source);
// The same picture recoloured by `recolor` (see image_recolor.hpp), made once per run.
ImageRef load_image_cached(RenderContext& context, const std::string& source, const std::vector<RecolorStep>& recolor);

// How a picture is laid into a pixmap of its own (see resample_image).
struct ImageResample {
  std::string fit;
  std::optional<ImageCrop> crop;
  std::uint32_t width = 0, height = 0;
  float opacity = 1;
  // Set: the picture repeated over the pixmap at its own size (see tile_image), at
  // `px_per_pt` pixels a point, instead of fitted.
  std::optional<ImageTile> tile;
  float px_per_pt = 1;
  std::vector<RecolorStep> recolor;
};
// The picture of a source resampled by `how`, made once per run and shared by every
// page and drawing thread asking for the same: a background repeated on every page is
// decoded and resized once. None when the source does not load or the result cannot
// be made (cached too).
ImageRef resampled_image_cached(RenderContext& context, const std::string& source, const ImageResample& how);
// What `make` gives for `key` (a key no source text can be: it holds a NUL byte),
// shared like a resampled picture once `key` is asked for again: a picture drawn once
// is not kept. None the first time (and when it cannot be made): the caller makes its own.
ImageRef repeated_image_cached(RenderContext& context, const std::string& key,
                               const std::function<std::optional<Pixmap>()>& make);

// The run's shared images. Images kept for reuse are bounded: when the decoded pixels
// alive (held by drawing or kept) pass `budget_bytes`, a new load first lets go of
// those no drawing holds, least recently used first. What drawing holds at once is
// bounded by the image drawing slots below.
std::shared_ptr<SharedImages> make_shared_images(std::size_t budget_bytes);
inline constexpr std::size_t kSharedImageBudget = std::size_t(32) << 20;
// Decoded bytes alive now (for tests and the memory benchmark).
std::size_t shared_image_bytes(const SharedImages& images);

// Held while a picture is loaded and drawn (image elements, page backgrounds): a
// picture of the run's size costs its pixels plus full-page layers, so only a few
// drawing threads do that at once. Never held twice by one thread.
class ImageDrawingSlot {
 public:
  explicit ImageDrawingSlot(const RenderContext& context);
  ~ImageDrawingSlot();
  ImageDrawingSlot(const ImageDrawingSlot&) = delete;
  ImageDrawingSlot& operator=(const ImageDrawingSlot&) = delete;

 private:
  std::shared_ptr<SharedImages> images_;
};
inline constexpr std::ptrdiff_t kImageDrawingSlots = 2;

}  // namespace pptd::render
