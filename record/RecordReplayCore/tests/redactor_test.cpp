#include "RecordReplayCore/redactor.hpp"

#include <gtest/gtest.h>

#include <thread>

using rr::Redactor::redact;

namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // equal to input for a near miss
};

std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

// First in the file, so the rule table is built under concurrent first use.
TEST(Redactor, ConcurrentFirstUseGivesOneTable) {
  std::vector<std::thread> threads;
  std::vector<std::string> out(8);
  for (size_t i = 0; i < out.size(); ++i)
    threads.emplace_back([&out, i] { out[i] = redact("Bearer abcdefgh and 4111 1111 1111 1111"); });
  for (auto& t : threads) t.join();
  for (const auto& o : out) EXPECT_EQ(o, "Bearer [REDACTED_BEARER_TOKEN] and [REDACTED_CREDIT_CARD]");
}

// One match and one near miss per rule, in rule order. All samples are synthetic.
TEST(Redactor, EachRuleMatchesAndNearMissStays) {
  const std::string alnum30 = "abcdefghijABCDEFGHIJ0123456789";
  const Case cases[] = {
      {"bearer", "Authorization: Bearer abcDEF12==", "Authorization: Bearer [REDACTED_BEARER_TOKEN]"},
      {"bearer tab, case kept", "BEARER\t\tabc.def~+/", "BEARER [REDACTED_BEARER_TOKEN]"},
      {"bearer 7 chars", "Bearer abcdefg", "Bearer abcdefg"},
      {"access key id", "id AKIAABCDEFGHIJ012345 end", "id [REDACTED_AWS_ACCESS_KEY] end"},
      {"access key id ASIA", "ASIA0123456789ABCDEF", "[REDACTED_AWS_ACCESS_KEY]"},
      {"access key id 15", "AKIAABCDEFGHIJ01234", "AKIAABCDEFGHIJ01234"},
      {"access key lower", "AKIAabcdefghij012345", "AKIAabcdefghij012345"},
      {"model key", "key sk-proj-" + rep('a', 20), "key [REDACTED_API_KEY]"},
      {"model key plain", "sk-" + rep('Z', 19) + "_", "[REDACTED_API_KEY]"},
      {"model key short", "sk-" + rep('a', 19), "sk-" + rep('a', 19)},
      {"code host", "ghp_" + alnum30, "[REDACTED_API_KEY]"},
      {"code host other letter", "ghx_" + alnum30, "ghx_" + alnum30},
      {"fine grained", "github_pat_" + rep('a', 11) + "_" + rep('B', 10), "[REDACTED_API_KEY]"},
      {"fine grained short", "github_pat_" + rep('a', 21), "github_pat_" + rep('a', 21)},
      {"chat", "xoxb-1234-567890", "[REDACTED_API_KEY]"},
      {"chat other letter", "xoxc-1234567890ab", "xoxc-1234567890ab"},
      {"cloud key", "AIza" + rep('x', 32) + "-_y k", "[REDACTED_API_KEY] k"},
      {"cloud key 34", "AIza" + rep('x', 34) + " ", "AIza" + rep('x', 34) + " "},
      {"cloud key 36", "AIza" + rep('x', 36), "AIza" + rep('x', 36)},
      {"payment key", "rk_test_" + rep('k', 16), "[REDACTED_API_KEY]"},
      {"payment key other mode", "sk_prod_" + rep('k', 16), "sk_prod_" + rep('k', 16)},
      {"jwt", "t=eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSM rest", "t=[REDACTED_API_KEY] rest"},
      {"jwt short part", "eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwR", "eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwR"},
      {"escaped json", R"({\"password\": \"hunter22\", \"user\":\"bob\"})",
       R"({\"password\": \"[REDACTED_SECRET]\", \"user\":\"bob\"})"},
      {"escaped json other key", R"({\"username\":\"bob\"})", R"({\"username\":\"bob\"})"},
      {"json number", R"({"password": 12345, "n": 1})", R"({"password": "[REDACTED_SECRET]", "n": 1})"},
      {"json client secret", R"({"Client-Secret":"a\"b"})", R"({"Client-Secret":"[REDACTED_SECRET]"})"},
      {"json other key", R"({"passwords": "x"})", R"({"passwords": "x"})"},
      {"assignment quotes", "api_key = 'abc def';", "api_key = [REDACTED_SECRET];"},
      {"assignment marker", "token=eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSM", "token=[REDACTED_SECRET]"},
      {"assignment inside word", "myapi_key=abc", "myapi_key=abc"},
      {"chinese label", "\xE5\xAF\x86\xE7\xA0\x81\xEF\xBC\x9A" "abc123\xEF\xBC\x8C" "ok",
       "\xE5\xAF\x86\xE7\xA0\x81\xEF\xBC\x9A[REDACTED_SECRET]\xEF\xBC\x8C" "ok"},
      {"chinese label no separator", "\xE5\xAF\x86\xE7\xA0\x81\xE6\x98\xAF" "abc",
       "\xE5\xAF\x86\xE7\xA0\x81\xE6\x98\xAF" "abc"},
      {"id number", "ID 110101200001011232.", "ID [REDACTED_ID_NUMBER]."},
      {"id number lower x", "11010519491231002x", "[REDACTED_ID_NUMBER]"},
      {"id number wrong check", "110101200001011235", "110101200001011235"},
      {"id number after letter", "A110101200001011232", "A110101200001011232"},
      {"mobile with prefix", "call +86 13812345678 now", "call [REDACTED_PHONE] now"},
      {"mobile in longer digits", "013812345678", "013812345678"},
      {"card", "card 4111 1111 1111 1111 ok", "card [REDACTED_CREDIT_CARD] ok"},
      {"card hyphens", "4111-1111-1111-1111", "[REDACTED_CREDIT_CARD]"},
      {"card fails luhn", "4111 1111 1111 1112", "4111 1111 1111 1112"},
      {"twelve digits", "411111111111", "411111111111"},
      {"double spaces", "4111  1111  1111  1111", "4111  1111  1111  1111"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.input), c.expected) << c.name;
}

TEST(Redactor, EmptyAbsentAndUnicodeTextPassThrough) {
  EXPECT_EQ(redact(std::string_view()), "");
  EXPECT_EQ(redact(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(redact(std::optional<std::string>("Bearer abcdefgh")), "Bearer [REDACTED_BEARER_TOKEN]");
  // Offsets are UTF-16 units: text outside the BMP before a match must not shift it.
  EXPECT_EQ(redact("\xF0\x9F\x98\x80\xF0\x9F\x98\x80 pwd=x y"), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 pwd=[REDACTED_SECRET] y");
  EXPECT_EQ(rr::Redactor::redactLines("a\npassword: b\nc"), "a\npassword: [REDACTED_SECRET]\nc");
}

// Key-name rules are skipped on ASCII text that holds none of their words; the
// skip must not change results in any letter case or under Unicode case folding.
TEST(Redactor, KeyNameRulesInAnyCase) {
  EXPECT_EQ(redact("PassWord = x"), "PassWord = [REDACTED_SECRET]");
  EXPECT_EQ(redact(R"({"API-KEY":"v"})"), R"({"API-KEY":"[REDACTED_SECRET]"})");
  EXPECT_EQ(redact("TOKEN: v"), "TOKEN: [REDACTED_SECRET]");
  EXPECT_EQ(redact("pa\xC5\xBFsword=x"), "pa\xC5\xBFsword=[REDACTED_SECRET]");  // long s folds to s
  EXPECT_EQ(redact("api_\xE2\x84\xAA" "ey=x"), "api_\xE2\x84\xAA" "ey=[REDACTED_SECRET]");  // Kelvin sign folds to k
  EXPECT_EQ(redact("nothing to see here = x"), "nothing to see here = x");
}

TEST(Redactor, Checks) {
  EXPECT_TRUE(rr::Redactor::passesLuhn("4111111111111111"));
  EXPECT_FALSE(rr::Redactor::passesLuhn("4111111111111112"));
  EXPECT_FALSE(rr::Redactor::passesLuhn("4111-1111"));
  EXPECT_TRUE(rr::Redactor::isValidChineseID("440304199003075417"));
  EXPECT_FALSE(rr::Redactor::isValidChineseID("44030419900307541"));
  EXPECT_FALSE(rr::Redactor::isValidChineseID("4403041990030754a7"));
}

namespace {

rr::RecordedEvent typed(std::string value, std::string identifier = "field") {
  rr::RecordedEvent e;
  e.id = base::Uuid::random();
  e.kind = rr::EventKind::keyboardTextInput;
  e.source = rr::EventSource::eventTap;
  e.value = std::move(value);
  rr::TargetIdentity t;
  t.pid = 42;
  t.windowID = 7;
  t.identifier = std::move(identifier);
  e.target = t;
  e.app = rr::EventApp{"com.example.app", std::nullopt};
  return e;
}

rr::RecordedEvent other(rr::EventKind kind) {
  rr::RecordedEvent e;
  e.kind = kind;
  return e;
}

std::vector<std::string> values(const std::vector<rr::RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.value.value_or("-"));
  return out;
}

const std::string kMarker(rr::InputPrivacyRedactor::kPrivateInputMarker);

}  // namespace

TEST(InputPrivacyRedactor, SecretSplitOverPiecesIsBlanked) {
  using rr::EventKind;
  namespace ipr = rr::InputPrivacyRedactor;
  // Key in one piece, value in the next; non-splitting kinds between them.
  auto joined = ipr::redact({typed("password="), other(EventKind::selectionChanged), other(EventKind::keyUp),
                             other(EventKind::windowChanged), typed("hunter2")});
  EXPECT_EQ(values(joined), (std::vector<std::string>{kMarker, "-", "-", "-", kMarker}));

  // A click between, or another field, keeps them apart.
  EXPECT_EQ(values(ipr::redact({typed("password="), other(EventKind::mouseClick), typed("hunter2")})),
            (std::vector<std::string>{"password=", "-", "hunter2"}));
  EXPECT_EQ(values(ipr::redact({typed("password="), typed("hunter2", "other-field")})),
            (std::vector<std::string>{"password=", "hunter2"}));

  // A secure piece ends the segment and stays as it is.
  auto secure = typed("secret");
  secure.secureInput = true;
  EXPECT_EQ(values(ipr::redact({typed("password="), secure, typed("hunter2")})),
            (std::vector<std::string>{"password=", "secret", "hunter2"}));

  // A single piece, or pieces that redact the same apart and together, stay.
  EXPECT_EQ(values(ipr::redact({typed("password=hunter2")})), (std::vector<std::string>{"password=hunter2"}));
  EXPECT_EQ(values(ipr::redact({typed("hello "), typed("world")})), (std::vector<std::string>{"hello ", "world"}));
}

TEST(InputPrivacyRedactor, OnlyTheLatest32PiecesAreJoined) {
  namespace ipr = rr::InputPrivacyRedactor;
  // "pw", n empty pieces, then "d=x": joined it is "pwd=x" while the first piece is
  // still inside the window of the latest 32.
  auto run = [](int empties) {
    std::vector<rr::RecordedEvent> events = {typed("pw")};
    for (int i = 0; i < empties; ++i) events.push_back(typed(""));
    events.push_back(typed("d=x"));
    return ipr::redact(events);
  };
  auto inside = run(30);
  EXPECT_EQ(inside.front().value, kMarker);
  EXPECT_EQ(inside.back().value, kMarker);
  auto outside = run(32);
  EXPECT_EQ(outside.front().value, "pw");
  EXPECT_EQ(outside.back().value, "d=x");
}
