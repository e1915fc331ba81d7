// The converter's YAML dialect: key orders, quoting, blocks, numbers, theme
// colour references; and a property test that every tree it writes reads back
// equal with our reader and with PyYAML.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/key_order.hpp"
#include "pptd_core/convert/numbers.hpp"
#include "pptd_core/convert/yaml_emit.hpp"
#include "pptd_core/document/yaml_reader.hpp"
#include "base/testing/temp_dir.hpp"

namespace pptd::convert {
namespace {

YamlValue S(std::string s) { return YamlValue::string(std::move(s)); }
YamlValue F(double d) { return YamlValue::number(YamlNumber::from_float(d)); }
YamlValue U(std::uint64_t u) { return YamlValue::number(YamlNumber::from_unsigned(u)); }
YamlValue I(std::int64_t i) { return YamlValue::number(YamlNumber::from_signed(i)); }
YamlValue L(std::vector<YamlValue> items) { return YamlValue::sequence(std::move(items)); }
YamlValue M(std::initializer_list<std::pair<std::string_view, YamlValue>> pairs) {
  YamlValue m = YamlValue::mapping();
  for (const auto& [k, v] : pairs) m.set(k, v);
  return m;
}

TEST(ConvertYamlScalar, QuotingRules) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "\"\""},           {"#4472C4", "\"#4472C4\""}, {"$accent1", "$accent1"},
      {"1.5", "\"1.5\""},     {"-2", "\"-2\""},           {"Yes", "\"Yes\""},
      {"y", "y"},             {"1,5", "1,5"},             {"a: b", "\"a: b\""},
      {"x #1", "\"x #1\""},   {"x#1", "x#1"},             {"true", "\"true\""},
      {"C:\\a", "C:\\a"},     {"\"q\"", "\"\\\"q\\\"\""}, {"a ", "\"a \""},
      {"-", "\"-\""},         {"- a", "\"- a\""},         {"--x", "\"--x\""},
      {"-x", "-x"},           {"inf", "\"inf\""},         {"NaN", "\"NaN\""},
      {"1e5", "\"1e5\""},     {".5", "\".5\""},           {"Off", "\"Off\""},
      // Mended: what a YAML reader would not give back as this string.
      {"0x10", "\"0x10\""},   {"0o17", "\"0o17\""},       {".inf", "\".inf\""},
      {".nan", "\".nan\""},   {"x:", "\"x:\""},           {" x", "\" x\""},
      {"1_000", "\"1_000\""}, {"1:20", "\"1:20\""},       {"2001-12-14", "\"2001-12-14\""},
      {"=", "\"=\""},         {"<<", "\"<<\""},           {"---", "\"---\""},
      {"a\nb", "\"a\\nb\""},  {"a\tb", "\"a\\tb\""},      {"a\rb", "\"a\\rb\""},
      {"a\x01z", "\"a\\x01z\""}, {"a\xC2\x85z", "\"a\\Nz\""}, {"a\xE2\x80\xA8z", "\"a\\Lz\""},
      {"\xEF\xBB\xBFz", "\"\\uFEFFz\""}, {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_yaml_scalar(S(c.in)), c.out) << c.in;
}

TEST(ConvertYamlScalar, Numbers) {
  struct Case {
    YamlValue v;
    const char* out;
  } cases[] = {
      {F(3.0), "3"},
      {F(1e16), "10000000000000000"},
      {F(0.1), "0.1"},
      {F(-0.0), "0"},
      {F(0.00000015), "0.00000015"},
      {F(-3), "-3"},
      {F(12.75), "12.75"},
      {F(8999999999999999.0), "8999999999999999"},
      {U(18446744073709551615ull), "18446744073709551615"},
      {I(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      // Mended: what the YAML core schema reads back as these floats.
      {F(std::numeric_limits<double>::quiet_NaN()), ".nan"},
      {F(std::numeric_limits<double>::infinity()), ".inf"},
      {F(-std::numeric_limits<double>::infinity()), "-.inf"},
      {YamlValue::null(), "null"},
      {YamlValue::boolean(false), "false"},
      {L({}), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_yaml_scalar(c.v), c.out);
}

TEST(ConvertYamlNumbers, IntegerWhenWholeAndRounding) {
  EXPECT_EQ(number_value(90.0), U(90));
  EXPECT_EQ(number_value(-2.0), I(-2));
  EXPECT_EQ(number_value(-0.0), U(0));
  EXPECT_EQ(number_value(0.5), F(0.5));
  EXPECT_EQ(number_value(1e30), U(std::numeric_limits<std::uint64_t>::max()));  // saturates
  EXPECT_EQ(number_value(-1e30), I(std::numeric_limits<std::int64_t>::min()));
  EXPECT_TRUE(number_value(std::nan("")).as_number().rep == YamlNumber::Rep::Float);
  EXPECT_EQ(round_to(2.12132034, 4), 2.1213);
  EXPECT_EQ(round_to(-0.00005, 4), -0.0001);  // halves away from zero
  EXPECT_EQ(round_half_away(2.5), 3);
  EXPECT_EQ(parse_decimal("+1.5e2"), 150);
  EXPECT_FALSE(parse_decimal("1a"));
  EXPECT_FALSE(parse_decimal(""));
  EXPECT_FALSE(parse_decimal("+-1"));
  // Whole numbers read as the general conversion reads them, sign of zero included.
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  for (const Case& c : std::vector<Case>{{"0", 0.0},
                                         {"-0", -0.0},
                                         {"+0", 0.0},
                                         {"007", 7.0},
                                         {"-45", -45.0},
                                         {"999999999999999", 999999999999999.0},
                                         {"-999999999999999", -999999999999999.0},
                                         {"12345678901234567", 12345678901234567.0},
                                         {"99999999999999999999", 1e20},
                                         {"12.5", 12.5},
                                         {"-", std::nullopt},
                                         {"+", std::nullopt},
                                         {"--1", std::nullopt},
                                         {"1-", std::nullopt},
                                         {" 1", std::nullopt}}) {
    auto got = parse_decimal(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(*got, *c.want) << c.text;
    EXPECT_EQ(std::signbit(*got), std::signbit(*c.want)) << c.text;
  }
}

TEST(ConvertYamlDocument, PageAndManifestLayout) {
  YamlValue page = M({{"elements",
                       L({M({{"bounds", L({F(48), F(30.5), F(864), F(80)})},
                             {"content", M({{"align", S("left")}, {"zzz", U(1)}, {"text", S("line one\nline two")}})},
                             {"elementType", S("text")},
                             {"elementId", S("Title 1")}}),
                          M({}),
                          M({{"fill", M({{"color", S("#4472C4")}, {"type", S("solid")}})},
                             {"elementType", S("shape")},
                             {"elementId", S("Rectangle 3")}})})},
                      {"pageType", S("content")}});
  ThemeColors colors{{"accent1", "#4472c4"}};
  EXPECT_EQ(render_pptd_document(page, colors),
            "pageType: content\n"
            "elements:\n"
            "  - elementId: Title 1\n"
            "    elementType: text\n"
            "    bounds: [48, 30.5, 864, 80]\n"
            "    content:\n"
            "      text: |-\n"
            "        line one\n"
            "        line two\n"
            "      align: left\n"
            "      zzz: 1\n"
            "  - {}\n"
            "  - elementId: Rectangle 3\n"
            "    elementType: shape\n"
            "    fill:\n"
            "      type: solid\n"
            "      color: $accent1\n");
  YamlValue manifest = M({{"pages", L({S("pages/page-1.page")})},
                          {"size", L({F(960), F(540)})},
                          {"theme", M({{"colors", M({{"accent1", S("#4472c4")}})}})},
                          {"version", S("v2")}});
  EXPECT_EQ(render_pptd_document(manifest, colors),
            "version: v2\ntheme:\n  colors:\n    accent1: \"#4472c4\"\nsize: [960, 540]\npages:\n"
            "  - pages/page-1.page\n");
}

TEST(ConvertYamlDocument, BlocksListsAndEmptyValues) {
  struct Case {
    YamlValue doc;
    std::string out;
  } cases[] = {
      {M({{"text", S("")}, {"t", S("")}}), "text: ''\nt: \"\"\n"},
      {M({{"text", S("one")}}), "text: |-\n  one\n"},
      {M({{"text", S("a\n")}}), "text: |-\n  a\n"},
      {M({{"text", S("\n")}}), "text: ''\n"},
      {M({{"text", S("a\n\nb")}}), "text: |-\n  a\n  \n  b\n"},
      // Mended: a first line starting with a space, a kept trailing line feed,
      // a text a block cannot carry, empty lists and mappings.
      {M({{"text", S("  x\ny")}}), "text: |2-\n    x\n  y\n"},
      {M({{"text", S("a\n\n")}}), "text: |+\n  a\n"},
      {M({{"text", S("a\rb")}}), "text: \"a\\rb\"\n"},
      {M({{"elements", L({})}, {"pageType", S("content")}, {"size", L({})}, {"m", M({})}}),
       "pageType: content\nelements: []\nsize: []\nm: {}\n"},
      {M({{"flip", L({S("a,b"), S(":x"), S("y")})}}), "flip: [\"a,b\", \":x\", y]\n"},
      {M({{"rows", L({L({M({{"text", S("c")}, {"color", S("#FFFFFF")}}), M({{"x", U(1)}})}), L({}),
                      L({L({S("deep")})})})}}),
       "rows:\n  - - text: |-\n        c\n      color: \"#FFFFFF\"\n    - x: 1\n  - []\n  - - - deep\n"},
      {M({{"list", L({S("a\nb"), YamlValue::null()})}}), "list:\n  - \"a\\nb\"\n  - null\n"},
      {M({{"bounds", L({M({{"a", U(1)}})})}}), "bounds:\n  - a: 1\n"},
      {M({{"a: b", U(1)}}), "\"a: b\": 1\n"},
      {M({{std::string(1001, 'k'), L({M({{std::string(1001, 'j'), S("x\ny")}})})}}),
       "? " + std::string(1001, 'k') + "\n:\n  - ? " + std::string(1001, 'j') + "\n    : |-\n      x\n      y\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_pptd_document(c.doc, {}), c.out);
}

TEST(ConvertYamlDocument, ThemeColourReferencesOnlyUnderColourKeys) {
  ThemeColors colors{{"accent1", "#4472C4"}, {"dk1", "#000000"}, {"zz", "#123456"}};
  YamlValue doc = M({{"pageType", S("content")},
                     {"elements", L({M({{"fill", M({{"stops", L({M({{"color", S("#4472c4")}})})}})},
                                        {"lineColor", S("#000000")},
                                        {"colorScheme", L({S("#123456"), S("#654321")})},
                                        {"other", S("#4472C4")}})})}});
  apply_theme_color_refs(doc, colors);
  const YamlValue& el = doc.find("elements")->items()[0];
  EXPECT_EQ(el.find("fill")->find("stops")->items()[0].find("color")->as_string(), "$accent1");
  EXPECT_EQ(el.find("lineColor")->as_string(), "$dk1");
  EXPECT_EQ(el.find("colorScheme")->items()[0].as_string(), "$zz");
  EXPECT_EQ(el.find("colorScheme")->items()[1].as_string(), "#654321");
  EXPECT_EQ(el.find("other")->as_string(), "#4472C4");
}

TEST(ConvertKeyOrder, ContextsAndOrders) {
  auto keys = [](const YamlValue& m, KeyOrderContext c) {
    std::string out;
    for (const YamlPair* p : ordered_mapping_keys(m, c)) out += p->key.as_string() + ",";
    return out;
  };
  EXPECT_EQ(keys(M({{"pages", U(1)}, {"size", U(1)}, {"version", U(1)}}), KeyOrderContext::Manifest),
            "version,size,pages,");
  YamlValue chart = M({{"series", U(1)}, {"elementType", S("chart")}, {"elementId", S("c")}});
  EXPECT_EQ(mapping_context(chart), KeyOrderContext::Insertion);
  YamlValue series = M({{"encode", U(1)}, {"name", U(1)}, {"type", U(1)}});
  EXPECT_EQ(mapping_context(series), KeyOrderContext::ChartSeries);
  EXPECT_EQ(keys(series, KeyOrderContext::ChartSeries), "type,encode,name,");
  EXPECT_EQ(keys(M({{"align", U(1)}, {"odd", U(1)}, {"text", U(1)}}), KeyOrderContext::TextContent),
            "text,align,odd,");
  EXPECT_EQ(nested_mapping_context("background"), KeyOrderContext::Fill);
  EXPECT_EQ(nested_mapping_context("colors"), KeyOrderContext::Insertion);
  EXPECT_EQ(mapping_context(M({{"elementType", YamlValue::tagged("!x", S("image"))}})), KeyOrderContext::Image);
  EXPECT_EQ(keys(M({{"opacity", U(1)}, {"src", U(1)}, {"elementId", U(1)}}), KeyOrderContext::Image),
            "elementId,src,opacity,");
}

TEST(ConvertYamlValue, Builders) {
  YamlValue m = YamlValue::mapping();
  put_string(m, "a", "x");
  put_optional_string(m, "b", std::nullopt);
  put_optional_string(m, "a", std::string("y"));
  put_value(m, "c", values_to_sequence({U(1), S("z")}));
  EXPECT_EQ(render_pptd_document(m, {}), "a: y\nb: null\nc:\n  - 1\n  - z\n");
}

TEST(ConvertYamlValue, MappingHelpers) {
  YamlValue m = yaml_mapping_of({{"a", U(1)}, {"b", U(2)}, {"a", U(3)}});
  ASSERT_EQ(m.pairs().size(), 2u);
  EXPECT_EQ(m.pairs()[0].value, U(3));  // a repeated key keeps its first place
  m.set("c", U(4));
  EXPECT_TRUE(m.erase("a"));  // the last pair moves into the gap
  EXPECT_EQ(m.pairs()[0].key.as_string(), "c");
  YamlValue copy = m;
  copy.find("b")->items();
  copy.set("b", S("x"));
  EXPECT_EQ(m.find("b")->as_number().u, 2u);
}

// --- property test ---------------------------------------------------------

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string canon_number(double x) {
  if (std::isnan(x)) return "n:nan";
  if (x == 0) x = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return std::string("n:") + buf;
}

std::string canon(const YamlValue& v) {
  switch (v.kind()) {
    case YamlValue::Kind::Null: return "~";
    case YamlValue::Kind::Bool: return v.as_bool() ? "b:1" : "b:0";
    case YamlValue::Kind::Number: return canon_number(v.as_number().as_f64());
    case YamlValue::Kind::String: return "s:" + hex(v.as_string());
    case YamlValue::Kind::Sequence: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.items().size(); ++i) out += (i ? "," : "") + canon(v.items()[i]);
      return out + "]";
    }
    case YamlValue::Kind::Mapping: {
      std::vector<std::string> parts;
      for (const YamlPair& p : v.pairs()) parts.push_back(canon(p.key) + ":" + canon(p.value));
      std::sort(parts.begin(), parts.end());
      std::string out = "{";
      for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
      return out + "}";
    }
    case YamlValue::Kind::Tagged: return "tag";
  }
  return "";
}

// What the writer means to keep: a text written as a block loses one
// trailing line feed, as the dialect defines.
YamlValue expected_of(const YamlValue& v) {
  if (v.is_sequence()) {
    YamlValue out = YamlValue::sequence();
    for (const YamlValue& i : v.items()) out.items().push_back(expected_of(i));
    return out;
  }
  if (v.is_mapping()) {
    YamlValue out = YamlValue::mapping();
    for (const YamlPair& p : v.pairs()) {
      YamlValue value = expected_of(p.value);
      if (value.is_string() && (p.key.as_string() == "text" || value.as_string().find('\n') != std::string::npos)) {
        std::string s = value.as_string();
        if (!s.empty() && s.back() == '\n') s.pop_back();
        value = S(s);
      }
      out.set(p.key.as_string(), std::move(value));
    }
    return out;
  }
  return v;
}

class HostileTrees {
 public:
  explicit HostileTrees(unsigned seed) : rng_(seed) {}

  std::string text() {
    static const std::vector<std::string> tokens = {
        "yes", "No", "ON", "off", "null", "~", "NULL", "true", "False", "0x10", "0o17", "0b101", "1_000", "1:20",
        "2001-12-14", ".inf", "-.Inf", ".NaN", "nan", "1e3", "+1", "-1", "010", ".5", "5.", "-", "---", "...",
        "- a", "a: b", "x #1", "x:", ":x", "=", "<<", "? q", "12ab", "y", "n", "#c", "&a", "*b", "!t", "%p", "@",
        "`", "|", ">", "{}", "[]", "'s'", "\"d\"", "text", "a\\b", "\\", " ", "  lead", "trail ", "\t", "\n",
        "\n\n", "\r\n", " \n x", "\n lead", "caf\xC3\xA9", "\xC2\x85", "\xE2\x80\xA8", "\xEF\xBB\xBF", "\x7F",
        "\x01", "\xEF\xBF\xBE", "\xF0\x9F\x98\x80", "0", "-0", "1,5", "C:\\a", ""};
    static const std::vector<std::string> chars = {" ", ":", "#", "-", "?", "\n", "\r", "\t", "\"", "'", "\\",
                                                   "a", "0", ".", "e", "|", ">", "{", "[", ",", "&", "*", "!",
                                                   "%", "@", "`", "~", "_", "+", "=", "\xC3\xA9", "\xC2\x85"};
    std::string out;
    int parts = pick(4);
    for (int i = 0; i < parts; ++i) {
      if (pick(2)) out += tokens[static_cast<std::size_t>(pick(static_cast<int>(tokens.size())))];
      else out += chars[static_cast<std::size_t>(pick(static_cast<int>(chars.size())))];
    }
    return out;
  }

  YamlValue scalar() {
    switch (pick(9)) {
      case 0: return YamlValue::null();
      case 1: return YamlValue::boolean(pick(2) == 1);
      case 2: return U(static_cast<std::uint64_t>(rng_()) * (pick(2) ? 1u : 0x100000001ull));
      case 3: return I(-static_cast<std::int64_t>(rng_() % 0x7FFFFFFF) * (pick(2) ? 1 : 0x10000001));
      case 4: {
        static const double special[] = {0.0, -0.0, 0.1, 1e16, 9e15, 8999999999999999.0, 1e300, 1e-300,
                                         -2.5, 12.75, 1.0 / 3, std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(), 5e-324, 1.7976931348623157e308};
        return F(special[pick(16)]);
      }
      case 5: {
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        return F(d(rng_));
      }
      default: return S(text());
    }
  }

  YamlValue tree(int depth) {
    int kind = depth >= 4 ? 0 : pick(4);
    if (kind <= 1) return scalar();
    if (kind == 2) {
      YamlValue seq = YamlValue::sequence();
      int n = pick(4);
      for (int i = 0; i < n; ++i) seq.items().push_back(tree(depth + 1));
      return seq;
    }
    return mapping(depth);
  }

  YamlValue mapping(int depth) {
    static const std::vector<std::string> keys = {"text", "bounds", "size", "fill", "color", "elementType",
                                                  "content", "rows", "border", "shadow", "theme", "pageType"};
    YamlValue m = YamlValue::mapping();
    int n = pick(5) + (depth == 0 ? 1 : 0);
    for (int i = 0; i < n; ++i) {
      std::string key = pick(2) ? keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))] : text();
      if (pick(40) == 0) key = std::string(1100, 'k') + text();
      m.set(key, tree(depth + 1));
    }
    return m;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::mt19937 rng_;
};

TEST(ConvertYamlProperty, HostileTreesReadBackEqual) {
  namespace fs = std::filesystem;
  const base::testing::TempDir dir("pptd_yaml_property_");
  constexpr int kTrees = 400;
  std::vector<std::string> expected;
  std::vector<std::string> files;
  // A fixed seed in CI; set VEXA_PROPERTY_SEED to explore others by hand.
  const char* seed = std::getenv("VEXA_PROPERTY_SEED");
  HostileTrees gen(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20261217u);
  for (int i = 0; i < kTrees; ++i) {
    YamlValue tree = gen.mapping(0);
    std::string text = render_pptd_document(tree, {});
    std::string want = canon(expected_of(tree));
    auto back = parse_yaml(text);
    ASSERT_TRUE(back.ok()) << back.error() << "\n" << text;
    ASSERT_EQ(canon(*back), want) << text;
    fs::path file = dir / ("t" + std::to_string(i) + ".yaml");
    std::ofstream(file, std::ios::binary) << text;
    files.push_back(file.string());
    expected.push_back(want);
  }
  std::string cmd = std::string(PYTHON3) + " " + VEXA_TEST_DIR + "/yaml_canon_pyyaml.py";
  for (const std::string& f : files) cmd += " " + f;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ASSERT_EQ(::pclose(pipe), 0);
  std::istringstream lines(out);
  std::string line;
  for (int i = 0; i < kTrees; ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << i;
    std::ifstream in(files[static_cast<std::size_t>(i)], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(line, expected[static_cast<std::size_t>(i)]) << text;
  }
}

}  // namespace
}  // namespace pptd::convert

namespace pptd::convert {
namespace {

// The tree handed over in place of a page file is the tree reading the file gives,
// order, number kinds and all; past the reader's nesting limit, or with keys that
// become one, there is none and the page goes through its file.
TEST(ConvertYamlProperty, ReadBackIsWhatReadingTheTextGives) {
  const ThemeColors colors{{"accent1", "#4472C4"}, {"dk1", "#000000"}};
  HostileTrees gen(20261219u);
  for (int i = 0; i < 2000; ++i) {
    YamlValue tree = i % 2 ? gen.mapping(0) : M({{"pageType", S("content")}, {"elements", L({gen.mapping(1)})}});
    if (i % 3 == 0) tree.set("fill", M({{"color", S("#4472C4")}, {"stops", L({M({{"color", S("#000000")}})})}}));
    auto back = parse_yaml(render_pptd_document(tree, colors));
    ASSERT_TRUE(back.ok()) << back.error();
    YamlValue own = tree;
    const auto read_back = read_back_pptd_document(own, colors);
    ASSERT_TRUE(read_back) << i;
    ASSERT_EQ(*read_back, *back) << render_pptd_document(tree, colors);
  }

  auto nested = [](int depth) {
    YamlValue v = S("leaf");
    for (int d = 0; d < depth; ++d) v = d % 2 ? L({std::move(v)}) : M({{"content", std::move(v)}});
    return M({{"pageType", S("content")}, {"elements", std::move(v)}});
  };
  YamlValue shallow = nested(200), deep = nested(300);
  const auto shallow_back = read_back_pptd_document(shallow, colors);
  ASSERT_TRUE(shallow_back);
  EXPECT_EQ(*shallow_back, *parse_yaml(render_pptd_document(shallow, colors)));
  EXPECT_FALSE(read_back_pptd_document(deep, colors));
  EXPECT_FALSE(parse_yaml(render_pptd_document(deep, colors)).ok());

  // Two keys that are one text once made valid UTF-8.
  YamlValue twins = M({{"pageType", S("content")}, {"a\xFF", U(1)}, {"a\xFE", U(2)}});
  EXPECT_FALSE(read_back_pptd_document(twins, colors));
}

}  // namespace
}  // namespace pptd::convert
