// Items to TeX.
#include <gtest/gtest.h>

#include "morvel-mhchem/texify.hpp"

namespace morvel::mhchem {
namespace {

using R = ChemItem;

std::string tex(ChemList items, bool inner = false) {
  auto out = texify(items, inner);
  return out ? *out : "ERROR " + out.error().display();
}

std::string one(ChemItem item) { return tex(ChemList{std::move(item)}, true); }

ChemList texts(std::initializer_list<const char*> ts) {
  ChemList out;
  for (const char* t : ts) out.push_back(R::of_text(t));
  return out;
}

TEST(morvel_mhchem_Texify, OuterBraces) {
  EXPECT_EQ(tex({}), "");
  EXPECT_EQ(tex(texts({"a", "b"})), "{ab}");
  EXPECT_EQ(tex(texts({"a"}), true), "a");
  EXPECT_EQ(tex({R::of_text("a"), R::record("1st-level escape").with("p1", "&")}), "a& ");
  EXPECT_EQ(tex({R::record("chemfive").with_list("o", texts({""}))}), "");
}

TEST(morvel_mhchem_Texify, Records) {
  const struct {
    ChemItem item;
    const char* expected;
  } cases[] = {
      {R::record("arrow").with("r", "->").with_list("rd", {}).with_list("rq", {}), R"(\xrightarrow{})"},
      {R::record("arrow").with("r", "->").with_list("rd", {}).with_list("rq", texts({"x"})), R"(\xrightarrow[{x}]{})"},
      {R::record("arrow").with("r", "\u21CC").with_list("rd", texts({"a"})), R"(\xrightleftharpoons{a})"},
      {R::record("text").with("p1", "a b"), R"(\text{a b})"},
      {R::record("text").with("p1", "x_a b-c d-e"), R"(\mathrm{x_a~b\text{-}c~d\text{-}e})"},
      {R::record("rm").with("p1", "kg"), R"(\mathrm{kg})"},
      {R::record("tex-math").with("p1", "x"), "x "},
      {R::record("state of aggregation").with_list("p1", texts({"(aq)"})), R"(\mskip2mu (aq))"},
      {R::record("state of aggregation subscript").with_list("p1", texts({"(s)"})), R"(\mskip1mu (s))"},
      {R::record("frac").with("p1", "1").with("p2", "2"),
       R"(\mathchoice{\textstyle\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}}{\frac{1}{2}})"},
      {R::record("pu-frac").with_list("p1", texts({"J"})).with_list("p2", texts({"s"})),
       R"(\mathchoice{\textstyle\frac{J}{s}}{\frac{J}{s}}{\frac{J}{s}}{\frac{J}{s}})"},
      {R::record("frac-ce").with_list("p1", texts({"a"})).with_list("p2", texts({"b"})), R"(\frac{a}{b})"},
      {R::record("overset").with_list("p1", texts({"a"})).with_list("p2", texts({"b"})), R"(\overset{a}{b})"},
      {R::record("underbrace").with_list("p1", texts({"a"})).with_list("p2", texts({"b"})), R"(\underbrace{a}_{b})"},
      {R::record("color").with("color1", "red").with_list("color2", texts({"x"})), R"({\color{red}{x}})"},
      {R::record("color0").with("color", "red"), R"(\color{red})"},
      {R::record("comma enumeration L").with("p1", ","), R"({,}\mkern6mu )"},
      {R::record("operator").with("kind_", "$\\approx$"), R"( {}\approx{} )"},
      {R::record("operator").with("kind_", "(v)"), R"( \downarrow{} )"},
      {R::record("bond").with("kind_", "3"), R"({\equiv})"},
      {R::record("bond").with("kind_", "-~-"), R"({\mathrlap{\raisebox{-.2em}{$-$}}\mathrlap{\raisebox{.2em}{$-$}}\tripledash})"},
      {R::record("entitySkip"), "~"},
      {R::record(" / "), R"(\,/\,)"},
      {R::record("electron dot"), R"(\mkern1mu \bullet\mkern1mu )"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.item), c.expected) << c.item.text;
}

TEST(morvel_mhchem_Texify, Chemfive) {
  const auto five = [](ChemList a, ChemList b, ChemList p, ChemList o, ChemList q, ChemList d,
                       const char* type = nullptr) {
    ChemItem r = R::record("chemfive");
    r.with_list("a", std::move(a)).with_list("b", std::move(b)).with_list("p", std::move(p));
    r.with_list("o", std::move(o)).with_list("q", std::move(q)).with_list("d", std::move(d));
    if (type) r.with("dType", type);
    return one(std::move(r));
  };
  EXPECT_EQ(five(texts({"-2"}), {}, {}, texts({"X"}), {}, {}), R"({-2}\,X)");
  EXPECT_EQ(five({}, {}, {}, texts({"+X"}), {}, {}), R"({+X})");
  EXPECT_EQ(five({}, {}, {}, texts({"X"}), texts({"3"}), texts({"2"}), "kv"), R"(X{\vphantom{X}}^{2}_{\smash[t]{3}})");
  EXPECT_EQ(five({}, {}, {}, texts({"X"}), texts({"3"}), texts({"2"})),
            R"(X{\vphantom{X}}_{\smash[t]{3}}{\vphantom{X}}^{2})");
  EXPECT_EQ(five({}, {}, {}, texts({"X"}), texts({"3"}), texts({"II"}), "oxidation"),
            R"(X{\vphantom{X}}^{II}{\vphantom{X}}_{\smash[t]{3}})");
  EXPECT_EQ(five({}, texts({"14"}), {}, texts({"C"}), {}, {}),
            R"({\vphantom{X}}^{\hphantom{14}}_{\hphantom{}}{\vphantom{X}}^{\smash[t]{\vphantom{2}}\mathllap{14}})"
            R"(_{\vphantom{2}\mathllap{\smash[t]{}}}C)");
}

TEST(morvel_mhchem_Texify, Failures) {
  EXPECT_EQ(one(R::record("bond").with("kind_", "x")), "ERROR mhchem: Unknown bond (x)");
  EXPECT_EQ(one(R::record("operator").with("kind_", "x")), "ERROR mhchem: Unknown operator (x)");
  EXPECT_EQ(one(R::record("arrow").with("r", "=>")), "ERROR mhchem: unknown arrow =>");
  EXPECT_EQ(one(R::record("zap")), "ERROR mhchem: texify: unknown type (zap)");
  // A failure deep inside a list ends the whole conversion.
  EXPECT_EQ(one(R::record("color").with_list("color2", {R::record("bond").with("kind_", "?")})),
            "ERROR mhchem: Unknown bond (?)");
}

}  // namespace
}  // namespace morvel::mhchem
