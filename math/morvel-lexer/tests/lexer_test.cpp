#include "morvel-lexer/lexer.hpp"

#include <gtest/gtest.h>

namespace morvel {
namespace {

struct Lexed {
  std::string text;
  std::uint64_t start;
  std::uint64_t end;
};

std::vector<Lexed> lex_with_eof(std::string_view input, CategoryList cats = default_categories()) {
  Lexer lexer{std::string(input), std::move(cats)};
  std::vector<Lexed> out;
  for (;;) {
    Token t = lexer.lex();
    EXPECT_FALSE(t.noexpand);
    EXPECT_FALSE(t.treat_as_relax);
    out.push_back({t.text, t.loc.start, t.loc.end});
    if (t.text == "EOF") break;
  }
  return out;
}

std::vector<std::string> texts(std::string_view input, CategoryList cats = default_categories()) {
  std::vector<std::string> out;
  for (auto& t : lex_with_eof(input, std::move(cats))) out.push_back(t.text);
  return out;
}

using V = std::vector<std::string>;

TEST(morvel_lexer_Lexer, TokenTexts) {
  struct Case {
    const char* input;
    V expected;
  };
  const Case cases[] = {
      {"", {"EOF"}},
      {"a  b", {"a", " ", "b", "EOF"}},
      {"\\alpha  x", {"\\alpha", "x", "EOF"}},
      {"\\, x", {"\\,", " ", "x", "EOF"}},
      {"\\ \\ ", {"\\ ", "\\ ", "EOF"}},
      {"\\    x", {"\\ ", "x", "EOF"}},
      {"x\\", {"x", "\\", "EOF"}},
      {"a%comment\nb", {"a", "b", "EOF"}},
      {"a%comment", {"a", "EOF"}},
      {"e\u0301x", {"e\u0301", "x", "EOF"}},
      {"~", {"~", "EOF"}},
      {"\\verb|x y|z", {"\\verb|x y|", "z", "EOF"}},
      {"\\verb*!a!", {"\\verb*!a!", "EOF"}},
      {"\\verb|abc", {"\\verb|abc", "EOF"}},
      {"\\verb", {"\\verb", "EOF"}},
      {"\\verb\u00e9x\u00e9", {"\\verb\u00e9x\u00e9", "EOF"}},
      {"\\@ifnextchar", {"\\@ifnextchar", "EOF"}},
      {"\\\u00e9a", {"\\\u00e9", "a", "EOF"}},
      {"\\\\[2pt]", {"\\\\", "[", "2", "p", "t", "]", "EOF"}},
      {"\t\r\n\f", {" ", "\f", "EOF"}},
      {"\xe2\x82", {"\xe2", "\x82", "EOF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(c.input), c.expected) << c.input;
}

TEST(morvel_lexer_Lexer, LocationsAndEndlessEof) {
  Lexer lexer{"\\alpha  x", default_categories()};
  Token a = lexer.lex();
  EXPECT_EQ(a.loc, (SourceLocation{0, 6}));  // the skipped spaces are not part of the word
  Token x = lexer.lex();
  EXPECT_EQ(x.loc, (SourceLocation{8, 9}));
  for (int i = 0; i < 3; ++i) {
    Token eof = lexer.lex();
    EXPECT_EQ(eof.text, "EOF");
    EXPECT_EQ(eof.loc, (SourceLocation{9, 9}));
  }
  auto spaces = lex_with_eof("\\    x");
  EXPECT_EQ(spaces[0].end, 5u);
}

TEST(morvel_lexer_Lexer, CategoryChanges) {
  CategoryList cats = default_categories();
  vec_map_set_u32(cats, '~', kCatOther);
  vec_map_set_u32(cats, '%', kCatActive);
  EXPECT_EQ(cats.size(), 2u);  // replaced in place, not appended
  EXPECT_EQ(texts("~\u0301%a", cats), (V{"~\u0301", "%", "a", "EOF"}));
  vec_map_set_u32(cats, '@', kCatComment);
  EXPECT_EQ(cats.size(), 3u);
  EXPECT_EQ(texts("a@b\nc", cats), (V{"a", "c", "EOF"}));
}

}  // namespace
}  // namespace morvel
