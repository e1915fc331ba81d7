// Groups, symbols and typed accented letters.
#include <cctype>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "morvel-parser/parser.hpp"

namespace morvel {

namespace {

ParseNode leaf_for_group(AtomGroup group, Mode mode, SourceLocation loc, const std::string& text) {
  switch (group) {
    case AtomGroup::bin:
    case AtomGroup::close:
    case AtomGroup::inner:
    case AtomGroup::open:
    case AtomGroup::punct:
    case AtomGroup::rel:
      return make_node(nodes::Atom{text, group}, mode, loc);
    case AtomGroup::accent_token:
      return make_node(nodes::AccentToken{text}, mode, loc);
    case AtomGroup::op_token:
      return make_node(nodes::OpToken{text}, mode, loc);
    case AtomGroup::spacing:
      return make_node(nodes::Spacing{text}, mode, loc);
    case AtomGroup::textord:
      return make_node(nodes::TextOrd{text}, mode, loc);
    case AtomGroup::mathord:
    default:
      return make_node(nodes::MathOrd{text}, mode, loc);
  }
}

struct MarkAccent {
  std::uint32_t mark;
  const char* math;
  const char* text;
};

constexpr MarkAccent kMarkAccents[] = {
    {0x300, "\\grave", "\\`"},    {0x301, "\\acute", "\\'"},     {0x302, "\\hat", "\\^"},
    {0x303, "\\tilde", "\\~"},    {0x304, "\\bar", "\\="},       {0x306, "\\breve", "\\u"},
    {0x307, "\\dot", "\\."},      {0x308, "\\ddot", "\\\""},     {0x30A, "\\mathring", "\\r"},
    {0x30B, "\\H", "\\H"},        {0x30C, "\\check", "\\v"},     {0x327, "\\c", "\\c"},
};

const MarkAccent* mark_accent(std::uint32_t cp) {
  for (const auto& m : kMarkAccents)
    if (m.mark == cp) return &m;
  return nullptr;
}

bool accentable_letter(std::uint32_t cp) {
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return true;
  switch (cp) {
    case 0xC6: case 0xD0: case 0xD8: case 0xDE: case 0xDF: case 0xE6:
    case 0xF0: case 0xF8: case 0xFE: case 0x131: case 0x237:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint32_t> nfd_code_points(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  std::vector<std::uint32_t> out;
  if (U_FAILURE(status)) return out;
  icu::UnicodeString src = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString dst = nfd->normalize(src, status);
  if (U_FAILURE(status)) return out;
  for (int32_t i = 0; i < dst.length();) {
    const UChar32 c = dst.char32At(i);
    out.push_back(static_cast<std::uint32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

}  // namespace

std::optional<ParseNode> unicode_accent_symbol(Mode mode, std::string_view text, SourceLocation loc) {
  const std::vector<std::uint32_t> chars = nfd_code_points(text);
  if (chars.size() < 2) return std::nullopt;
  std::size_t run_start = chars.size();
  while (run_start > 1 && mark_accent(chars[run_start - 1])) --run_start;
  if (run_start == chars.size()) return std::nullopt;
  if (!accentable_letter(chars[0])) return std::nullopt;
  std::string base;
  for (std::size_t i = 0; i < run_start; ++i) {
    std::uint32_t c = chars[i];
    if (c == 'i') c = 0x131;
    if (c == 'j') c = 0x237;
    append_utf8(base, c);
  }
  ParseNode node = make_node(nodes::MathOrd{base}, mode, loc);
  if (auto sym = lookup_symbol(mode, base)) {
    if (sym->group == AtomGroup::textord) node = make_node(nodes::TextOrd{base}, mode, loc);
  } else if (run_start != 1 || chars[0] >= 0x80) {
    node = make_node(nodes::TextOrd{base}, Mode::text, loc);
  }
  for (std::size_t i = run_start; i < chars.size(); ++i) {
    const MarkAccent* m = mark_accent(chars[i]);
    nodes::Accent accent{mode == Mode::math ? m->math : m->text, NodeBox(std::move(node)), false, true};
    node = make_node(std::move(accent), mode, loc);
  }
  return node;
}

Expected<std::optional<ParseNode>> Parser::parse_group(const std::optional<std::string>& name,
                                                       const std::optional<std::string>& break_on_token_text) {
  MORVEL_CHECK(ensure_lookahead());
  if (lookahead->text == "{" || lookahead->text == "\\begingroup") return parse_braced_group();
  return parse_function_or_symbol(name, break_on_token_text);
}

[[gnu::noinline]] Expected<std::optional<ParseNode>> Parser::parse_braced_group() {
  const bool semisimple = lookahead->text == "\\begingroup";
  const std::uint64_t start = lookahead->loc.start;
  consume();
  const char* close = semisimple ? "\\endgroup" : "}";
  expander.begin_macro_group();
  MORVEL_CHECK(raise_depth());
  auto body = parse_expression(false, std::string(close));
  if (!body) return std::move(body).error();
  lower_depth();
  MORVEL_CHECK(ensure_lookahead());
  const std::uint64_t end = lookahead->loc.end;
  MORVEL_CHECK(expect_token(close, true));
  expander.end_macro_group();
  return make_group(std::move(*body), SourceLocation{start, end}, semisimple);
}

[[gnu::noinline]] Expected<std::optional<ParseNode>> Parser::make_group(NodeList body, SourceLocation loc,
                                                                       bool semisimple) {
  std::optional<bool> flag;
  if (semisimple) flag = true;
  return std::optional<ParseNode>(make_node(nodes::OrdGroup{std::move(body), flag}, mode, loc));
}

[[gnu::noinline]] Expected<std::optional<ParseNode>> Parser::parse_function_or_symbol(
    const std::optional<std::string>& name, const std::optional<std::string>& break_on_token_text) {
  Expected<std::optional<ParseNode>> result = parse_function(break_on_token_text, name);
  if (result && !*result) symbol_if_no_function(result);
  return result;
}

[[gnu::noinline]] void Parser::symbol_if_no_function(Expected<std::optional<ParseNode>>& result) {
  result = parse_symbol_or_fail();
}

[[gnu::noinline]] Expected<std::optional<ParseNode>> Parser::parse_symbol_or_fail() {
  const Token t = *lookahead;
  MORVEL_TRY(std::optional<ParseNode> sym, parse_symbol(t));
  if (!sym && !t.text.empty() && t.text[0] == '\\' && t.text != "\\limits" && t.text != "\\nolimits")
    return make_error("Undefined control sequence: " + t.text, t.loc);
  return sym;
}

Expected<std::optional<ParseNode>> Parser::parse_symbol(const Token& t) {
  const std::string& text = t.text;
  if (text.compare(0, 5, "\\verb") == 0) {
    // A control word such as \verbatim is not a verbatim form; only forms the
    // lexer read with a delimiter must be closed by that delimiter.
    const bool verb_form = text.size() == 5 || !(std::isalpha(static_cast<unsigned char>(text[5])) || text[5] == '@');
    consume();
    std::string rest = text.substr(5);
    bool star = false;
    if (!rest.empty() && rest[0] == '*') {
      star = true;
      rest.erase(0, 1);
    }
    std::vector<std::pair<std::size_t, std::size_t>> chars;  // offset, length
    for (std::size_t i = 0; i < rest.size();) {
      const auto len = decode_utf8(rest, i).second;
      chars.emplace_back(i, len);
      i += len;
    }
    if (chars.size() < 2) return make_error("\\verb assertion failed");
    const auto& first = chars.front();
    const auto& last = chars.back();
    if (verb_form && rest.compare(first.first, first.second, rest, last.first, last.second) != 0)
      return make_error("\\verb ended by end of line instead of matching delimiter", t.loc);
    std::string body = rest.substr(first.second, last.first - first.second);
    return std::optional<ParseNode>(make_node(nodes::Verb{std::move(body), star}, Mode::text, t.loc));
  }
  if (text == "^" || text == "_" || text == "\\") return std::optional<ParseNode>();
  if (auto sym = lookup_symbol(mode, text)) {
    consume();
    return std::optional<ParseNode>(leaf_for_group(sym->group, mode, t.loc, text));
  }
  if (auto accent = unicode_accent_symbol(mode, text, t.loc)) {
    consume();
    return accent;
  }
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80) {
    consume();
    return std::optional<ParseNode>(make_node(nodes::TextOrd{text}, Mode::text, t.loc));
  }
  return std::optional<ParseNode>();
}

}  // namespace morvel
