#include "RecordReplayCore/redactor.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "base/unicode_text.hpp"

namespace rr {

namespace {

using icu::UnicodeString;

struct Match {
  int32_t start = 0;
  int32_t end = 0;
  std::vector<UnicodeString> groups;  // groups[0] is the whole match
};

struct Rule {
  std::unique_ptr<icu::RegexPattern> regex;
  std::function<std::optional<UnicodeString>(const Match&)> replacement;
  // Every match of the key-name rules holds one of these (lower-case ASCII). On an
  // all-ASCII text without any of them the rule cannot match, and the costly
  // case-insensitive scan is skipped. Non-ASCII text always runs the rule: case
  // folding can map other letters (U+017F, U+212A) onto these.
  std::vector<std::string> needles;
};

std::function<std::optional<UnicodeString>(const Match&)> fixed(const char* marker) {
  UnicodeString m = UnicodeString::fromUTF8(marker);
  return [m](const Match&) { return std::optional<UnicodeString>(m); };
}

std::function<std::optional<UnicodeString>(const Match&)> groupsThen(std::vector<int> groups, const char* marker) {
  UnicodeString m = UnicodeString::fromUTF8(marker);
  return [groups, m](const Match& match) {
    UnicodeString out;
    for (int g : groups) out += match.groups[static_cast<size_t>(g)];
    out += m;
    return std::optional<UnicodeString>(out);
  };
}

#define RR_SECRET_KEYS \
  "password|passwd|pwd|passcode|secret|client[_\\-]?secret|api[_\\-]?key|access[_\\-]?key|access[_\\-]?token|" \
  "auth[_\\-]?token|refresh[_\\-]?token|private[_\\-]?key|token"

std::vector<Rule> buildRules() {
  struct Spec {
    const char* pattern;
    std::function<std::optional<UnicodeString>(const Match&)> replacement;
  };
  std::vector<Spec> specs = {
      {R"RE((?i)\b(bearer)[ \t]+[A-Za-z0-9\-._~+/]{8,}=*)RE", groupsThen({1}, " [REDACTED_BEARER_TOKEN]")},
      {R"RE(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)RE", fixed("[REDACTED_AWS_ACCESS_KEY]")},
      {R"RE(\bsk-(?:proj-|ant-|live-|test-)?[A-Za-z0-9_\-]{20,})RE", fixed("[REDACTED_API_KEY]")},
      {R"RE(\bgh[pousr]_[A-Za-z0-9]{30,}\b)RE", fixed("[REDACTED_API_KEY]")},
      {R"RE(\bgithub_pat_[A-Za-z0-9_]{22,})RE", fixed("[REDACTED_API_KEY]")},
      {R"RE(\bxox[abprs]-[A-Za-z0-9\-]{10,})RE", fixed("[REDACTED_API_KEY]")},
      {R"RE(\bAIza[A-Za-z0-9\-_]{35}\b)RE", fixed("[REDACTED_API_KEY]")},
      {R"RE(\b(?:sk|rk|pk)_(?:live|test)_[A-Za-z0-9]{16,})RE", fixed("[REDACTED_API_KEY]")},
      {R"RE(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})RE", fixed("[REDACTED_API_KEY]")},
      {R"RE((?i)(\\"(?:)RE" RR_SECRET_KEYS R"RE()\\"[ \t]*:[ \t]*)(\\"(?:\\\\.|[^\\\n]|\\(?!["\\]))*\\"))RE",
       groupsThen({1}, R"RE(\"[REDACTED_SECRET]\")RE")},
      {R"RE((?i)("(?:)RE" RR_SECRET_KEYS R"RE()"[ \t]*:[ \t]*)("(?:\\.|[^"\\\n])*"|[^\s,;}]+))RE",
       groupsThen({1}, R"RE("[REDACTED_SECRET]")RE")},
      {R"RE((?i)\b()RE" RR_SECRET_KEYS R"RE()([ \t]*[:=][ \t]*)("[^"\n]*"|'[^'\n]*'|[^\s,;&"']+))RE",
       groupsThen({1, 2}, "[REDACTED_SECRET]")},
      {"(\xE5\xAF\x86\xE7\xA0\x81|\xE5\x8F\xA3\xE4\xBB\xA4|\xE9\xAA\x8C\xE8\xAF\x81\xE7\xA0\x81|"
       "\xE6\x94\xAF\xE4\xBB\x98\xE5\xAF\x86\xE7\xA0\x81)([ \\t]*[:\xEF\xBC\x9A=][ \\t]*)"
       "([^\\s,\xEF\xBC\x8C;\xEF\xBC\x9B]+)",  // 密码|口令|验证码|支付密码, full-width ：，；
       groupsThen({1, 2}, "[REDACTED_SECRET]")},
      {R"RE((?<![0-9A-Za-z])[1-9][0-9]{16}[0-9Xx](?![0-9A-Za-z]))RE",
       [](const Match& m) -> std::optional<UnicodeString> {
         std::string s;
         m.groups[0].toUTF8String(s);
         if (!Redactor::isValidChineseID(s)) return std::nullopt;
         return UnicodeString::fromUTF8("[REDACTED_ID_NUMBER]");
       }},
      {R"RE((?<![0-9])(?:\+?86[ \-]?)?1[3-9][0-9]{9}(?![0-9]))RE", fixed("[REDACTED_PHONE]")},
      {R"RE((?<![0-9])[0-9](?:[ \-]?[0-9]){12,18}(?![0-9]))RE",
       [](const Match& m) -> std::optional<UnicodeString> {
         std::string s, digits;
         m.groups[0].toUTF8String(s);
         for (char c : s)
           if (c >= '0' && c <= '9') digits += c;
         if (digits.size() < 13 || digits.size() > 19 || !Redactor::passesLuhn(digits)) return std::nullopt;
         return UnicodeString::fromUTF8("[REDACTED_CREDIT_CARD]");
       }},
  };
  std::vector<Rule> rules;
  size_t index = 0;
  for (auto& spec : specs) {
    ++index;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(UnicodeString::fromUTF8(spec.pattern), 0, parseError, status));
    if (U_FAILURE(status)) std::abort();  // a constant pattern that does not compile is a programming error
    Rule rule{std::move(pattern), std::move(spec.replacement), {}};
    if (index >= 10 && index <= 12) rule.needles = {"pass", "pwd", "secret", "key", "token"};
    rules.push_back(std::move(rule));
  }
  return rules;
}

#undef RR_SECRET_KEYS

const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = buildRules();  // thread-safe one-time build
  return table;
}

}  // namespace

namespace Redactor {

std::string redact(std::string_view text) {
  if (text.empty()) return std::string();
  UnicodeString current = UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  bool changed = false;
  std::string lowered;  // lower-cased ASCII copy of current, "" when stale or not ASCII
  bool loweredValid = false;
  for (const Rule& rule : rules()) {
    if (!rule.needles.empty()) {
      if (!loweredValid) {
        lowered.clear();
        for (int32_t i = 0; i < current.length(); ++i) {
          char16_t c = current.charAt(i);
          if (c >= 0x80) {
            lowered.clear();
            break;
          }
          lowered += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        loweredValid = true;
      }
      bool ascii = !lowered.empty();
      bool possible = !ascii;
      for (const auto& n : rule.needles) possible = possible || lowered.find(n) != std::string::npos;
      if (!possible) continue;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(rule.regex->matcher(current, status));
    if (U_FAILURE(status)) continue;
    std::vector<Match> matches;
    while (matcher->find(status) && U_SUCCESS(status)) {
      Match m;
      m.start = matcher->start(status);
      m.end = matcher->end(status);
      int32_t groups = matcher->groupCount();
      for (int32_t g = 0; g <= groups; ++g) m.groups.push_back(matcher->group(g, status));
      matches.push_back(std::move(m));
    }
    if (matches.empty()) continue;
    UnicodeString copy = current;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
      if (auto replacement = rule.replacement(*it)) {
        copy.replace(it->start, it->end - it->start, *replacement);
        changed = true;
      }
    }
    current = copy;
    loweredValid = false;
  }
  if (!changed) return std::string(text);
  std::string out;
  current.toUTF8String(out);
  return out;
}

std::optional<std::string> redactOptional(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return redact(*text);
}

std::string redactLines(std::string_view text) { return redact(text); }

bool isValidChineseID(std::string_view text) {
  if (text.size() != 18) return false;
  static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char kCheck[] = "10X98765432";
  int sum = 0;
  for (size_t i = 0; i < 17; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    sum += (text[i] - '0') * kWeights[i];
  }
  char last = text[17] == 'x' ? 'X' : text[17];
  return last == kCheck[sum % 11];
}

bool passesLuhn(std::string_view digits) {
  int sum = 0;
  size_t pos = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++pos) {
    if (*it < '0' || *it > '9') return false;
    int d = *it - '0';
    if (pos % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 == 0;
}

}  // namespace Redactor

namespace InputPrivacyRedactor {

bool operator==(const Context& a, const Context& b) {
  return base::canonicallyEqual(a.fingerprint, b.fingerprint) && a.pid == b.pid && a.windowID == b.windowID &&
         base::optionalTextEqual(a.app, b.app) && base::optionalTextEqual(a.windowURL, b.windowURL) &&
         base::optionalTextEqual(a.pageURL, b.pageURL);
}

namespace {

// True when the segment's texts were replaced.
bool redactMatchingSegments(const std::vector<RecordedEvent>& input, std::vector<RecordedEvent>& result,
                            const std::vector<size_t>& segment) {
  if (segment.size() < 2) return false;
  std::string joined, piecewise;
  for (size_t i : segment) {
    const std::string value = input[i].value.value_or("");
    joined += value;
    piecewise += Redactor::redact(value);
  }
  if (Redactor::redact(joined) == piecewise) return false;
  for (size_t i : segment) result[i].value = std::string(kPrivateInputMarker);
  return true;
}

}  // namespace

std::optional<Context> contextOf(const RecordedEvent& e) {
  if (e.secureInput.value_or(false) || !e.value || !e.target) return std::nullopt;
  const auto& t = *e.target;
  if (!t.pid || !t.windowID) return std::nullopt;
  auto fingerprint = t.fingerprint();
  if (!fingerprint) return std::nullopt;
  Context c;
  c.fingerprint = std::move(*fingerprint);
  c.pid = *t.pid;
  c.windowID = *t.windowID;
  c.app = e.app ? e.app->bundleIdentifier : std::nullopt;
  c.windowURL = e.window ? e.window->url : std::nullopt;
  c.pageURL = t.webAreaURL;
  return c;
}

bool endsSegment(EventKind k) {
  switch (k) {
    case EventKind::keyboardSubmit:
    case EventKind::keyboardShortcut:
    case EventKind::mouseClick:
    case EventKind::mouseDoubleClick:
    case EventKind::mouseContextMenu:
    case EventKind::mouseDrag: return true;
    default: return false;
  }
}

std::vector<RecordedEvent> redact(const std::vector<RecordedEvent>& events) {
  std::vector<RecordedEvent> result = events;
  std::vector<size_t> segment;
  std::optional<Context> current;
  auto flush = [&] {
    redactMatchingSegments(events, result, segment);
    segment.clear();
  };
  for (size_t i = 0; i < events.size(); ++i) {
    const RecordedEvent& e = events[i];
    if (e.kind == EventKind::keyboardTextInput) {
      auto ctx = contextOf(e);
      if (!ctx) {
        flush();
        current.reset();
        continue;
      }
      if (!current || !(*current == *ctx)) flush();
      current = ctx;
      segment.push_back(i);
      if (redactMatchingSegments(events, result, segment)) segment.clear();
      else if (segment.size() > kMaxSegment) segment.erase(segment.begin());
    } else if (endsSegment(e.kind)) {
      flush();
      current.reset();
    }
  }
  flush();
  return result;
}

}  // namespace InputPrivacyRedactor

}  // namespace rr
