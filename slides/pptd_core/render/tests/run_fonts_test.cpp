// Run font preparation against a web-font CSS service and a font CDN served on
// loopback by a Node peer.
#include "pptd_core/render/run_fonts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/testing/scoped_env.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/render_context.hpp"
#include "pptd_core/fonts/http_fetch.hpp"
#include "pptd_core/fonts/http_fetch_testing.hpp"
#include "pptd_core/fonts/tests/node_peer.hpp"
#include "render_fixture.hpp"

using namespace pptd;
using namespace pptd::render;
using namespace pptd::render::testing;

namespace {

struct Peers {
  pptd::testing::NodePeer node;
  int http = 0, https = 0;
  std::string ca;
};

Peers start_peers(const fs::path& dir) {
  Peers p;
  const auto j = pptd::testing::start_node_peer(p.node, std::string(VEXA_TEST_DIR) + "/font_peers.mjs", dir.string());
  if (j.is_object()) {
    p.http = j["http"];
    p.https = j["https"];
    p.ca = j["ca"];
  }
  return p;
}

void stop_peers(Peers& p) { pptd::testing::stop_node_peer(p.node); }

const std::string kUa =
    "Mozilla/5.0 (Linux; U; Android 2.2; en-us; Nexus One Build/FRF91) AppleWebKit/533.1 (KHTML, like Gecko) "
    "Version/4.0 Mobile Safari/533.1";

class RunFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_dir_ = new TempDir;
    peers_ = start_peers(peer_dir_->path() / "peers");
  }
  static void TearDownTestSuite() {
    stop_peers(peers_);
    reset_http_agent_for_testing(std::nullopt);
    delete peer_dir_;
  }
  void SetUp() override {
    ASSERT_GT(peers_.http, 0) << "font peers did not start";
    logger_ = &CollectingLogger::install();
    logger_->take();
    reset_http_agent_for_testing(HttpAgentTestSettings{peers_.ca, 5000});
    requests();  // start from an empty request log
  }

  std::string cdn() const { return "http://127.0.0.1:" + std::to_string(peers_.http); }
  std::string css() const { return "https://127.0.0.1:" + std::to_string(peers_.https) + "/css2?"; }

  // The requests the peers saw since the last call: "path?query user-agent".
  std::vector<std::string> requests() {
    auto body = http_get_bytes(cdn() + "/__log");
    if (!body) return {"(log unavailable: " + body.error() + ")"};
    std::vector<std::string> out;
    for (const auto& e : nlohmann::json::parse(body->begin(), body->end())) out.push_back(e.get<std::string>());
    return out;
  }

  CustomFontTempDir prepare(const std::string& manifest_text, FontContext& fonts,
                            std::optional<std::vector<std::uint64_t>> page_list = std::nullopt) {
    manifest_ = *parse_yaml(manifest_text);
    static const std::vector<YamlValue> no_pages;
    const auto* pages = manifest_.find("pages");
    return prepare_run_fonts(manifest_, pages ? pages->items() : no_pages, page_list, dir_.path(), nullptr, fonts,
                             std::nullopt);
  }

  static inline Peers peers_;
  static inline TempDir* peer_dir_ = nullptr;
  TempDir dir_;
  YamlValue manifest_;
  CollectingLogger* logger_ = nullptr;
  base::testing::ScopedEnv cdn_env_{"PPTD_PRESET_FONT_CDN_BASE_URL", nullptr};
  base::testing::ScopedEnv host_env_{"PPTD_WEB_FONT_CSS_HOST", nullptr};
  base::testing::ScopedEnv fonts_env_{"VEXA_SLIDES_FONTS_DIR", nullptr};
  void use_peers(const fs::path& cache) {
    ::setenv("PPTD_PRESET_FONT_CDN_BASE_URL", cdn().c_str(), 1);
    ::setenv("PPTD_WEB_FONT_CSS_HOST", ("127.0.0.1:" + std::to_string(peers_.https)).c_str(), 1);
    ::setenv("VEXA_SLIDES_FONTS_DIR", cache.c_str(), 1);
  }
};

}  // namespace

TEST_F(RunFonts, WebFontsAreFetchedOnceCachedAndRegistered) {
  fs::create_directories(dir_ / "cache");
  use_peers(dir_ / "cache");
  const std::string manifest = "customFonts:\n"
                               "  - {src: '" + css() + "family=Noto+Sans+SC:wght@400;700'}\n"
                               "  - {src: '" + css() + "display=swap&family=noto+sans+sc'}\n"
                               "  - {src: '" + css() + "display=swap'}\n"
                               "  - {src: 5}\n"
                               "  - just text\n";
  FontContext fonts;
  prepare(manifest, fonts);
  EXPECT_EQ(requests(), (std::vector<std::string>{"/css2?family=Noto+Sans+SC " + kUa, "/files/serif.ttf " + kUa}));
  EXPECT_TRUE(fs::exists(dir_ / "cache" / "Noto-Sans-SC.ttf"));
  EXPECT_EQ(fonts.registry_aliases["noto sans sc"], "DejaVu Serif");
  EXPECT_TRUE(fonts.is_loaded("dejavu SERIF"));
  EXPECT_EQ(logger_->take(), std::vector<std::string>{});

  // The next run finds the cached file and asks nobody.
  FontContext again;
  prepare(manifest, again);
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(again.registry_aliases["noto sans sc"], "DejaVu Serif");

  // A family that is already loaded is neither looked up nor downloaded.
  fs::remove(dir_ / "cache" / "Noto-Sans-SC.ttf");
  prepare("customFonts: [{src: '" + css() + "family=DejaVu+Serif'}]", again);
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

TEST_F(RunFonts, CdnFontsAndAddressesThatAreSkipped) {
  fs::create_directories(dir_ / "cache");
  use_peers(dir_ / "cache");
  const std::string base = cdn() + "/pptd/fonts/";
  FontContext fonts;
  prepare("customFonts:\n"
          "  - {src: '" + base + "My%20Font.ttf', family: '   '}\n"
          "  - {src: '" + base + "%2E%2E.ttf'}\n"
          "  - {src: '" + base + "a?b.ttf'}\n"
          "  - {src: '" + base + "x.woff2'}\n"
          "  - {src: '" + base + "sub/x.ttf'}\n"
          "  - {src: '" + base + "Gone.ttf', family: ' Gone Family '}\n",
          fonts);
  EXPECT_EQ(requests(), (std::vector<std::string>{"/pptd/fonts/My%20Font.ttf -", "/pptd/fonts/Gone.ttf -"}));
  EXPECT_TRUE(fs::exists(dir_ / "cache" / "My Font.ttf"));
  EXPECT_EQ(fonts.registry_aliases["my font"], "DejaVu Sans Mono");
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"failed to download TTF for customFont Gone Family (" + base +
                                                       "Gone.ttf), falling back: request failed (HTTP 404): " + base +
                                                       "Gone.ttf"}));
}

TEST_F(RunFonts, WebFontFailuresFallBack) {
  fs::create_directories(dir_ / "cache");
  use_peers(dir_ / "cache");
  FontContext fonts;
  prepare("customFonts:\n  - {src: '" + css() + "family=Nourl'}\n  - {src: '" + css() + "family=Open'}\n", fonts);
  EXPECT_EQ(logger_->take(),
            (std::vector<std::string>{
                "failed to download TTF for customFont Nourl, falling back: Google Fonts returned no ttf url (family=Nourl)",
                "failed to download TTF for customFont Open, falling back: downloaded data is not a valid TTF/OTF font "
                "(family=Open)"}));
  EXPECT_EQ(web_font_slug("Open  Sans (Bold)"), "Open-Sans-Bold");
  EXPECT_EQ(web_font_slug("思源 黑体"), "思源-黑体");
  EXPECT_EQ(web_font_slug(" -a_b.c- "), "a_b.c");
}

TEST_F(RunFonts, UnwritableCacheUsesTheRunTemporaryFolder) {
  write_text(dir_ / "plain-file", "x");
  const fs::path cache = dir_ / "plain-file" / "fonts";
  use_peers(cache);
  FontContext fonts;
  std::optional<fs::path> temp_path;
  {
    CustomFontTempDir temp = prepare("customFonts: [{src: '" + cdn() + "/pptd/fonts/My%20Font.ttf'}]", fonts);
    ASSERT_TRUE(temp.path());
    temp_path = temp.path();
    EXPECT_TRUE(fs::exists(*temp_path / "My Font.ttf"));
    EXPECT_EQ(temp_path->filename().string().rfind("pptd-custom-fonts-", 0), 0u);
    EXPECT_EQ(fs::status(*temp_path).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(*temp_path));
  EXPECT_EQ(fonts.registry_aliases["my font"], "DejaVu Sans Mono");
  const auto warnings = logger_->take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("failed to cache TTF for customFont My Font to " + (cache / "My Font.ttf").string() + ": ", 0), 0u);
  EXPECT_NE(warnings[0].find("; using a temp dir"), std::string::npos);
  // A name with a path separator is never joined to a folder.
  CustomFontTempDir temp;
  EXPECT_FALSE(store_font_file(dir_.path(), temp, "../escape.ttf", {0, 1, 0, 0}, "x"));
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "escape.ttf"));
  // A dangling link of the font's name in the cache is replaced, not written through.
  fs::create_directories(dir_ / "links");
  fs::create_symlink(dir_ / "outside.ttf", dir_ / "links" / "Linked.ttf");
  EXPECT_EQ(store_font_file(dir_ / "links", temp, "Linked.ttf", {0, 1, 0, 0}, "x"), dir_ / "links" / "Linked.ttf");
  EXPECT_FALSE(fs::exists(dir_ / "outside.ttf"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "links" / "Linked.ttf")));
  logger_->take();
}

TEST_F(RunFonts, PageFamiliesBringRegistryFontsAndSubstitutes) {
  fs::create_directories(dir_ / "cache");
  use_peers(dir_ / "cache");
  const std::string manifest = "pages:\n"
                               "  - {elements: [{elementType: text}, {elementType: text, content: {fontFamily: Arial}}]}\n";
  FontContext none;
  prepare(manifest, none, std::vector<std::uint64_t>{2});
  EXPECT_EQ(requests(), std::vector<std::string>{});  // nothing selected, nothing fetched

  FontContext fonts;
  prepare(manifest, fonts);
  EXPECT_EQ(requests(), (std::vector<std::string>{"/pptd/fonts/MiSans.ttf -", "/pptd/fonts/Arimo.ttf -"}));
  EXPECT_TRUE(fs::exists(dir_ / "cache" / "MiSans.ttf"));
  EXPECT_EQ(fonts.registry_aliases["misans"], "DejaVu Sans");
  const std::string url = cdn() + "/pptd/fonts/Arimo.ttf";
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"failed to download TTF for font substitution Arial -> Arimo (" +
                                                       url + "), falling back: request failed (HTTP 404): " + url}));
}

// Pages are read on several threads: what each selected page wants is collected, whichever
// page it stands on, and nothing from pages not selected.
TEST_F(RunFonts, FamiliesOfManyPagesAreAllCollected) {
  fs::create_directories(dir_ / "cache");
  use_peers(dir_ / "cache");
  std::string manifest = "pages:\n";
  for (int i = 1; i <= 40; ++i) {
    if (i == 17)
      manifest += "  - {elements: [{elementType: text}]}\n";
    else if (i == 40)
      manifest += "  - {elements: [{elementType: text, content: {fontFamily: Arial}}]}\n";
    else if (i % 5 == 0)
      manifest += "  - pages/missing-" + std::to_string(i) + ".page\n";
    else
      manifest += "  - {elements: [{elementType: text, content: {fontFamily: Unknown " + std::to_string(i) + "}}]}\n";
  }
  std::vector<std::uint64_t> without;
  for (std::uint64_t n = 1; n <= 40; ++n)
    if (n != 17 && n != 40) without.push_back(n);
  FontContext none;
  prepare(manifest, none, without);
  EXPECT_EQ(requests(), std::vector<std::string>{});

  FontContext fonts;
  prepare(manifest, fonts);
  EXPECT_EQ(requests(), (std::vector<std::string>{"/pptd/fonts/MiSans.ttf -", "/pptd/fonts/Arimo.ttf -"}));
}

// The pages read for their families are handed to drawing: each selected page read from
// its file is kept as read, in page order while the kept trees fit their budget (or it
// is the run's only page).
TEST_F(RunFonts, PagesReadForFamiliesAreKeptForDrawing) {
  fs::create_directories(dir_ / "cache");
  use_peers(dir_ / "cache");
  fs::create_directories(dir_ / "pages");
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir_ / "pages" / name) << text; };
  const std::string page = "elements: [{elementType: shape, x: 1.5}]\n";
  write("a.page", page);
  write("bad.page", "elements: [\n");
  write("c.page", page);
  // A tree larger than the budget: one small value per character pair of the text.
  std::string big = "elements: [";
  for (std::size_t n = 0; n < kKeptPagesBudget / sizeof(YamlValue) + 1; ++n) big += "a,";
  big += "a]\n";
  write("big.page", big);
  write("d.page", page);
  const YamlValue manifest = *parse_yaml(
      "pages: [pages/a.page, {elements: []}, pages/bad.page, pages/missing.page, pages/c.page, pages/a.page, "
      "pages/big.page, pages/d.page]\n");
  auto package = PackageDir::open(dir_.path().string());
  ASSERT_TRUE(package) << package.error();
  const YamlValue read = *parse_yaml(page);
  auto keep = [&](std::optional<std::vector<std::uint64_t>> list) {
    std::vector<std::optional<YamlValue>> kept;
    FontContext fonts;
    prepare_run_fonts(manifest, manifest.find("pages")->items(), list, dir_.path(), &*package, fonts, std::nullopt,
                      &kept);
    EXPECT_EQ(kept.size(), 8u);
    std::string shown;
    for (const auto& k : kept) shown += !k ? '-' : *k == read ? 'P' : '?';
    return shown;
  };
  // Inline, unreadable and missing pages hold nothing; reading stops keeping at the
  // page past the budget.
  EXPECT_EQ(keep(std::nullopt), "P---PP--");
  EXPECT_EQ(keep(std::vector<std::uint64_t>{5, 8}), "----P--P");
  // The one page of a run of one is kept whatever its size: it is drawn next.
  EXPECT_EQ(keep(std::vector<std::uint64_t>{7}), "------?-");
  EXPECT_EQ(keep(std::vector<std::uint64_t>{7, 8}), "--------");
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(logger_->take(), std::vector<std::string>{});
}

TEST_F(RunFonts, RemoteImagesComeThroughTheFetchHookOnce) {
  write_png(peer_dir_->path() / "peers" / "dot.png", 3, 2, {0, 0, 255, 255});
  write_text(peer_dir_->path() / "peers" / "junk.png", "not an image");
  RenderContext ctx = make_render_context(nullptr, dir_.path(), FontContext{}, 1);
  const std::string base = cdn() + "/static/";
  ImageRef img = load_image_cached(ctx, base + "dot.png");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 3u);
  EXPECT_EQ(img->pixel(2, 1), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(load_image_cached(ctx, base + "dot.png").get(), img.get());
  EXPECT_FALSE(load_image_cached(ctx, base + "gone.png"));
  EXPECT_FALSE(load_image_cached(ctx, base + "gone.png"));
  EXPECT_FALSE(load_image_cached(ctx, base + "junk.png"));
  EXPECT_EQ(requests(), (std::vector<std::string>{"/static/dot.png -", "/static/gone.png -", "/static/junk.png -"}));
  EXPECT_EQ(logger_->take(), (std::vector<std::string>{"网络图片下载失败 request failed (HTTP 404): " + base + "gone.png",
                                                       "网络图片解码失败 " + base + "junk.png"}));

  // Drawing threads share the decoded images and the downloads: one decode per source.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ctx, &base, &img] {
      RenderContext own = thread_copy(ctx);
      EXPECT_EQ(load_image_cached(own, base + "dot.png").get(), img.get());
      EXPECT_FALSE(load_image_cached(own, base + "gone.png"));
      EXPECT_TRUE(load_image_cached(own, base + "two.png") == nullptr);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(requests(), (std::vector<std::string>{"/static/two.png -"}));
  // Decoded pixels are counted while held; past the budget, images nobody holds go.
  ASSERT_TRUE(ctx.images);
  EXPECT_EQ(shared_image_bytes(*ctx.images), 3u * 2 * 4);  // dot.png (3 × 2), kept
  img.reset();
  auto tight = make_shared_images(1);
  RenderContext small = thread_copy(ctx);
  small.images = tight;
  ImageRef first = load_image_cached(small, base + "dot.png");
  EXPECT_EQ(shared_image_bytes(*tight), 24u);
  first.reset();  // kept by the store only
  EXPECT_EQ(shared_image_bytes(*tight), 24u);
  EXPECT_TRUE(load_image_cached(small, base + "other/dot.png") == nullptr);  // a new load makes room
  EXPECT_EQ(shared_image_bytes(*tight), 0u);
}

// Pages drawn out of order each hold what a shared load said: the page before the one
// that loaded the image says it when pages are released in order, and only once.
TEST_F(RunFonts, ASharedLoadIsSaidByTheFirstPageInOrder) {
  RenderContext ctx = make_render_context(nullptr, dir_.path(), FontContext{}, 1);
  ASSERT_TRUE(ctx.images);
  std::vector<HeldRecord> page1, page2;
  {
    LogHold hold(page2);  // drawn first, by another thread
    RenderContext own = thread_copy(ctx);
    EXPECT_FALSE(load_image_cached(own, "gone.png"));
  }
  {
    LogHold hold(page1);
    EXPECT_FALSE(load_image_cached(ctx, "gone.png"));
  }
  const std::string said = "图片读取失败 " + (dir_.path() / "gone.png").string();
  std::set<std::string, std::less<>> seen;
  release_held(page1, seen);
  EXPECT_EQ(logger_->take(), std::vector<std::string>{said});
  release_held(page2, seen);
  EXPECT_EQ(logger_->take(), std::vector<std::string>{});
}
