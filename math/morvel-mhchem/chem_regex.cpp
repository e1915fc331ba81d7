#include "morvel-mhchem/chem_regex.hpp"

#include <algorithm>
#include <mutex>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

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

std::optional<RegexMatch> collect(icu::RegexMatcher* m, std::string_view rest, std::size_t at, bool anchored);

std::optional<RegexMatch> run(const ChemRegex::Impl& impl, std::string_view text, std::size_t at, bool anchored) {
  // The matcher reads the UTF-8 text where it lies: a run tries dozens of patterns at
  // the front of a long remainder, and converting that remainder for every try made a
  // long input cost the square of its length.
  const std::string_view rest = text.substr(at);
  UErrorCode status = U_ZERO_ERROR;
  UText* input = utext_openUTF8(nullptr, rest.data(), static_cast<int64_t>(rest.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  auto m = impl.take();
  if (!m) {
    utext_close(input);
    return std::nullopt;
  }
  m->reset(input);
  auto out = collect(m.get(), rest, at, anchored);
  static const icu::UnicodeString kNothing;
  m->reset(kNothing);  // the matcher must not keep pointing at the text
  utext_close(input);
  impl.give_back(std::move(m));
  return out;
}

std::optional<RegexMatch> collect(icu::RegexMatcher* m, std::string_view rest, std::size_t at, bool anchored) {
  UErrorCode status = U_ZERO_ERROR;
  const bool found = anchored ? m->lookingAt(status) : m->find(status);
  if (U_FAILURE(status) || !found) return std::nullopt;
  RegexMatch out;
  const int32_t n = m->groupCount();
  out.groups.reserve(static_cast<std::size_t>(n) + 1);
  // Positions are byte offsets of the UTF-8 text, clamped so they never point past it.
  auto clamp = [&](int64_t v) { return std::min(rest.size(), static_cast<std::size_t>(std::max<int64_t>(v, 0))); };
  for (int32_t g = 0; g <= n; ++g) {
    const int64_t s = m->start64(g, status);
    const int64_t e = m->end64(g, status);
    if (U_FAILURE(status) || s < 0) {
      status = U_ZERO_ERROR;
      out.groups.emplace_back();
      continue;
    }
    const std::size_t b = clamp(s), end = std::max(b, clamp(e));
    out.groups.emplace_back(std::string(rest.substr(b, end - b)));
  }
  out.begin = at + clamp(m->start64(status));
  out.end = at + std::max(clamp(m->start64(status)), clamp(m->end64(status)));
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
