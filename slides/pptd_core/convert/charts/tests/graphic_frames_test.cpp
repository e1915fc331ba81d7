// Chart frames of a slide: the chart part through its relationship, the
// frame's name and unrounded bounds, and what drops a frame or fails.

#include <gtest/gtest.h>

#include "chart_test_support.hpp"
#include "deck_builder.hpp"
#include "pptd_core/convert/graphic_frames.hpp"
#include "pptd_core/log/log.hpp"

namespace pptd::convert {
namespace {

using charts::testing::chart_space;
using charts::testing::flow;
using charts::testing::num_cache;
using charts::testing::ser;
using charts::testing::xml;

const std::string kChart = chart_space("<c:pieChart>" + ser(0, "P", "<c:val>" + num_cache({"1"}) + "</c:val>") +
                                       "</c:pieChart>");

std::string frame(const std::string& name_attr, const std::string& rid, int x = 127000) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\"" + name_attr +
         "/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" + std::to_string(x) +
         "\" y=\"254000\"/><a:ext cx=\"1270635\" cy=\"635000\"/></p:xfrm><a:graphic><a:graphicData><c:chart r:id=\"" +
         rid + "\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

XmlNode slide(const std::string& tree) {
  return xml("<p:sld xmlns:p=\"p\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:c=\"c\"><p:cSld><p:spTree>" + tree +
             "</p:spTree></p:cSld></p:sld>");
}

struct PackagePlan {
  std::vector<testing::ZipEntryPlan> extra;
  RelationshipMap rels{{"rId2", "../charts/chart1.xml"}};
};

base::Result<std::vector<YamlValue>> convert(const XmlNode& root, const PackagePlan& run) {
  auto archive = ZipArchive::open(testing::build_zip(run.extra));
  if (!archive.ok()) return base::fail(archive.error());
  return convert_graphic_frame(root, run.rels, "ppt/slides/slide1.xml", *archive, {}, {}, 1);
}

std::string ids_and_bounds(const base::Result<std::vector<YamlValue>>& r) {
  if (!r.ok()) return "error: " + r.error();
  std::string out;
  for (const YamlValue& e : *r) {
    out += flow(*e.find("elementId")) + " " + flow(*e.find("bounds")) + ";";
  }
  return out;
}

TEST(PptdConvertGraphicFrames, ChartElementsFromFrames) {
  PackagePlan run{{{"ppt/charts/chart1.xml", kChart}}};
  auto r = convert(slide(frame(" name=\"Chart 1\"", "rId2")), run);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 1u);
  // elementId and bounds come after every chart key.
  const auto& pairs = r->front().pairs();
  EXPECT_EQ(flow(pairs[pairs.size() - 2].key), "elementId");
  EXPECT_EQ(flow(pairs.back().key), "bounds");
  EXPECT_EQ(ids_and_bounds(r), "Chart 1 [10, 20, 100.05, 50];");

  // Inside a group that halves the child scale: halved and shifted, not rounded.
  std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"2\" name=\"G\"/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"1270000\" "
      "y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"2540000\" "
      "cy=\"2540000\"/></a:xfrm></p:grpSpPr>" +
      frame(" name=\"Inner\"", "rId2") + "</p:grpSp>";
  EXPECT_EQ(ids_and_bounds(convert(slide(group), run)), "Inner [105, 10, 50.025, 25];");
}

TEST(PptdConvertGraphicFrames, FramesThatGiveNothing) {
  PackagePlan run{{{"ppt/charts/chart1.xml", kChart}}};
  struct Case {
    std::string name;
    std::string tree;
    PackagePlan run;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"no relationships", frame(" name=\"C\"", "rId2"), {run.extra, {}}, ""},
      {"no name", frame("", "rId2"), run, ""},
      {"unknown relationship", frame(" name=\"C\"", "rId7"), run, ""},
      {"absent chart part", frame(" name=\"C\"", "rId2"), {{}, run.rels}, ""},
      {"a chart we do not convert", frame(" name=\"C\"", "rId2"),
       {{{"ppt/charts/chart1.xml", chart_space("<c:bar3DChart/>")}}, run.rels}, ""},
      {"a table frame", "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"T\"/></p:nvGraphicFramePr>"
                        "<p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData>"
                        "<a:tbl/></a:graphicData></a:graphic></p:graphicFrame>",
       run, ""},
      {"no xfrm, then a good frame", "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"N\"/>"
                                     "</p:nvGraphicFramePr><a:graphic><a:graphicData><c:chart r:id=\"rId2\"/>"
                                     "</a:graphicData></a:graphic></p:graphicFrame>" +
                                         frame(" name=\"C\"", "rId2", 0),
       run, "C [0, 20, 100.05, 50];"},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_and_bounds(convert(slide(c.tree), c.run)), c.expected) << c.name;
}

TEST(PptdConvertGraphicFrames, DamagedChartPartIsLeftOutWithAWarning) {
  // A bad checksum and bad deflate data: the chart goes, its neighbour stays.
  testing::ZipEntryPlan bad_crc{"ppt/charts/chart1.xml", kChart};
  bad_crc.crc_delta = 1;
  testing::ZipEntryPlan garbled{"ppt/charts/chart1.xml", kChart};
  garbled.garbled = true;
  for (const testing::ZipEntryPlan& damaged : {bad_crc, garbled}) {
    testing::ZipEntryPlan good{"ppt/charts/chart2.xml", kChart};
    PackagePlan run{{damaged, good}};
    run.rels["rId3"] = "../charts/chart2.xml";
    std::vector<HeldRecord> held;
    base::Result<std::vector<YamlValue>> r = std::vector<YamlValue>{};
    {
      LogHold hold(held);
      r = convert(slide(frame(" name=\"C\"", "rId2") + frame(" name=\"D\"", "rId3")), run);
    }
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(ids_and_bounds(r), "D [10, 20, 100.05, 50];");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].message.rfind("chart C on slide 1 left out: failed to read ppt/charts/chart1.xml (", 0), 0u)
        << held[0].message;
  }
}

}  // namespace
}  // namespace pptd::convert
