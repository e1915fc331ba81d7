#include "pptd_core/convert/converter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <unordered_set>

#include "base/file_ops.hpp"
#include "base/ordered_queue.hpp"
#include "base/unicode_text.hpp"
#include "base/utf.hpp"
#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/output_guard.hpp"
#include "pptd_core/convert/package_staging.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/slide_batch.hpp"
#include "pptd_core/convert/yaml_emit.hpp"
#include "pptd_core/document/file_text.hpp"
#include "pptd_core/document/xml_reader.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {
namespace {

std::string_view after_first_colon(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Writes a whole file, replacing what was there.
base::Result<void> write_file(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::fail(io_error_at(path, std::strerror(errno)));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return base::fail(io_error_at(path, std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return base::fail(io_error_at(path, std::strerror(errno)));
  return {};
}

base::Result<void> make_folder(const std::string& path, const std::string& reported) {
  auto r = make_folders(path);
  if (!r.ok()) return base::fail(io_error_at(reported, std::strerror(r.errorCode() ? r.errorCode() : EIO)));
  return {};
}

std::vector<std::string> slide_targets(std::string_view presentation, const RelationshipMap& rels) {
  std::vector<std::string> out;
  XmlPullReader reader(presentation);
  while (true) {
    XmlEvent ev = reader.next();
    if (ev == XmlEvent::Eof || ev == XmlEvent::Error) break;
    if ((ev != XmlEvent::Start && ev != XmlEvent::Empty) || after_first_colon(reader.name()) != "sldId") continue;
    for (const XmlRawAttribute& a : reader.attributes()) {
      if (!a.accepted || after_first_colon(a.name) != "id") continue;
      auto value = unescape_xml(a.raw_value);
      if (!value) continue;
      auto it = rels.find(*value);
      if (it != rels.end()) out.push_back(it->second);
    }
  }
  return out;
}

std::pair<double, double> slide_size(std::string_view presentation) {
  XmlPullReader reader(presentation);
  while (true) {
    XmlEvent ev = reader.next();
    if (ev == XmlEvent::Eof || ev == XmlEvent::Error) break;
    if ((ev != XmlEvent::Start && ev != XmlEvent::Empty) || after_first_colon(reader.name()) != "sldSz") continue;
    std::optional<double> cx, cy;
    for (const XmlRawAttribute& a : reader.attributes()) {
      if (!a.accepted) continue;
      std::string_view local = after_first_colon(a.name);
      if (local == "cx") cx = parse_decimal(a.raw_value);
      if (local == "cy") cy = parse_decimal(a.raw_value);
    }
    if (cx && cy) return {*cx / 12700.0, *cy / 12700.0};
    break;
  }
  return {960, 540};
}

// Fills the theme in place: its shape default points into its tree.
// `written`: the manifest's colours, for a theme that is not the manifest's.
base::Result<void> read_theme(const ZipArchive& archive, std::string_view path, ThemeParts& theme,
                              const ThemeColors* written = nullptr) {
  theme.path = std::string(path);
  theme.colors.written = written;
  auto text = read_zip_part(archive, path);
  if (!text.ok()) return base::fail(text.error());
  if (!*text) return {};
  theme.colors = read_color_scheme(**text);
  theme.colors.written = written;
  theme.root = parse_xml_part(**text);
  const XmlNode* root = theme.root ? &*theme.root : nullptr;
  theme.fonts = read_font_scheme(root);
  theme.formats = read_format_scheme(root, theme.colors);
  if (root) theme.sp_def = find_shape_defaults(*root);
  theme.text = std::move(*text);
  auto rels = read_zip_part(archive, rels_part_path(path));
  if (!rels.ok()) return base::fail(rels.error());
  theme.rels = read_relationships(*rels);
  return {};
}

// The theme part the first slide master names, when it names one.
std::optional<std::string> first_master_theme(const ZipArchive& archive, const XmlNode* presentation,
                                              const RelationshipMap& rels) {
  const XmlNode* list = presentation ? find_child(*presentation, "sldMasterIdLst") : nullptr;
  for (const XmlNode* id : list ? find_children(*list, "sldMasterId") : std::vector<const XmlNode*>{}) {
    for (const auto& [name, value] : id->attributes) {
      if (local_name(name) != "id") continue;
      auto target = rels.find(std::string(value));
      if (target == rels.end()) continue;
      const std::string master = slide_part_path(target->second);
      auto master_rels = read_zip_part(archive, rels_part_path(master));
      if (!master_rels.ok() || !*master_rels) return std::nullopt;
      auto theme = find_relationship_target(**master_rels, "/theme");
      if (!theme) return std::nullopt;
      return resolve_relationship_target(master, *theme);
    }
  }
  return std::nullopt;
}

// A page file's text, or the tree reading it back gives, with what mending it for
// `check` logged.
struct EmittedPage {
  std::vector<HeldRecord> log;
  std::string text;
  std::optional<YamlValue> tree;
  std::exception_ptr thrown;
  std::optional<std::string> error;  // a page set aside that did not convert again
};

// The record is used up: its elements move into the page.
EmittedPage emit_page(PageRecord& record, const std::string& path, const GuardContext& guard,
                      const ThemeColors& colors, bool as_tree) {
  EmittedPage out;
  LogHold hold(out.log);
  try {
    YamlValue page = page_document(std::move(record));
    guard_page_for_check(page, path, guard);
    if (as_tree) out.tree = read_back_pptd_document(page, colors);
    if (!out.tree) out.text = render_pptd_document(std::move(page), colors);
  } catch (...) {
    out.thrown = std::current_exception();
  }
  return out;
}

YamlValue style_mapping(const StyleMap& styles) {
  YamlValue m = YamlValue::mapping();
  for (const auto& [name, value] : styles) m.set(name, value);
  return m;
}

}  // namespace

base::Result<const ThemeParts*> theme_of_master(ConversionState& state, SlideLog& log,
                                                const std::optional<std::string>& master_rels,
                                                const std::optional<std::string>& master_path) {
  if (!master_rels || !master_path) return &state.theme;
  auto target = find_relationship_target(*master_rels, "/theme");
  if (!target) return &state.theme;
  const std::string path = resolve_relationship_target(*master_path, *target);
  if (path == state.theme.path) return &state.theme;
  const OtherTheme& other = state.other_themes.get(path, log, [&] {
    OtherTheme read{std::make_unique<ThemeParts>(), std::nullopt};
    if (auto r = read_theme(*state.archive, path, *read.parts, &state.theme.colors); !r.ok()) read.error = r.error();
    return read;
  });
  if (other.error) return base::fail(*other.error);
  return other.parts.get();
}

std::optional<std::string> read_core_title(std::string_view core_text) {
  XmlPullReader reader(core_text);
  bool armed = false;
  std::string title;
  while (true) {
    XmlEvent ev = reader.next();
    // A fault before the title is reached gives none; one right after its
    // text ends the text, as the next tag would.
    if (ev == XmlEvent::Error || ev == XmlEvent::Eof) {
      if (!armed || ev == XmlEvent::Eof) return std::nullopt;
      break;
    }
    if (!armed) {
      if (ev == XmlEvent::Start && after_first_colon(reader.name()) == "title") armed = true;
      continue;
    }
    // The title runs to the next tag: text, CDATA and references together.
    if (ev == XmlEvent::Text || ev == XmlEvent::CData) {
      if (!base::isValidUtf8(reader.content())) return std::nullopt;
      title += reader.content();
    } else if (ev == XmlEvent::Reference) {
      if (auto r = resolve_xml_reference(reader.name())) title += *r;
    } else if (ev == XmlEvent::Start || ev == XmlEvent::End || ev == XmlEvent::Empty) {
      break;
    }
  }
  std::string trimmed = base::trimWhiteSpace(title);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::uint64_t read_first_slide_number(std::string_view presentation) {
  auto root = parse_xml_part(presentation);
  if (!root) return 1;
  auto value = node_attr(*root, "firstSlideNum");
  if (!value) return 1;
  std::string_view t = *value;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 1;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 1;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 1;
    v = v * 10 + d;
  }
  return v;
}

std::string page_file_path(std::uint64_t n) { return "pages/page-" + std::to_string(n) + ".page"; }

std::optional<YamlValue> attach_theme_styles(const ThemeColors& colors, const StyleMap& text_styles,
                                             const StyleMap& table_styles) {
  if (colors.empty() && text_styles.empty() && table_styles.empty()) return std::nullopt;
  YamlValue theme = YamlValue::mapping();
  if (!colors.empty()) {
    YamlValue c = YamlValue::mapping();
    const auto& standard = standard_color_names();
    for (std::string_view name : standard) {
      auto it = colors.find(std::string(name));
      if (it != colors.end()) c.set(name, YamlValue::string(it->second));
    }
    for (const auto& [name, value] : colors) {
      if (std::find(standard.begin(), standard.end(), name) == standard.end()) c.set(name, YamlValue::string(value));
    }
    theme.set("colors", std::move(c));
  }
  if (!text_styles.empty()) theme.set("textStyles", style_mapping(text_styles));
  if (!table_styles.empty()) theme.set("tableStyles", style_mapping(table_styles));
  return theme;
}

YamlValue manifest_document(const ManifestRecord& manifest) {
  YamlValue doc = YamlValue::mapping();
  doc.set("version", YamlValue::string(manifest.version));
  if (manifest.title) doc.set("title", YamlValue::string(*manifest.title));
  if (manifest.theme) doc.set("theme", *manifest.theme);
  doc.set("size", YamlValue::sequence({YamlValue::number(YamlNumber::from_float(manifest.width)),
                                       YamlValue::number(YamlNumber::from_float(manifest.height))}));
  YamlValue pages = YamlValue::sequence();
  for (const std::string& p : manifest.pages) pages.items().push_back(YamlValue::string(p));
  doc.set("pages", std::move(pages));
  return doc;
}

YamlValue page_document(const PageRecord& page) { return page_document(PageRecord(page)); }

YamlValue page_document(PageRecord&& page) {
  YamlValue doc = YamlValue::mapping();
  doc.set("pageType", YamlValue::string(std::move(page.page_type)));
  if (page.background) doc.set("background", std::move(*page.background));
  if (page.notes) doc.set("notes", YamlValue::string(std::move(*page.notes)));
  doc.set("elements", YamlValue::sequence(std::move(page.elements)));
  return doc;
}

base::Result<void> convert_pptx_to_pptd(const std::string& input_path, const std::string& output_dir,
                                        ConversionStats* stats, std::size_t threads, PackageTrees* trees,
                                        const ConversionLimits& limits) {
  const std::uint64_t max_package_bytes = limits.package_bytes;
  // 1. The input, whole, as an archive.
  auto bytes = read_file_bytes(input_path);
  if (!bytes.ok()) return base::fail(failed_to_read(input_path, bytes.error()));
  auto archive = ZipArchive::open(std::move(*bytes));
  if (!archive.ok()) return base::fail(invalid_archive(archive.error()));

  // 2. The presentation: slides, size, first number, title.
  const std::string presentation_name = "ppt/presentation.xml";
  const std::string rels_name = "ppt/_rels/presentation.xml.rels";
  auto presentation = read_zip_part(*archive, presentation_name);
  if (!presentation.ok()) return base::fail(presentation.error());
  if (!*presentation) return base::fail(missing_part(presentation_name));
  auto rels_text = read_zip_part(*archive, rels_name);
  if (!rels_text.ok()) return base::fail(rels_text.error());
  if (!*rels_text) return base::fail(missing_part(rels_name));
  RelationshipMap rels = scan_presentation_relationships(**rels_text);
  std::vector<std::string> slides = slide_targets(**presentation, rels);
  if (slides.empty()) return base::fail(std::string(kNoSlides));
  auto [width, height] = slide_size(**presentation);
  std::uint64_t first_number = read_first_slide_number(**presentation);
  std::optional<std::string> title;
  auto core = read_zip_part(*archive, "docProps/core.xml");
  if (!core.ok()) return base::fail(core.error());
  if (*core) title = read_core_title(**core);

  // 3. The output folder. Everything is written into a staging folder inside
  // it first and moved into place only once the whole package is there, so a
  // failure leaves no package behind.
  PackageStaging staging(output_dir);
  if (auto r = staging.open(); !r.ok()) return r;

  // 4, 5. Page paths and the theme.
  ConversionState state;
  state.archive = &*archive;
  state.held_page_bytes = limits.held_page_bytes;
  const ZipArchive* zip = &*archive;
  state.media = MediaStore([zip](const std::string& part) -> std::optional<std::string> {
    // The format shows in the first bytes; the whole part is read once, when written.
    ZipArchive::Read r = zip->read_head(part, kMediaSniffBytes, kMaxPictureBytes);
    if (r.status != ZipArchive::Status::Ok) return media_extension_of(part, std::nullopt);
    return media_extension_of(part, r.bytes);
  }, [zip](const std::string& part) { return zip->first_with_same_data(part).value_or(part); });
  ManifestRecord manifest;
  manifest.width = width;
  manifest.height = height;
  manifest.title = title;
  for (std::size_t n = 1; n <= slides.size(); ++n) manifest.pages.push_back(page_file_path(n));
  state.presentation = parse_xml_part(**presentation);
  if (state.presentation) state.text_defaults = find_child(*state.presentation, "defaultTextStyle");
  // The table styles the deck defines for its tables to name.
  {
    auto target = find_relationship_target(**rels_text, "/tableStyles");
    auto styles = read_zip_part(*archive, target ? resolve_relationship_target(presentation_name, *target)
                                                 : std::string("ppt/tableStyles.xml"));
    if (!styles.ok()) return base::fail(styles.error());
    state.table_styles_text = std::move(*styles);
  }
  // Each master's slides take its own theme; the first master's is the manifest's.
  auto first_theme = first_master_theme(*archive, state.presentation ? &*state.presentation : nullptr, rels);
  if (auto r = read_theme(*archive, first_theme.value_or(std::string(kThemePartPath)), state.theme); !r.ok()) return r;

  // 6. Slides.
  if (auto r = convert_slides(state, slides, first_number, threads ? threads : conversion_threads(slides.size()));
      !r.ok()) {
    return r;
  }

  // 7, 8. Styles into the theme.
  // The slides' tables took their styles as they came in, and the text styles
  // were observed; they are put in as each page is written.
  StyleMap text_styles = state.text_styles.finish();
  manifest.theme = attach_theme_styles(state.theme.colors, text_styles, state.table_styles.styles());
  bool any_set_aside = false;
  for (const PageRecord& p : state.pages) any_set_aside = any_set_aside || p.set_aside.has_value();

  // 9, 10. Manifest and pages.
  const ThemeColors& colors = state.theme.colors;
  YamlValue manifest_tree = manifest_document(manifest);
  std::optional<YamlValue> manifest_read_back;
  if (trees) {
    manifest_read_back = read_back_pptd_document(manifest_tree, colors);
    if (!manifest_read_back) trees = nullptr;  // then every file is written and read
  }
  // Everything written is counted against one cap, so no archive, whatever its
  // entries claim, fills the disk.
  std::uint64_t written = 0;
  auto count_written = [&](std::uint64_t n) -> base::Result<void> {
    if (n > max_package_bytes || written > max_package_bytes - n) {
      return base::fail(package_too_large(max_package_bytes));
    }
    written += n;
    return {};
  };
  std::string manifest_text = render_pptd_document(std::move(manifest_tree), colors);
  if (auto r = count_written(manifest_text.size()); !r.ok()) return r;
  if (auto r = write_file(staging.staged(kStagedManifest), manifest_text); !r.ok()) return r;
  if (auto r = make_folder(staging.staged("pages"), staging.staged("pages")); !r.ok()) return r;
  // What `check` would reject is mended or reported before it is written.
  std::unordered_set<std::string> media_paths;
  for (const auto& entry : state.media.entries()) media_paths.insert(entry.second);
  const GuardContext guard{manifest.theme, media_paths, width, height};
  // The page texts are made on the conversion's threads (a large deck spends a
  // good part of its run here) and written, with what they logged, in page order.
  // Pages set aside are converted again here, one at a time, and written as
  // files: no more of them is held at once than one.
  const std::size_t writers =
      any_set_aside ? 1 : std::min(threads ? threads : conversion_threads(state.pages.size()), state.pages.size());
  auto emit = [&](std::size_t k) {
    PageRecord& record = state.pages[k];
    if (record.set_aside) {
      auto again = convert_set_aside(state, *record.set_aside);
      if (!again.ok()) {
        EmittedPage failed;
        failed.error = again.error();
        return failed;
      }
      state.text_styles.apply(again->elements);
      return emit_page(*again, manifest.pages[k], guard, colors, false);
    }
    state.text_styles.apply(record.elements);
    return emit_page(record, manifest.pages[k], guard, colors, trees != nullptr);
  };
  std::vector<std::optional<YamlValue>> page_trees(trees ? state.pages.size() : 0);
  std::vector<std::string> pages_written;
  std::optional<base::OrderedThreads<EmittedPage>> emitters;
  if (writers > 1) emitters.emplace(writers, state.pages.size(), 2 * writers, [&] { return emit; });
  std::set<std::string, std::less<>> said;
  for (std::size_t k = 0; k < state.pages.size(); ++k) {
    EmittedPage page = emitters ? emitters->wait(k) : emit(k);
    release_held(page.log, said);
    if (page.thrown) std::rethrow_exception(page.thrown);
    if (page.error) return base::fail(*page.error);
    if (page.tree) {
      page_trees[k] = std::move(page.tree);
      continue;
    }
    if (auto r = count_written(page.text.size()); !r.ok()) return r;
    if (auto r = write_file(staging.staged(manifest.pages[k]), page.text); !r.ok()) return r;
    pages_written.push_back(manifest.pages[k]);
  }
  emitters.reset();

  // 11. Media, byte for byte. A picture whose part the file lacks (writers
  // leave Target="NULL" when a picture was removed) is shown as a missing
  // image; its elements keep their path, which holds no file.
  std::vector<std::string> media_written;
  for (const auto& [part, media_path] : state.media.entries()) {
    auto data = read_zip_part_bytes(*archive, part);
    if (!data.ok()) {
      // A picture that cannot be had, missing or damaged, shows as missing; the
      // warning says why.
      if (data.error() == missing_part(part)) {
        log_warning(kLogTarget, missing_picture_part(part));
      } else {
        const std::string prefix = failed_to_read(part, "");
        std::string_view why = data.error();
        if (why.substr(0, prefix.size()) == prefix) why.remove_prefix(prefix.size());
        log_warning(kLogTarget, unusable_picture_part(part, why));
      }
      continue;
    }
    if (auto r = count_written(data->size()); !r.ok()) return r;
    std::string target = staging.staged(media_path);
    std::string parent = base::parentPath(target);
    if (auto r = make_folder(parent, parent); !r.ok()) return r;
    if (auto r = write_file(target, *data); !r.ok()) return r;
    media_written.push_back(media_path);
  }
  if (auto r = staging.commit(pages_written, media_written); !r.ok()) return r;
  if (trees) {
    trees->manifest = std::move(*manifest_read_back);
    trees->pages = std::move(page_trees);
  }
  if (stats) {
    stats->inherited_conversions = state.inherited.made();
    stats->pages = state.pages.size();
    stats->media = state.media.entries().size();
  }
  return {};
}

}  // namespace pptd::convert
