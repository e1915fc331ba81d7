// Whole decks with charts through the converter: a deck pptxgenjs writes at
// test time (every chart type and a bar + line combination on two value axes)
// and real decks. Their chart elements are compared with golden texts cut
// from the page files (VEXA_UPDATE_GOLDEN=1 rewrites them), the package checks
// clean, and every chart is read back by the renderer's chart readers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "pptd_core/check/checker.hpp"
#include "pptd_core/convert/converter.hpp"
#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/render/chart/chart_options.hpp"
#include "pptd_core/render/chart/data_labels.hpp"
#include "pptd_core/render/chart/fill.hpp"
#include "pptd_core/render/chart/legend.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert::charts {
namespace {

namespace fs = std::filesystem;
namespace rc = pptd::render::chart;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path scratch(const std::string& name) {
  static const base::testing::TempDir root("vexa-charts-");
  fs::path p = root / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The chart elements of every page, as the page files hold them.
std::string chart_blocks(const fs::path& out) {
  std::string golden;
  for (int page = 1; fs::exists(out / "pages" / ("page-" + std::to_string(page) + ".page")); ++page) {
    std::istringstream lines(read_all(out / "pages" / ("page-" + std::to_string(page) + ".page")));
    std::string line, blocks;
    bool in_chart = false;
    while (std::getline(lines, line)) {
      if (line.rfind("  - ", 0) == 0 || line.rfind("  ", 0) != 0) in_chart = line == "  - elementType: chart";
      if (in_chart) blocks += line + "\n";
    }
    if (!blocks.empty()) golden += "# page-" + std::to_string(page) + "\n" + blocks;
  }
  return golden;
}

// What the renderer reads of a chart element must be there and agree.
void expect_renderer_reads(const YamlValue& chart, const YamlValue* theme, const std::string& where) {
  SCOPED_TRACE(where);
  auto data = rc::read_chart_data(chart);
  ASSERT_TRUE(data);
  ASSERT_FALSE(data->cols.empty());
  const YamlValue* rows = yaml_lookup(chart, "data");
  ASSERT_EQ(data->rows.size(), yaml_get_seq(*rows, "rows")->size());
  for (const YamlValue* row : data->rows) EXPECT_EQ(row->items().size(), data->cols.size());
  const YamlValue* series = yaml_lookup(chart, "series");
  auto types = rc::series_type_list(series);
  ASSERT_EQ(types.size(), series->items().size());
  EXPECT_TRUE(rc::dispatch_chart_kind(types)) << rc::format_type_list(types);
  auto merged = rc::series_with_defaults(series->items(), chart);
  ASSERT_EQ(merged.size(), types.size());
  for (const YamlValue& s : merged) {
    const YamlValue* encode = yaml_get_mapping(s, "encode");
    ASSERT_TRUE(encode);
    for (const YamlPair& role : encode->pairs()) {
      if (types.front() == "scatter" || types.front() == "bubble" || role.value.as_string() != "category" ||
          data->cols.front() == "category") {
        EXPECT_TRUE(rc::encode_column(encode, role.key.as_string(), data->cols)) << role.value.as_string();
      }
    }
    rc::read_data_label_options(yaml_lookup(chart, "dataLabels"), yaml_lookup(s, "dataLabels"), theme);
    for (const char* key : {"fill", "areaColor", "lineColor"}) {
      const YamlValue* fill = yaml_lookup(s, key);
      if (!fill) continue;
      const auto& items = fill->is_sequence() ? fill->items() : std::vector<YamlValue>{*fill};
      for (const YamlValue& one : items) {
        auto read = rc::read_chart_fill(&one, {1, 0, 1, 1}, theme);
        if (const auto* solid = std::get_if<rc::SolidFill>(&read)) {
          EXPECT_FALSE(solid->color.r == 1 && solid->color.g == 0 && solid->color.b == 1) << key << " unreadable";
        }
      }
    }
  }
  if (yaml_lookup(chart, "title")) {
    EXPECT_TRUE(rc::read_chart_title(chart, theme));
  }
  const YamlValue* legend = yaml_lookup(chart, "legend");
  ASSERT_TRUE(legend);
  EXPECT_EQ(rc::read_legend_options(legend, {}, theme).shown, legend->is_mapping());
  EXPECT_FALSE(rc::read_chart_font_family(chart).latin.empty());
}

std::string run_command(const std::string& cmd, int& status) {
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  std::string printed;
  char buf[256];
  std::size_t got;
  while (pipe && (got = std::fread(buf, 1, sizeof buf, pipe)) > 0) printed.append(buf, got);
  status = pipe ? ::pclose(pipe) : -1;
  return printed;
}

void expect_oracle_agrees(const fs::path& deck, const fs::path& out) {
  int status = 0;
  std::string printed = run_command(std::string(PYTHON3) + " '" + CHART_TEST_DIR + "/chart_frames_oracle.py' '" +
                                        deck.string() + "' '" + out.string() + "' 2>&1",
                                    status);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find(" 0 mismatches\n"), std::string::npos) << printed;
}

// Converts, compares the charts with the golden text, checks the package and
// reads every chart back; gives the number of charts.
std::size_t convert_and_verify(const fs::path& deck, const std::string& golden_name) {
  fs::path out = scratch(golden_name) / "out";
  auto converted = convert_pptx_to_pptd(deck.string(), out.string());
  EXPECT_TRUE(converted.ok()) << converted.error();
  if (!converted.ok()) return 0;

  fs::path golden = fs::path(CHART_TEST_DIR) / "golden" / (golden_name + ".charts.yaml");
  std::string blocks = chart_blocks(out);
  if (std::getenv("VEXA_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << blocks;
  EXPECT_EQ(blocks, read_all(golden)) << golden;

  auto manifest = parse_yaml(read_all(out / "presentation.pptd"));
  EXPECT_TRUE(manifest.ok());
  const YamlValue* theme = manifest.ok() ? yaml_lookup(*manifest, "theme") : nullptr;
  std::size_t charts = 0;
  std::set<std::string> chart_ids;
  for (int page = 1; fs::exists(out / "pages" / ("page-" + std::to_string(page) + ".page")); ++page) {
    auto doc = parse_yaml(read_all(out / "pages" / ("page-" + std::to_string(page) + ".page")));
    EXPECT_TRUE(doc.ok()) << page;
    if (!doc.ok()) continue;
    for (const YamlValue& e : *yaml_get_seq(*doc, "elements")) {
      const std::string* type = yaml_get_str(e, "elementType");
      if (!type || *type != "chart") continue;
      ++charts;
      chart_ids.insert(*yaml_get_str(e, "elementId"));
      expect_renderer_reads(e, theme, golden_name + " page " + std::to_string(page));
    }
  }
  // An independent reader sees the same charts: every row as wide as cols.
  std::string cmd = std::string(PYTHON3) +
                    " -c \"import glob, sys, yaml\n"
                    "n = 0\n"
                    "for f in sorted(glob.glob(sys.argv[1] + '/pages/*.page')):\n"
                    "    for e in yaml.safe_load(open(f, encoding='utf-8')).get('elements') or []:\n"
                    "        if e.get('elementType') == 'chart':\n"
                    "            d = e['data']\n"
                    "            assert all(len(r) == len(d['cols']) for r in d['rows']), f\n"
                    "            n += 1\n"
                    "print(n)\" '" +
                    out.string() + "'";
  int status = 0;
  std::string printed = run_command(cmd, status);
  EXPECT_EQ(status, 0) << printed;

  // An independent reading of the frames: which become charts, their names
  // and unrounded bounds.
  expect_oracle_agrees(deck, out);

  CheckOptions options;
  options.input = out.string();
  auto report = check_pptd_dir(out.string(), options);
  EXPECT_TRUE(report.ok());
  if (report.ok()) {
    for (const CheckIssue& issue : report->issues) {
      EXPECT_FALSE(issue.element_id && chart_ids.count(*issue.element_id))
          << issue.file << " " << issue.path.value_or("") << ": " << issue.message;
    }
  }
  EXPECT_EQ(printed, std::to_string(charts) + "\n");
  return charts;
}

TEST(PptdConvertChartDecks, GeneratedDeckWithEveryChartType) {
  if (!fs::exists(fs::path(VEXA_SOURCE_DIR) / "node_modules/pptxgenjs")) GTEST_SKIP() << "npm ci has not run";
  fs::path deck = scratch("generated") / "charts.pptx";
  std::string cmd = "node '" + std::string(CHART_TEST_DIR) + "/make_chart_deck.js' '" + deck.string() + "' '" +
                    VEXA_SOURCE_DIR + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(convert_and_verify(deck, "pptxgenjs-charts"), 10u);
}

TEST(PptdConvertChartDecks, CorpusDecks) {
  struct Deck {
    const char* name;
    std::size_t charts;
  };
  // The 3-D charts of the ShapeCrawler deck and the three 3-D area charts of
  // the python-pptx deck are drawn as their 2-D counterparts.
  for (const Deck& d : {Deck{"python-pptx__cht-chart-type", 31}, Deck{"poi__scatter-chart", 1},
                        Deck{"poi__chart-texture-bg", 1}, Deck{"python-pptx__shp-shapes", 1},
                        Deck{"shapecrawler__084-charts", 2}}) {
    fs::path deck = fs::path(VEXA_SOURCE_DIR) / "testdata/pptx" / (std::string(d.name) + ".pptx");
    EXPECT_EQ(convert_and_verify(deck, d.name), d.charts) << d.name;
  }
}

// Every other real deck with chart parts the machine has: the independent
// reading of its frames agrees with the converted pages.
TEST(PptdConvertChartDecks, OracleOverTheSharedCorpus) {
  fs::path corpus = fs::path(VEXA_SOURCE_DIR) / "../shared/corpus/pptx";
  if (const char* env = std::getenv("VEXA_PPTX_CORPUS")) corpus = env;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no shared corpus";
  std::size_t decks = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.path().extension() != ".pptx" ||
        fs::exists(fs::path(VEXA_SOURCE_DIR) / "testdata/pptx" / e.path().filename()) ||
        read_all(e.path()).find("ppt/charts/chart") == std::string::npos) {
      continue;
    }
    fs::path out = scratch(e.path().stem().string()) / "out";
    auto converted = convert_pptx_to_pptd(e.path().string(), out.string());
    ASSERT_TRUE(converted.ok()) << converted.error();
    expect_oracle_agrees(e.path(), out);
    ++decks;
  }
  EXPECT_GT(decks, 0u);
}

}  // namespace
}  // namespace pptd::convert::charts
