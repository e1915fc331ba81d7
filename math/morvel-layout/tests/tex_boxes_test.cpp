// Box sizes against real TeX's for the corpus formulas (tests/tex_boxes, made by
// generate.sh with LaTeX at 10pt, text style). Heights and depths follow TeX
// closely; widths run a few percent short wherever scripts appear, because TeX
// sets scripts in fonts drawn for 7pt and 5pt (relatively wider) where the math
// faces scale one design size.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "layout_test_support.hpp"
#include "morvel-parser/tests/formula_corpus.hpp"

namespace morvel {
namespace {

std::map<std::string, std::string> corpus() {
  std::map<std::string, std::string> out;
  for (auto& f : read_formula_corpus()) out[f.id] = std::move(f.tex);
  return out;
}

// The boxes TeX gave, from a file of "ID width height depth" lines (em).
struct TexBox {
  std::string id;
  double w, h, d;
};
std::vector<TexBox> read_tex_boxes(const std::string& name) {
  std::vector<TexBox> out;
  std::ifstream in(std::string(VEXA_TEST_DIR) + "/tex_boxes/" + name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TexBox box;
    fields >> box.id >> box.w >> box.h >> box.d;
    out.push_back(std::move(box));
  }
  return out;
}

TEST(MorvelLayoutTexBoxes, HeightsDepthsAndWidthsFollowTeX) {
  const auto formulas = corpus();
  int compared = 0, close_vertical = 0, close_width = 0, near_width = 0;
  std::ostringstream report;
  for (const auto& [id, w, h, d] : read_tex_boxes("tex_boxes.txt")) {
    auto it = formulas.find(id);
    ASSERT_NE(it, formulas.end()) << id;
    auto parsed = parse_formula(it->second);
    if (!parsed.ok()) continue;  // commands the parser does not know yet
    const LayoutBox box = layout_expression(*parsed, LayoutOptions{});
    ++compared;
    const bool vertical = std::abs(box.height - h) <= 0.05 && std::abs(box.depth - d) <= 0.05;
    const bool width = std::abs(box.width - w) <= 0.02 * w + 0.05;
    close_vertical += vertical;
    close_width += width;
    near_width += std::abs(box.width - w) <= 0.1 * w;
    if (!vertical || !width)
      report << id << " w " << box.width << "/" << w << " h " << box.height << "/" << h << " d " << box.depth << "/"
             << d << "  " << it->second << "\n";
  }
  ASSERT_GT(compared, 50);
  // Delimiters of \left…\right never come out shorter than their body, which makes
  // those around lopsided bodies a size taller than TeX's.
  EXPECT_GE(close_vertical * 100, compared * 85) << report.str();
  EXPECT_GE(near_width * 10, compared * 9) << report.str();
  std::cout << close_vertical << " of " << compared << " within 0.05 em in height and depth; " << close_width
            << " within 2% and " << near_width << " within 10% in width\n";
}

// The constructs of tests/tex_boxes/constructs.txt (generate_constructs.sh).
TEST(MorvelLayoutTexBoxes, ConstructsFollowTeX) {
  std::map<std::string, std::string> formulas;
  {
    std::ifstream in(std::string(VEXA_TEST_DIR) + "/tex_boxes/constructs.txt");
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') formulas[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
  }
  int compared = 0, close_vertical = 0;
  std::ostringstream report;
  for (const auto& [id, w, h, d] : read_tex_boxes("tex_constructs.txt")) {
    const auto it = formulas.find(id);
    ASSERT_NE(it, formulas.end()) << id;
    const LayoutBox box = layout_expression(testing::parse_ok(it->second), LayoutOptions{});
    ++compared;
    const bool vertical = std::abs(box.height - h) <= 0.05 && std::abs(box.depth - d) <= 0.05;
    close_vertical += vertical;
    report << (vertical ? "  " : "! ") << id << " w " << box.width << "/" << w << " h " << box.height << "/" << h
           << " d " << box.depth << "/" << d << "  " << it->second << "\n";
  }
  ASSERT_EQ(compared, static_cast<int>(formulas.size()));
  std::cout << report.str();
  EXPECT_GE(close_vertical * 10, compared * 6) << report.str();
}

}  // namespace
}  // namespace morvel
