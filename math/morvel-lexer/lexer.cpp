#include "morvel-lexer/lexer.hpp"

namespace morvel {

namespace {

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_letter_or_at(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@';
}

}  // namespace

std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return {b0, 1};
  }
  if (pos + len > s.size()) return {b0, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return {b0, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

CategoryList default_categories() { return {{'%', kCatComment}, {'~', kCatActive}}; }

void vec_map_set_u32(CategoryList& categories, std::uint32_t code_point, std::uint8_t category) {
  for (auto& entry : categories) {
    if (entry.first == code_point) {
      entry.second = category;
      return;
    }
  }
  categories.emplace_back(code_point, category);
}

Lexer::Lexer(std::string input, CategoryList categories)
    : input_(std::move(input)), categories_(std::move(categories)) {}

std::uint8_t Lexer::category_of(std::uint32_t cp) const {
  for (const auto& entry : categories_)
    if (entry.first == cp) return entry.second;
  return 0;
}

Token Lexer::lex() {
  const std::size_t n = input_.size();
  for (;;) {
    const std::size_t start = pos_;
    if (pos_ >= n) return make_token("EOF", {n, n});
    if (is_space_byte(input_[pos_])) {
      while (pos_ < n && is_space_byte(input_[pos_])) ++pos_;
      return make_token(" ", {start, pos_});
    }
    const auto [cp, len] = decode_utf8(input_, pos_);
    const std::uint8_t cat = category_of(cp);
    if (cat == kCatComment) {
      const auto nl = input_.find('\n', pos_);
      pos_ = nl == std::string::npos ? n : nl + 1;
      continue;
    }
    if (cp == '\\') {
      if (pos_ + 1 >= n) {
        pos_ = n;
        return make_token("\\", {start, n});
      }
      const char next = input_[pos_ + 1];
      if (is_space_byte(next)) {
        pos_ += 1;
        while (pos_ < n && is_space_byte(input_[pos_])) ++pos_;
        return make_token("\\ ", {start, pos_});
      }
      if (is_letter_or_at(next)) {
        std::size_t e = pos_ + 1;
        while (e < n && is_letter_or_at(input_[e])) ++e;
        std::string word = input_.substr(pos_, e - pos_);
        if (word == "\\verb") return lex_verb(start);
        pos_ = e;
        while (pos_ < n && is_space_byte(input_[pos_])) ++pos_;
        return make_token(std::move(word), {start, e});
      }
      const auto clen = decode_utf8(input_, pos_ + 1).second;
      pos_ += 1 + clen;
      return make_token(input_.substr(start, pos_ - start), {start, pos_});
    }
    if (cat == kCatActive) {
      pos_ += len;
      return make_token(input_.substr(start, len), {start, pos_});
    }
    pos_ += len;
    while (pos_ < n) {
      const auto [mark, mlen] = decode_utf8(input_, pos_);
      if (mark < 0x300 || mark > 0x36F) break;
      pos_ += mlen;
    }
    return make_token(input_.substr(start, pos_ - start), {start, pos_});
  }
}

Token Lexer::lex_verb(std::size_t start) {
  const std::size_t n = input_.size();
  pos_ = start + 5;
  if (pos_ >= n) return make_token("\\verb", {start, n});
  if (input_[pos_] == '*') ++pos_;
  if (pos_ < n) {
    const auto [delim, dlen] = decode_utf8(input_, pos_);
    pos_ += dlen;
    while (pos_ < n) {
      const auto [cp, len] = decode_utf8(input_, pos_);
      pos_ += len;
      if (cp == delim) break;
    }
  }
  return make_token(input_.substr(start, pos_ - start), {start, pos_});
}

std::vector<Token> lex_all(std::string_view text) {
  Lexer lexer(std::string(text), default_categories());
  std::vector<Token> out;
  for (;;) {
    Token t = lexer.lex();
    if (t.text == "EOF") break;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace morvel
