#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pptd_core/document/yaml_reader.hpp"
#include "pptd_core/document/yaml_writer.hpp"

namespace pptd {
namespace {

namespace fs = std::filesystem;

void expect_round_trip(const YamlValue& tree, const std::string& what) {
  auto text = write_yaml(tree);
  ASSERT_TRUE(text.ok()) << what;
  auto back = parse_yaml(*text);
  ASSERT_TRUE(back.ok()) << what << ": " << back.error() << "\n" << *text;
  EXPECT_EQ(*back, tree) << what << "\n" << *text;
}

TEST(PptdYamlWriter, WritesBlockStyleInTreeOrder) {
  auto tree = parse_yaml(
      "pageType: content\n"
      "elements: [{elementId: a, elementType: line, bounds: [0, 0, 10.5, 1e20], arrow: [~, arrow],"
      " viewBox: [1, 1], points: '0,0 1,1'}]\n"
      "notes: ''\n"
      "animations: []\n"
      "style: {}\n"
      "matrix: [[1, 2], []]\n"
      "tagged: !note {a: 1}\n");
  ASSERT_TRUE(tree.ok());
  auto text = write_yaml(*tree);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "pageType: content\n"
            "elements:\n"
            "  - elementId: a\n"
            "    elementType: line\n"
            "    bounds:\n"
            "      - 0\n"
            "      - 0\n"
            "      - 10.5\n"
            "      - 1e+20\n"
            "    arrow:\n"
            "      - null\n"
            "      - arrow\n"
            "    viewBox:\n"
            "      - 1\n"
            "      - 1\n"
            "    points: 0,0 1,1\n"
            "notes: \"\"\n"
            "animations: []\n"
            "style: {}\n"
            "matrix:\n"
            "  - - 1\n"
            "    - 2\n"
            "  - []\n"
            "tagged: !note\n"
            "  a: 1\n");
}

TEST(PptdYamlWriter, StringsThatWouldReadAsSomethingElseAreQuoted) {
  YamlValue m = YamlValue::mapping();
  const char* tricky[] = {"", "12", "1.5", "true", "null", "~", ".inf", "0x1F", "yes", "- x", "a: b",
                          "a #b", "#c", "trailing ", " leading", "x:", "multi\nline", "tab\there",
                          "quote\"back\\slash", "\x01\x7f", "\xC2\x85next", "\xE2\x80\xA8sep",
                          "\uFEFFbom", "---", "...", "[a]", "{b}", "*alias", "&anchor",
                          "!tag", "|", ">", "%", "@", "`", "'", "页面:1", "plain text"};
  int n = 0;
  for (const char* s : tricky) {
    m.set("k" + std::to_string(n++), YamlValue::string(s));
    expect_round_trip(YamlValue::string(s), std::string("root ") + s);
  }
  // Keys of every kind, and keys too long to be implicit.
  m.pairs().push_back({YamlValue::number(YamlNumber::from_signed(-4)), YamlValue::string("neg")});
  m.pairs().push_back({YamlValue::null(), YamlValue::boolean(false)});
  m.pairs().push_back({YamlValue::sequence({YamlValue::string("a")}), YamlValue::string("seq key")});
  m.pairs().push_back({YamlValue::string(std::string(1500, 'k')), YamlValue::string("long key")});
  m.pairs().push_back({YamlValue::string("nan"), YamlValue::number(YamlNumber::from_float(NAN))});
  m.pairs().push_back({YamlValue::string("one"), YamlValue::number(YamlNumber::from_float(1.0))});
  expect_round_trip(m, "tricky mapping");
}

TEST(PptdYamlWriter, KeysTooLongToBeImplicitReadBackInsideFlowKeys) {
  // A mapping used as a key is written in flow style; its own keys are implicit there
  // unless written "? ", and an implicit key ends within 1024 characters.
  const std::string long_text(1100, 'k');
  auto map_of = [](YamlValue k, YamlValue v) {
    YamlValue m = YamlValue::mapping();
    m.pairs().push_back({std::move(k), std::move(v)});
    return m;
  };
  const YamlValue one = YamlValue::number(YamlNumber::from_unsigned(1));
  const YamlValue keys[] = {
      map_of(YamlValue::string(long_text), one),
      map_of(YamlValue::string("a"), map_of(YamlValue::string(long_text), one)),
      map_of(map_of(YamlValue::string(long_text), one), one),
      map_of(YamlValue::sequence({YamlValue::string(long_text)}), one),
      map_of(YamlValue::tagged("!t", YamlValue::string(long_text)), one),
      map_of(YamlValue::string(std::string(500, 'a')), YamlValue::string(std::string(600, 'b'))),
  };
  for (const YamlValue& key : keys) {
    YamlValue page = YamlValue::mapping();
    page.pairs().push_back({key, YamlValue::string("v")});
    expect_round_trip(page, "flow key");
    YamlValue list = YamlValue::sequence({page});
    expect_round_trip(list, "flow key in a list");
  }
}

TEST(PptdYamlWriter, TagsReadBackAsTheSameTag) {
  // Tags as the reader gives them after decoding escapes and verbatim forms.
  const char* docs[] = {"!%02 1", "!!a%2Cb 1", "!<x%3E> 1", "!a%20b 1", "!a%21b 1", "!%21x 1",
                        "!<tag:yaml.org,2002:> 1", "!!%21x 1", "!<urn:a[1],b> 1", "!%25 1",
                        "!%E9%A1%B5 1", "{k: !a%2C%7Bb%7D v}", "- !%23x\n  - 1\n", "!<a%20b%0A> x"};
  for (const char* doc : docs) {
    auto tree = parse_yaml(doc);
    ASSERT_TRUE(tree.ok()) << doc << ": " << tree.error();
    expect_round_trip(*tree, doc);
  }
  // Trees made in code with any tag text.
  const char* tags[] = {"!a b", "!\x02", "tag:yaml.org,2002:a,b", "x>", "!a!b", "!!", "!<", "tag:yaml.org,2002:",
                        "urn:x y", "!\xC3\xA9t\xC3\xA9", "!#", "!a:b/c?d=e&f"};
  for (const char* tag : tags) {
    expect_round_trip(YamlValue::tagged(tag, YamlValue::string("v")), tag);
    YamlValue m = YamlValue::mapping();
    m.set("k", YamlValue::tagged(tag, YamlValue::sequence({YamlValue::string("x")})));
    expect_round_trip(m, std::string("nested ") + tag);
  }
  // Plain tags keep their short form.
  auto plain = write_yaml(YamlValue::tagged("!note", YamlValue::string("v")));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, "!note v\n");
}

TEST(PptdYamlWriter, EveryFixtureRoundTrips) {
  int count = 0;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(VEXA_TEST_DIR) / "yaml")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto tree = parse_yaml(ss.str());
    if (!tree.ok()) continue;
    expect_round_trip(*tree, e.path().string());
    ++count;
  }
  EXPECT_GE(count, 4);
}

}  // namespace
}  // namespace pptd
