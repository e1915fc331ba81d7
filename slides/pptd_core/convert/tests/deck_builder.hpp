#pragma once
// Small PPTX packages for tests: a presentation with slides, layouts, a master,
// a theme and whatever extra parts a test adds or damages.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "zip_builder.hpp"

namespace pptd::convert::testing {

inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline std::string rels_xml(const std::vector<std::array<std::string, 3>>& rels) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"x\">";
  for (const auto& [id, type, target] : rels) {
    out += "<Relationship Id=\"" + id + "\" Type=\"" + std::string(kRelNs) + "/" + type + "\" Target=\"" +
           target + "\"/>";
  }
  return out + "</Relationships>";
}

inline const char* kTheme =
    "<a:theme xmlns:a=\"a\"><a:themeElements><a:clrScheme name=\"t\">"
    "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1><a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2>"
    "<a:custom><a:srgbClr val=\"123456\"/></a:custom>"
    "</a:clrScheme></a:themeElements></a:theme>";

struct Deck {
  std::map<std::string, std::string> parts;

  // n slides on one layout and master; slide k (1-based) at ppt/slides/slide{k}.xml.
  static Deck basic(int slides) {
    Deck d;
    std::string ids, rels;
    std::vector<std::array<std::string, 3>> pres_rels;
    for (int k = 1; k <= slides; ++k) {
      std::string n = std::to_string(k);
      ids += "<p:sldId id=\"" + std::to_string(255 + k) + "\" r:id=\"rId" + std::to_string(10 + k) + "\"/>";
      pres_rels.push_back({"rId" + std::to_string(10 + k), "slide", "slides/slide" + n + ".xml"});
      d.parts["ppt/slides/slide" + n + ".xml"] = "<p:sld xmlns:p=\"p\"><p:cSld><p:spTree/></p:cSld></p:sld>";
      d.parts["ppt/slides/_rels/slide" + n + ".xml.rels"] =
          rels_xml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}});
    }
    d.parts["ppt/presentation.xml"] =
        "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst>" + ids +
        "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"5143500\"/></p:presentation>";
    d.parts["ppt/_rels/presentation.xml.rels"] = rels_xml(pres_rels);
    d.parts["ppt/slideLayouts/slideLayout1.xml"] = "<p:sldLayout xmlns:p=\"p\"><p:cSld/></p:sldLayout>";
    d.parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
        rels_xml({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
    d.parts["ppt/slideMasters/slideMaster1.xml"] =
        "<p:sldMaster xmlns:p=\"p\"><p:cSld/><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" "
        "accent1=\"accent1\"/></p:sldMaster>";
    d.parts["ppt/theme/theme1.xml"] = kTheme;
    d.parts["docProps/core.xml"] =
        "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title>  Deck &amp; Co  </dc:title></cp:coreProperties>";
    return d;
  }

  std::string zip(const std::vector<ZipEntryPlan>& extra = {}) const {
    std::vector<ZipEntryPlan> entries;
    for (const auto& [name, data] : parts) entries.push_back({name, data});
    for (const auto& e : extra) entries.push_back(e);
    return build_zip(entries);
  }
};

}  // namespace pptd::convert::testing
