#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "pptd_core/document/yaml_access.hpp"
#include "pptd_core/document/yaml_debug.hpp"
#include "pptd_core/document/yaml_reader.hpp"

namespace pptd {
namespace {

YamlValue parse_ok(std::string_view text) {
  auto r = parse_yaml(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : YamlValue();
}

TEST(PptdYamlReader, ScalarKindsFollowTheCoreSchema) {
  struct Case {
    const char* text;
    const char* form;
  } cases[] = {
      {"12", "Number(12)"},
      {"-3", "Number(-3)"},
      {"+5", "Number(5)"},
      {"0o17", "Number(15)"},
      {"0x1F", "Number(31)"},
      {"18446744073709551615", "Number(18446744073709551615)"},
      {"-9223372036854775808", "Number(-9223372036854775808)"},
      {"18446744073709551616", "Number(18446744073709551616.0)"},
      {"1.5", "Number(1.5)"},
      {"1e3", "Number(1000.0)"},
      {"1.", "Number(1.0)"},
      {".5", "Number(0.5)"},
      {".inf", "Number(.inf)"},
      {"-.Inf", "Number(-.inf)"},
      {".NaN", "Number(.nan)"},
      {"1e400", "Number(.inf)"},
      {"'12'", "String(\"12\")"},
      {"\"1.5\"", "String(\"1.5\")"},
      {"~", "Null"},
      {"NULL", "Null"},
      {"", "Null"},
      {"True", "Bool(true)"},
      {"FALSE", "Bool(false)"},
      {"yes", "String(\"yes\")"},
      {"1_000", "String(\"1_000\")"},
      {"0777", "Number(777)"},
      {"[1, 1.0, '1']", "Sequence [Number(1), Number(1.0), String(\"1\")]"},
      {"{a: 1, 2: b}", "Mapping {\"a\": Number(1), Number(2): String(\"b\")}"},
      {"!thing 12", "TaggedValue { tag: !thing, value: Number(12) }"},
      {"!!str 12", "TaggedValue { tag: !!str, value: String(\"12\") }"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_form(parse_ok(c.text)), c.form) << c.text;
}

TEST(PptdYamlReader, IntegersStayApartFromFloats) {
  YamlValue v = parse_ok("[5, 5.0, -5]");
  EXPECT_EQ(v.items()[0].as_number().rep, YamlNumber::Rep::Unsigned);
  EXPECT_EQ(v.items()[1].as_number().rep, YamlNumber::Rep::Float);
  EXPECT_EQ(v.items()[2].as_number().rep, YamlNumber::Rep::Signed);
  EXPECT_NE(v.items()[0], v.items()[1]);
  // ...so a mapping may hold both as keys.
  EXPECT_TRUE(parse_yaml("{5: a, 5.0: b}").ok());
}

TEST(PptdYamlReader, LookupsLookThroughTagsButMatchOnlyPlainStringKeys) {
  YamlValue page = parse_ok(
      "size: !dims [960, 540.5]\n"
      "quoted: ['960', '540']\n"
      "n: !anything 12\n"
      "s: !note text\n"
      "Name: upper\n"
      "1: integer key\n"
      "!k tagged: key\n"
      "empty: ''\n");
  const auto* size = yaml_get_seq(page, "size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(yaml_as_f64(&(*size)[0]), 960.0);
  EXPECT_EQ(yaml_as_f64(&(*size)[1]), 540.5);
  const auto* quoted = yaml_get_seq(page, "quoted");
  EXPECT_EQ(yaml_as_f64(&(*quoted)[0]), std::nullopt);
  EXPECT_EQ(yaml_as_f64(yaml_lookup(page, "n")), 12.0);
  ASSERT_NE(yaml_get_str(page, "s"), nullptr);
  EXPECT_EQ(*yaml_get_str(page, "s"), "text");
  EXPECT_EQ(yaml_lookup(page, "name"), nullptr);
  EXPECT_EQ(yaml_lookup(page, "1"), nullptr);
  EXPECT_EQ(yaml_lookup(page, "tagged"), nullptr);
  EXPECT_EQ(yaml_get_mapping(page, "empty"), nullptr);
  ASSERT_NE(yaml_get_str(page, "empty"), nullptr);
  EXPECT_EQ(*yaml_get_str(page, "empty"), "");
  EXPECT_EQ(yaml_as_f64(yaml_lookup(parse_ok("x: -3"), "x")), -3.0);
}

TEST(PptdYamlReader, MappingsKeepOrderAndDeletionMovesTheLastPair) {
  YamlValue el = parse_ok("elementId: a\nelementType: text\nbounds: [0,0,1,1]\nrotation: .inf\n"
                          "opacity: '1'\ncontent: {text: x}\n");
  el.erase("rotation");
  std::vector<std::string> keys;
  for (const YamlPair& p : el.pairs()) keys.push_back(p.key.as_string());
  EXPECT_EQ(keys, (std::vector<std::string>{"elementId", "elementType", "bounds", "content", "opacity"}));
  el.set("elementType", YamlValue::string("shape"));
  el.set("fill", YamlValue::null());
  EXPECT_EQ(el.pairs()[1].value.as_string(), "shape");
  EXPECT_EQ(el.pairs().back().key.as_string(), "fill");
}

TEST(PptdYamlReader, AliasesCopyTheirAnchor) {
  YamlValue v = parse_ok("a: &b [1, 2]\nc: *b\n");
  EXPECT_EQ(*yaml_lookup(v, "a"), *yaml_lookup(v, "c"));
}

TEST(PptdYamlReader, ErrorsNameLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a: 1\nb: 2\na: 3\n", "duplicate entry with key \"a\" at line 3 column 1"},
      {"x:\n  - {k: 1, k: 2}\n", "duplicate entry with key \"k\" at line 2 column 12"},
      {"a: 1\n---\nb: 2\n", "more than one document in the stream at line 2 column 1"},
      {"a: *nope\n", "unknown anchor nope at line 1 column 4"},
      {"a: [1, 2\nb: 3\n",
       "while parsing a flow sequence at line 1 column 4, did not find expected ',' or ']' at line 2 column 2"},
  };
  for (const Case& c : cases) {
    auto r = parse_yaml(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(PptdYamlReader, RefusesTreesThatWouldExhaustMemoryOrStack) {
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string prev(1, static_cast<char>(c - 1));
    laughs += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
              ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  auto bomb = parse_yaml(laughs);
  ASSERT_FALSE(bomb.ok());
  EXPECT_NE(bomb.error().find("repetition limit exceeded at line"), std::string::npos) << bomb.error();

  auto deep = parse_yaml(std::string(100000, '[') + std::string(100000, ']'));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().find("recursion limit exceeded at line 1"), std::string::npos) << deep.error();
}

TEST(PptdYamlReader, EmptyStreamIsNull) {
  EXPECT_TRUE(parse_ok("").is_null());
  EXPECT_TRUE(parse_ok("# only a comment\n").is_null());
}

// An empty collection as the first value read once offset an empty stack's storage.
TEST(PptdYamlReader, EmptyCollectionsAnywhere) {
  EXPECT_TRUE(parse_ok("{}").is_mapping());
  EXPECT_TRUE(parse_ok("[]").is_sequence());
  YamlValue nested = parse_ok("a: {}\nb: [[], {}]\n");
  ASSERT_TRUE(nested.is_mapping());
  ASSERT_EQ(nested.pairs().size(), 2u);
  EXPECT_TRUE(nested.pairs()[0].value.is_mapping());
  ASSERT_EQ(nested.pairs()[1].value.items().size(), 2u);
}

TEST(PptdYamlReader, ReadFileMessagesNameThePath) {
  auto missing = read_yaml_file("/nonexistent/deck.pptd");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "I/O error at /nonexistent/deck.pptd: No such file or directory");

  std::string bad = std::string(VEXA_TEST_DIR) + "/yaml/bad_flow.yaml";
  auto invalid = read_yaml_file(bad);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), "invalid YAML in " + bad +
                                 ": while parsing a flow sequence at line 1 column 4, did not find "
                                 "expected ',' or ']' at line 2 column 2");
}

}  // namespace
}  // namespace pptd
