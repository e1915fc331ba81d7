#include "pptd_core/render/run_fonts.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include "base/ordered_queue.hpp"
#include "base/private_file.hpp"
#include "base/spare_cores.hpp"
#include "base/utf.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/fonts/font_dir.hpp"
#include "pptd_core/fonts/font_families.hpp"
#include "pptd_core/fonts/font_registry.hpp"
#include "pptd_core/fonts/font_url.hpp"
#include "pptd_core/fonts/http_fetch.hpp"
#include "pptd_core/fonts/white_space.hpp"
#include "pptd_core/render/page_files.hpp"
#include "pptd_core/render/warnings.hpp"

namespace pptd::render {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultWebFontHost = "fonts.googleapis.com";
constexpr const char* kWebFontUserAgent =
    "Mozilla/5.0 (Linux; U; Android 2.2; en-us; Nexus One Build/FRF91) AppleWebKit/533.1 (KHTML, like Gecko) "
    "Version/4.0 Mobile Safari/533.1";

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A new file renamed into place: a link of the font's name in the cache folder is
// replaced, never written through to where it points.
base::Result<void> write_bytes(const fs::path& path, const Bytes& bytes) {
  auto written = base::writeFileReplacing(
      path.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) return base::fail(std::generic_category().message(written.errorCode() ? written.errorCode() : EIO));
  return {};
}

struct CustomFont {
  std::string family;
  std::string file_name;
  std::string key;
  bool web = false;
};

std::optional<CustomFont> classify_custom_font(const YamlValue& item, const std::string& src) {
  const std::string css_prefix = "https://" + web_font_css_host() + "/css2?";
  if (src.rfind(css_prefix, 0) == 0) {
    std::string_view query = std::string_view(src).substr(src.find('?') + 1);
    while (true) {
      const std::size_t amp = query.find('&');
      std::string_view piece = query.substr(0, amp);
      if (piece.rfind("family=", 0) == 0) {
        std::string_view value = piece.substr(7);
        value = value.substr(0, value.find(':'));
        const std::string family = percent_decode(value, true);
        return CustomFont{family, web_font_slug(family) + ".ttf", family, true};
      }
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  std::string base = env_setting_untrimmed("PPTD_PRESET_FONT_CDN_BASE_URL").value_or(std::string(kDefaultFontCdnBaseUrl));
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string prefix = env_setting_untrimmed("PPTD_PRESET_FONT_CDN_PREFIX").value_or(std::string(kDefaultFontCdnPrefix));
  while (!prefix.empty() && prefix.front() == '/') prefix.erase(prefix.begin());
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  const std::string head = base + "/" + prefix + "/";
  if (src.rfind(head, 0) != 0) return std::nullopt;
  const std::string file = src.substr(head.size());
  if (file.find_first_of("#/?") != std::string::npos || file.size() <= 4 || file.compare(file.size() - 4, 4, ".ttf") != 0)
    return std::nullopt;
  const std::string name = percent_decode(std::string_view(file).substr(0, file.size() - 4), false);
  if (name.empty() || has_path_separator(name) || name == "..") return std::nullopt;
  std::string family = name;
  if (const std::string* f = yaml_get_str(item, "family")) {
    std::string_view trimmed = trim_white_space(*f);
    if (!trimmed.empty()) family = std::string(trimmed);
  }
  return CustomFont{family, name + ".ttf", name, false};
}

base::Result<Bytes> download_web_font(const std::string& family) {
  std::string words;
  std::string_view rest = family;
  // Split at white space; each word percent-encoded, joined with "+".
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!words.empty()) words += '+';
    words += percent_encode_segment(word);
    word.clear();
  };
  for (std::size_t i = 0; i < rest.size();) {
    std::string_view tail = rest.substr(i);
    std::string_view trimmed = trim_white_space_start(tail);
    if (trimmed.size() != tail.size()) {
      flush();
      i += tail.size() - trimmed.size();
      continue;
    }
    word += rest[i++];
  }
  flush();
  const std::string ua = kWebFontUserAgent;
  auto css = http_get_bytes("https://" + web_font_css_host() + "/css2?family=" + words, ua);
  if (!css) return css.failure();
  const std::string text(css->begin(), css->end());
  if (!base::isValidUtf8(text)) return base::fail("Google Fonts CSS is not valid UTF-8 (family=" + family + ")");
  const std::size_t at = text.find("url(");
  if (at == std::string::npos) return base::fail("Google Fonts returned no ttf url (family=" + family + ")");
  const std::size_t end = text.find(')', at + 4);
  if (end == std::string::npos) return base::fail("Google Fonts CSS has an unterminated url (family=" + family + ")");
  auto font = http_get_bytes(text.substr(at + 4, end - at - 4), ua);
  if (!font) return font.failure();
  if (!has_font_signature(*font)) return base::fail("downloaded data is not a valid TTF/OTF font (family=" + family + ")");
  return font;
}

bool selected(const std::optional<std::vector<std::uint64_t>>& list, std::size_t index) {
  if (!list) return true;
  return std::find(list->begin(), list->end(), std::uint64_t(index) + 1) != list->end();
}

bool text_without_family(const YamlValue& element) {
  const YamlValue* content = yaml_get_mapping(element, "content");
  if (!content) return true;
  const YamlValue* family = yaml_lookup(*content, "fontFamily");
  if (!family) return true;
  if (family->is_string()) return false;
  if (family->is_mapping()) {
    for (const char* key : {"latin", "ea"}) {
      if (const std::string* s = yaml_get_str(*family, key); s && !trim_white_space(*s).empty()) return false;
    }
  }
  return true;
}

// The families one page uses: its text's families, and MiSans for text that names none.
// A page that cannot be read adds nothing (drawing it reports why). A page read from
// its file is handed back in `loaded`.
void collect_page_families(const YamlValue& entry, const PackageDir* package, const fs::path& package_dir,
                           FontFamilySet& families, std::optional<YamlValue>& loaded) {
  const YamlValue& item = entry.untagged();
  const YamlValue* page = &item;
  if (item.is_string()) {
    auto read = read_package_yaml(package, package_dir, item.as_string());
    if (!read) return;
    loaded = std::move(*read);
    page = &*loaded;
  }
  collect_font_families(*page, families);
  if (!page->untagged().is_mapping()) return;
  if (const auto* elements = yaml_get_seq(*page, "elements")) {
    for (const YamlValue& e : *elements) {
      if (!e.untagged().is_mapping()) continue;
      const std::string* type = yaml_get_str(e, "elementType");
      if (type && *type == "text" && text_without_family(e)) families.insert("MiSans");
    }
  }
}

// About what a tree holds on the heap, to keep the pages held for drawing in bounds.
std::size_t tree_bytes(const YamlValue& v) {
  std::size_t n = sizeof(YamlValue);
  if (v.as_string().capacity() >= sizeof(std::string)) n += v.as_string().capacity() + 1;
  n += (v.items().capacity() - v.items().size()) * sizeof(YamlValue);
  for (const YamlValue& item : v.items()) n += tree_bytes(item);
  n += (v.pairs().capacity() - v.pairs().size()) * sizeof(YamlPair);
  for (const YamlPair& pair : v.pairs()) n += tree_bytes(pair.key) + tree_bytes(pair.value);
  return n;
}

constexpr std::size_t kMaxPageReaders = 8;

}  // namespace

std::string web_font_css_host() {
  return env_setting("PPTD_WEB_FONT_CSS_HOST").value_or(std::string(kDefaultWebFontHost));
}

std::string web_font_slug(std::string_view family) {
  std::string out;
  bool pending_dash = false;
  const auto n = static_cast<int32_t>(family.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(family.data(), i, n, c);
    const bool ascii_kept = c >= 0 && c < 128 && (std::isalnum(c) || c == '-' || c == '.' || c == '_');
    const bool kept = ascii_kept || (c >= 128 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                                                  u_getNumericValue(c) != U_NO_NUMERIC_VALUE));
    if (!kept) {
      pending_dash = !out.empty();
      continue;
    }
    if (pending_dash) out += '-';
    pending_dash = false;
    out.append(family.substr(std::size_t(start), std::size_t(i - start)));
  }
  std::size_t a = 0, b = out.size();
  while (a < b && out[a] == '-') ++a;
  while (b > a && out[b - 1] == '-') --b;
  return out.substr(a, b - a);
}

std::optional<fs::path> find_cached_font_file(const std::optional<fs::path>& cache, const std::string& file_name,
                                              std::string_view key) {
  if (!cache) return std::nullopt;
  if (is_file(*cache / file_name)) return *cache / file_name;
  if (const FontRegistryEntry* e = find_registry_font(key)) {
    if (is_file(*cache / e->ttf)) return *cache / e->ttf;
  }
  return std::nullopt;
}

std::optional<fs::path> store_font_file(const std::optional<fs::path>& cache, CustomFontTempDir& temp,
                                        const std::string& file_name, const Bytes& bytes, std::string_view display) {
  const std::string shown(display);
  // Only a plain file name is ever joined to a folder.
  if (file_name.empty() || file_name == "." || file_name == ".." || has_path_separator(file_name)) {
    log_warn(kTargetRender, "failed to write TTF for customFont " + shown + " to " + file_name + ": invalid file name");
    return std::nullopt;
  }
  if (cache) {
    const fs::path target = *cache / file_name;
    std::error_code ec;
    fs::create_directories(*cache, ec);
    base::Result<void> written = ec ? base::Result<void>(base::fail(ec.message())) : write_bytes(target, bytes);
    if (written) return target;
    log_warn(kTargetRender, "failed to cache TTF for customFont " + shown + " to " + target.string() + ": " +
                                written.error() + "; using a temp dir");
  }
  auto dir = temp.ensure();
  if (!dir) {
    log_warn(kTargetRender, "failed to write TTF for customFont " + shown + " to " + file_name + ": " + dir.error());
    return std::nullopt;
  }
  const fs::path target = *dir / file_name;
  auto written = write_bytes(target, bytes);
  if (!written) {
    log_warn(kTargetRender, "failed to write TTF for customFont " + shown + " to " + target.string() + ": " + written.error());
    return std::nullopt;
  }
  return target;
}

CustomFontTempDir prepare_run_fonts(const YamlValue& manifest, const std::vector<YamlValue>& pages,
                                    const std::optional<std::vector<std::uint64_t>>& page_list,
                                    const fs::path& package_dir, const PackageDir* package, FontContext& fonts,
                                    const std::optional<std::string>& font_dir_option,
                                    std::vector<std::optional<YamlValue>>* kept_pages) {
  CustomFontTempDir temp;
  std::optional<fs::path> cache =
      resolve_font_dir(font_dir_option, [](const std::string& m) { log_warn("pptd_core::fonts", m); });
  if (!cache) cache = default_font_dir();

  // Pass 1: customFonts.
  std::set<std::string> seen;
  if (const auto* items = yaml_get_seq(manifest, "customFonts")) {
    for (const YamlValue& item : *items) {
      if (!item.untagged().is_mapping()) continue;
      const std::string* src = yaml_get_str(item, "src");
      if (!src) continue;
      auto font = classify_custom_font(item, *src);
      if (!font || font->family.empty()) continue;
      if (!seen.insert(lowercase_font_name(font->family)).second) continue;
      if (fonts.is_loaded(font->family)) continue;
      if (auto cached = find_cached_font_file(cache, font->file_name, font->key)) {
        register_custom_font(fonts, font->family, *cached);
        continue;
      }
      auto bytes = font->web ? download_web_font(font->family) : download_font_file(*src);
      if (!bytes) {
        log_warn(kTargetRender, font->web ? "failed to download TTF for customFont " + font->family +
                                                ", falling back: " + bytes.error()
                                          : "failed to download TTF for customFont " + font->family + " (" + *src +
                                                "), falling back: " + bytes.error());
        continue;
      }
      if (auto path = store_font_file(cache, temp, font->file_name, *bytes, font->family))
        register_custom_font(fonts, font->family, *path);
    }
  }

  // Pass 2: the families the selected pages use. Reading every page is most of the work
  // before the first page draws, so the pages are read on several threads.
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (selected(page_list, i)) chosen.push_back(i);
  struct PageFamilies {
    FontFamilySet families;
    std::optional<YamlValue> loaded;
    std::exception_ptr thrown;
  };
  auto read_page = [&](std::size_t k) {
    PageFamilies out;
    try {
      collect_page_families(pages[chosen[k]], package, package_dir, out.families, out.loaded);
    } catch (...) {
      out.thrown = std::current_exception();
    }
    return out;
  };
  FontFamilySet families;
  // Pages read here are kept for drawing, in page order while they fit the budget;
  // the rest are read again when drawn.
  if (kept_pages) kept_pages->assign(pages.size(), std::nullopt);
  std::size_t kept_bytes = 0;
  bool keeping = kept_pages != nullptr;
  auto take = [&](std::size_t k, PageFamilies page) {
    if (page.thrown) std::rethrow_exception(page.thrown);
    families.merge(page.families);
    if (!keeping || !page.loaded) return;
    kept_bytes += tree_bytes(*page.loaded);
    // A run of one page draws the tree it read, whatever its size: reading it again
    // would only take the time.
    if (kept_bytes > kKeptPagesBudget && chosen.size() > 1) {
      keeping = false;
      return;
    }
    (*kept_pages)[chosen[k]] = std::move(page.loaded);
  };
  const std::size_t threads = std::min<std::size_t>({chosen.size(), base::usable_cores(), kMaxPageReaders});
  if (threads <= 1) {
    for (std::size_t k = 0; k < chosen.size(); ++k) take(k, read_page(k));
  } else {
    base::OrderedThreads<PageFamilies> readers(threads, chosen.size(), chosen.size(), [&] { return read_page; });
    for (std::size_t k = 0; k < chosen.size(); ++k) take(k, readers.wait(k));
  }

  // Pass 3: registry fonts of those families.
  std::set<std::string> wanted;
  for (const auto& f : families) {
    if (const FontRegistryEntry* e = find_registry_font(f)) wanted.insert(e->value);
  }
  for (const FontRegistryEntry& e : font_registry_entries()) {
    if (!wanted.count(e.value) || fonts.is_loaded(e.family)) continue;
    const std::string url = preset_font_url(e.value);
    auto bytes = download_font_file(url);
    if (!bytes) {
      log_warn(kTargetRender, "failed to download TTF for registry font " + e.value + " (" + url +
                                  "), falling back: " + bytes.error());
      continue;
    }
    if (auto path = store_font_file(cache, temp, e.value + ".ttf", *bytes, e.value)) {
      if (auto r = register_font_file(fonts, e.value, *path); !r)
        log_warn(kTargetRender, "failed to register registry font " + e.value + ", falling back: " + r.error());
    }
  }

  // Pass 4: substitution targets of families still missing.
  std::set<std::string> attempted;
  for (const auto& family : families) {
    const FontSubstitution* row = find_font_substitution(family);
    if (!row || fonts.is_loaded(family)) continue;
    const std::string target(row->target);
    const FontRegistryEntry* e = find_registry_font(target);
    if (fonts.is_loaded(e ? e->family : target)) continue;
    if (std::any_of(row->twins.begin(), row->twins.end(), [&](std::string_view t) { return fonts.is_loaded(t); }))
      continue;
    if (!attempted.insert(target).second) continue;
    const std::string url = preset_font_url(target);
    auto bytes = download_font_file(url);
    if (!bytes) {
      log_warn(kTargetRender, "failed to download TTF for font substitution " + std::string(row->name) + " -> " +
                                  target + " (" + url + "), falling back: " + bytes.error());
      continue;
    }
    if (auto path = store_font_file(cache, temp, target + ".ttf", *bytes, target)) {
      if (auto r = register_font_file(fonts, target, *path); !r)
        log_warn(kTargetRender, "failed to register substitution target " + target + " for " + std::string(row->name) +
                                    ", falling back: " + r.error());
    }
  }
  return temp;
}

}  // namespace pptd::render
