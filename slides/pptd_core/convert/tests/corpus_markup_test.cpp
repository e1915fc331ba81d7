// The converter's text markup is a contract with the renderer: every text of
// every converted real deck (text elements and table cells) must be read by the
// renderer's rich-text reader as markup, never through its plain-text fallback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "pptd_core/convert/converter.hpp"
#include "pptd_core/document/xml_reader.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/text/rich_text.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert {
namespace {

namespace fs = std::filesystem;

// The shared corpus sits beside the checkout, or beside the folder that holds
// a worktree; the decks the repository carries are read too.
std::vector<fs::path> corpus_dirs() {
  std::vector<fs::path> dirs;
  for (fs::path p = fs::absolute(VEXA_SOURCE_DIR); p.has_relative_path(); p = p.parent_path())
    if (fs::is_directory(p.parent_path() / "shared/corpus/pptx")) {
      dirs.push_back(p.parent_path() / "shared/corpus/pptx");
      break;
    }
  dirs.push_back(fs::path(VEXA_SOURCE_DIR) / "testdata/pptx");
  if (const char* env = std::getenv("VEXA_PPTX_CORPUS")) dirs.emplace_back(env);
  return dirs;
}

std::vector<fs::path> corpus_decks() {
  std::set<std::string> seen;
  std::vector<fs::path> out;
  for (const fs::path& d : corpus_dirs()) {
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().extension() == ".pptx" && seen.insert(e.path().filename().string()).second) out.push_back(e.path());
  }
  return out;
}

// The decks the corpus folders' SOURCES.md tables list in their first column.
std::set<std::string> listed_decks() {
  std::set<std::string> names;
  for (const fs::path& d : corpus_dirs()) {
    std::ifstream in(d / "SOURCES.md");
    for (std::string line; std::getline(in, line);) {
      std::size_t end = line.find(" |", 2);
      if (line.rfind("| ", 0) != 0 || end == std::string::npos) continue;
      std::string cell = line.substr(2, end - 2);
      if (cell.size() > 5 && cell.substr(cell.size() - 5) == ".pptx") names.insert(cell);
    }
  }
  return names;
}

// The renderer's reader gives up on the markup (and shows it as plain text)
// exactly when its XML reading of the repaired markup stops early: an error
// before the end, or an end tag with nothing open before the end.
std::string fallback_reason(const std::string& markup) {
  const std::string wrapped = "<body>" + render::repair_markup(markup) + "</body>";
  XmlReaderOptions options;
  options.check_end_names = false;
  XmlPullReader reader(wrapped, options);
  std::size_t depth = 0;
  while (true) {
    XmlEvent ev = reader.next();
    if (ev == XmlEvent::Eof) return {};
    if (ev == XmlEvent::Error) return reader.position() < wrapped.size() ? reader.error() : std::string();
    if (ev == XmlEvent::Start) ++depth;
    if (ev == XmlEvent::End) {
      if (depth == 0) return reader.position() < wrapped.size() ? "stray end tag" : std::string();
      --depth;
    }
  }
}

std::size_t paragraph_tags(const std::string& markup) {
  std::size_t n = 0;
  for (const char* tag : {"<p>", "<p ", "<li>", "<li "})
    for (std::size_t at = markup.find(tag); at != std::string::npos; at = markup.find(tag, at + 1)) ++n;
  return n;
}

// Every content.text and every table cell's text below a value.
void collect_markup(const YamlValue& v, std::vector<std::string>& out) {
  const YamlValue& u = v.untagged();
  if (u.is_sequence()) {
    for (const YamlValue& item : u.items()) collect_markup(item, out);
  } else if (u.is_mapping()) {
    for (const YamlPair& p : u.pairs()) {
      const std::string key = p.key.is_string() ? p.key.as_string() : "";
      if (key == "content" && p.value.untagged().is_mapping()) {
        if (const YamlValue* t = p.value.untagged().find("text"); t && t->untagged().is_string())
          out.push_back(t->untagged().as_string());
      } else if (key == "rows") {
        for (const YamlValue& row : p.value.untagged().items())
          for (const YamlValue& cell : row.untagged().items())
            if (const YamlValue* t = cell.untagged().find("text"); t && t->untagged().is_string())
              out.push_back(t->untagged().as_string());
      } else {
        collect_markup(p.value, out);
      }
    }
  }
}

TEST(ConvertCorpusMarkup, EveryConvertedTextReadsAsRichText) {
  const base::testing::TempDir scratch("convert_markup_");
  std::size_t decks = 0, texts = 0, paragraphs = 0;
  std::set<std::string> converted;
  for (const fs::path& deck : corpus_decks()) {
    converted.insert(deck.filename().string());
    fs::path out = scratch / deck.stem();
    ASSERT_TRUE(convert_pptx_to_pptd(deck.string(), out.string()).ok()) << deck;
    ++decks;
    for (const auto& e : fs::directory_iterator(out / "pages")) {
      auto page = read_yaml_file(e.path().string());
      ASSERT_TRUE(page.ok()) << e.path();
      std::vector<std::string> markup;
      collect_markup(*page, markup);
      for (const std::string& m : markup) {
        ++texts;
        EXPECT_EQ(fallback_reason(m), "") << deck.filename() << " " << e.path().filename() << "\n" << m;
        // Read as markup, each <p> and <li> is one paragraph of the renderer.
        std::size_t tags = paragraph_tags(m);
        paragraphs += tags;
        EXPECT_EQ(render::parse_rich_text(m, render::RunStyle{}).size(), tags) << deck.filename() << "\n" << m;
      }
    }
  }
  // Every deck the corpus lists was there to be read.
  for (const std::string& name : listed_decks()) EXPECT_TRUE(converted.count(name)) << name << " missing";
  EXPECT_GE(decks, 8u);
  EXPECT_GT(texts, 150u);
  std::printf("decks %zu, texts %zu, paragraphs %zu\n", decks, texts, paragraphs);
}

}  // namespace
}  // namespace pptd::convert
