#include "morvel-mhchem/chem_regex.hpp"

#include <algorithm>
#include <mutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace morvel::mhchem {

// Matchers are costly to make; finished ones wait in a pool for the next match.
struct ChemRegex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  mutable std::mutex mutex;
  mutable std::vector<std::unique_ptr<icu::RegexMatcher>> pool;

  std::unique_ptr<icu::RegexMatcher> take() const {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!pool.empty()) {
        auto m = std::move(pool.back());
        pool.pop_back();
        return m;
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(status));
    if (U_FAILURE(status)) return nullptr;
    return m;
  }
  void give_back(std::unique_ptr<icu::RegexMatcher> m) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (pool.size() < 8) pool.push_back(std::move(m));
  }
};

namespace {

// Byte length of the UTF-8 form of s[0, units).
std::size_t utf8_length(const icu::UnicodeString& s, int32_t units) {
  std::size_t bytes = 0;
  for (int32_t i = 0; i < units;) {
    const UChar32 c = s.char32At(i);
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    i += U16_LENGTH(c);
  }
  return bytes;
}

std::string to_utf8(const icu::UnicodeString& s, int32_t start, int32_t end) {
  std::string out;
  s.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

std::optional<RegexMatch> collect(icu::RegexMatcher* m, const icu::UnicodeString& u, std::size_t at,
                                  std::size_t total, bool anchored);

std::optional<RegexMatch> run(const ChemRegex::Impl& impl, std::string_view text, std::size_t at, bool anchored) {
  // A run tries dozens of patterns on the same remaining text; convert it once.
  thread_local std::string last_text;
  thread_local icu::UnicodeString last_u;
  const std::string_view rest = text.substr(at);
  if (rest != last_text) {
    last_text.assign(rest);
    last_u = icu::UnicodeString::fromUTF8(icu::StringPiece(rest.data(), static_cast<int32_t>(rest.size())));
  }
  const icu::UnicodeString& u = last_u;
  auto m = impl.take();
  if (!m) return std::nullopt;
  m->reset(u);
  auto out = collect(m.get(), u, at, text.size(), anchored);
  static const icu::UnicodeString kNothing;
  m->reset(kNothing);  // the matcher must not keep pointing at u
  impl.give_back(std::move(m));
  return out;
}

std::optional<RegexMatch> collect(icu::RegexMatcher* m, const icu::UnicodeString& u, std::size_t at,
                                  std::size_t total, bool anchored) {
  UErrorCode status = U_ZERO_ERROR;
  const bool found = anchored ? m->lookingAt(status) : m->find(status);
  if (U_FAILURE(status) || !found) return std::nullopt;
  RegexMatch out;
  const int32_t n = m->groupCount();
  out.groups.reserve(static_cast<std::size_t>(n) + 1);
  for (int32_t g = 0; g <= n; ++g) {
    const int32_t s = m->start(g, status);
    const int32_t e = m->end(g, status);
    if (U_FAILURE(status) || s < 0) {
      status = U_ZERO_ERROR;
      out.groups.emplace_back();
      continue;
    }
    out.groups.emplace_back(to_utf8(u, s, e));
  }
  // Exact for UTF-8 text (the runner makes sure of it); clamped so that
  // anything else cannot point past the end.
  out.begin = std::min(total, at + utf8_length(u, m->start(status)));
  out.end = std::min(total, at + utf8_length(u, m->end(status)));
  return out;
}

}  // namespace

std::optional<ChemRegex> ChemRegex::compile(std::string_view pattern, std::string* error) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  auto impl = std::make_shared<Impl>();
  impl->pattern.reset(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      UREGEX_UNIX_LINES, parse_error, status));
  if (U_FAILURE(status)) {
    if (error)
      *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parse_error.offset);
    return std::nullopt;
  }
  ChemRegex out;
  out.impl_ = std::move(impl);
  return out;
}

std::optional<RegexMatch> ChemRegex::search(std::string_view text) const {
  return run(*impl_, text, 0, false);
}

std::optional<RegexMatch> ChemRegex::match_at(std::string_view text, std::size_t at) const {
  return run(*impl_, text, at, true);
}

std::string ChemRegex::replace_all(std::string_view text, std::string_view replacement) const {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    auto m = run(*impl_, text, at, false);
    if (!m || m->end == m->begin) break;  // the callers' expressions never match empty
    out.append(text.substr(at, m->begin - at));
    out.append(replacement);
    at = m->end;
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

}  // namespace morvel::mhchem
