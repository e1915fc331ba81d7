// Node values, the expander's pieces and the small helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "morvel-parser/node_dump.hpp"
#include "morvel-parser/parser.hpp"

namespace morvel {
namespace {

template <std::size_t... I>
void check_every_variant(std::index_sequence<I...>) {
  const char* words[] = {"atom", "mathord", "textord", "op-token", "accent-token", "spacing", "ordgroup", "supsub",
                         "genfrac", "sqrt", "accent", "accentUnder", "op", "operatorname", "font", "text", "color",
                         "color-token", "size", "styling", "sizing", "delimsizing", "leftright", "leftright-right",
                         "middle", "overline", "underline", "rule", "kern", "phantom", "vphantom", "smash", "mclass",
                         "array", "environment", "cr", "infix", "internal", "verb", "href", "url", "raw", "hbox",
                         "horizBrace", "enclose", "lap", "mathchoice", "raisebox", "vcenter", "xArrow", "pmb", "tag",
                         "nonumber", "html", "htmlmathml", "cdArrow", "proofTree"};
  (
      [&] {
        ParseNode n = make_node(std::variant_alternative_t<I, NodeVariant>{}, Mode::text);
        EXPECT_EQ(node_mode(n), Mode::text) << I;
        EXPECT_EQ(node_type_word(n), words[I]);
        EXPECT_EQ(node_variant_number(n), I <= 54 ? int(I) : int(I) + 3);
      }(),
      ...);
}

TEST(morvel_parser_Nodes, EveryVariantHasModeAndWord) {
  check_every_variant(std::make_index_sequence<std::variant_size_v<NodeVariant>>{});
}

TEST(morvel_parser_Nodes, DeepCopyKeepsAbsentPartsAbsent) {
  auto parsed = parse_formula("\\begin{matrix}a\\end{matrix}");
  ASSERT_TRUE(parsed);
  ParseNode copy = copy_node((*parsed)[0]);
  const auto& array = copy.as<nodes::Array>();
  EXPECT_FALSE(array.tags.has_value());
  EXPECT_FALSE(array.column_spacing.has_value());
  EXPECT_EQ(dump_node(copy), dump_node((*parsed)[0]));

  nodes::Array bare;
  ParseNode bare_copy = copy_node(make_node(bare, Mode::math));
  EXPECT_FALSE(bare_copy.as<nodes::Array>().columns.has_value());

  auto html = parse_formula("\\htmlStyle{c}{x}");
  ASSERT_TRUE(html);
  ParseNode html_copy = copy_node((*html)[0]);
  (*html)[0].as<nodes::Html>().attributes["style"] = "changed";
  EXPECT_EQ(html_copy.as<nodes::Html>().attributes.at("style"), "c");
}

TEST(morvel_parser_Nodes, ProofTreesCopyAndReleaseWhole) {
  auto parsed = parse_formula(
      "\\begin{prooftree}\\AxiomC{A}\\UnaryInfC{B}\\AxiomC{C}\\BinaryInfC{D}\\UnaryInfC{E}\\end{prooftree}");
  ASSERT_TRUE(parsed);
  ParseNode copy = copy_node((*parsed)[0]);
  drop_parse_node(std::move((*parsed)[0]));
  const ProofItem& root = copy.as<nodes::ProofTree>().tree;
  ASSERT_EQ(root.premises.size(), 1u);
  ASSERT_EQ(root.premises[0].premises.size(), 2u);
  EXPECT_EQ(root.premises[0].premises[0].premises.size(), 1u);
  EXPECT_EQ(root.premises[0].premises[0].premises[0].conclusion[0].as<nodes::MathOrd>().text, "A");

  ParseNode empty = make_node(nodes::SupSub{}, Mode::math);
  drop_parse_node(std::move(empty));
}

TEST(morvel_parser_Nodes, ErrorLocations) {
  auto r = parse_formula("ab}");
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().loc);
  EXPECT_EQ(*r.error().loc, (SourceLocation{2, 3}));
  auto undefined = parse_formula("x+\\foo");
  ASSERT_FALSE(undefined);
  EXPECT_EQ(*undefined.error().loc, (SourceLocation{2, 6}));
  auto only_infix = parse_formula("a\\over b\\over c");
  ASSERT_FALSE(only_infix);
  EXPECT_FALSE(only_infix.error().loc);
}

TEST(morvel_parser_Nodes, CharWithLetterGivesCodePointZero) {
  auto r = parse_formula("\\char x");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].as<nodes::TextOrd>().text, std::string(1, '\0'));
}

TEST(morvel_parser_Nodes, SplitNumberList) {
  auto three = split_number_list(" 1 , 0.5,2e1 ", 3);
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, (std::vector<float>{1.0f, 0.5f, 20.0f}));
  EXPECT_FALSE(split_number_list("1,2", 3));
  EXPECT_FALSE(split_number_list("1,x,2", 3));
  EXPECT_FALSE(split_number_list("1,0x10,2", 3));
  auto four = split_number_list("inf,-Infinity,NaN,+1", 4);
  ASSERT_TRUE(four);
  EXPECT_TRUE(std::isinf((*four)[0]));
  EXPECT_TRUE(std::isnan((*four)[2]));
}

TEST(morvel_parser_Nodes, ExpanderScopes) {
  MacroNamespace ns;
  ns.define("\\a", MacroDefinition{std::string("0")});
  ns.begin_group();
  ns.define("\\a", MacroDefinition{std::string("1")});
  ns.begin_group();
  ns.define_global("\\a", MacroDefinition{std::string("2")});
  ns.define("\\a", MacroDefinition{std::string("3")});
  ns.end_group();
  EXPECT_EQ(std::get<std::string>(ns.find("\\a")->value), "2");
  ns.end_group();
  EXPECT_EQ(std::get<std::string>(ns.find("\\a")->value), "2");
  ns.end_group();  // no group open: nothing happens
  EXPECT_TRUE(ns.find("\\a"));
}

TEST(morvel_parser_Nodes, SubstituteArgs) {
  auto body = lex_to_stack("#2#1##x#3");
  auto out = substitute_args(body, {lex_to_stack("a"), lex_to_stack("bc")});
  ASSERT_TRUE(out);
  std::string reading;
  for (auto it = out->rbegin(); it != out->rend(); ++it) reading += it->text + ",";
  EXPECT_EQ(reading, "b,c,a,#,x,#,3,");
  EXPECT_EQ(text_macro_arg_count("#1#2##3"), 2u);
  EXPECT_EQ(text_macro_arg_count("#2"), 0u);
}

TEST(morvel_parser_Nodes, BuiltinMacrosAreFreshForEveryParse) {
  const std::string builtin = dump_nodes(*parse_formula("\\lq"));
  // Redefined globally, locally and inside a group: never seen by the next parse.
  for (const char* tex : {"\\gdef\\lq{x}\\lq", "\\def\\lq{x}\\lq", "{\\def\\lq{x}}\\lq",
                          "\\renewcommand{\\lq}{x}\\lq"}) {
    auto parsed = parse_formula(tex);
    ASSERT_TRUE(parsed.ok()) << tex;
    EXPECT_EQ(dump_nodes(*parse_formula("\\lq")), builtin) << tex;
  }
  // A local redefinition ends with its group; the built-in meaning is back.
  EXPECT_TRUE(dump_nodes(*parse_formula("{\\def\\lq{x}}\\lq")).ends_with(builtin));
  EXPECT_NE(dump_nodes(*parse_formula("\\def\\lq{x}\\lq")), builtin);
}

}  // namespace
}  // namespace morvel
