#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacCapture/text_evidence.hpp"
#include "base/utf.hpp"

using namespace rr;

namespace {

// A form's reports as its application sends them: "F<element>" a focus gain ("Fp..." a
// password field, "Fl..." a label), "I<element>=<text>" an insertion, each received 1 ms after the one
// before, from 1000 on.
// Keys as the user typed them, from 500 on, 1 ms apart: a character, or '\t' for an input
// that may move the focus. The answer is one letter per character key: 'p' plain,
// 'S' secure.
struct Script {
  std::vector<std::string> reports;
  std::string keys;
};

std::string decide(const Script& s, int64_t keysAt = 500, int64_t reportsAt = 1000) {
  int64_t now = 0;
  TextEvidence::Options o;
  o.nowMs = [&now] { return now; };
  o.sleepUntilMs = [&now](int64_t until) { now = std::max(now, until); };
  TextEvidence evidence(o);
  uint64_t change = 0;
  int64_t at = reportsAt;
  for (const auto& r : s.reports) {
    if (r[0] == 'F') {
      const auto element = r.substr(1);
      evidence.noteFocus(7, element, element[0] == 'p', ++change, ++at);
    } else {
      const auto eq = r.find('=');
      const auto element = r.substr(1, eq - 1);
      evidence.noteInserted(7, element, element[0] == 'p', element[0] != 'l', r.substr(eq + 1), ++at);
    }
  }
  std::string out;
  int moves = 0;
  int64_t keyAt = keysAt;
  const auto keys = base::decodeUtf8(s.keys);
  auto one = [](char32_t c) {
    std::string t;
    base::appendUtf8(t, c);
    return t;
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const char32_t c = keys[i];
    ++keyAt;
    if (c == '\t') {
      ++moves;
      continue;
    }
    // Every key is read before the reports are looked at, as in a burst.
    std::vector<TextEvidence::Later> later;
    int64_t laterAt = keyAt;
    for (std::size_t j = i + 1; j < keys.size(); ++j)
      later.push_back(TextEvidence::Later{keys[j] == '\t' ? "" : one(keys[j]), keys[j] == '\t', ++laterAt});
    now = std::max(now, keyAt);
    out += evidence.match(7, one(c), keyAt, moves, later).plain ? 'p' : 'S';
    moves = 0;
  }
  return out;
}

std::vector<std::string> typed(const std::string& element, const std::string& text) {
  std::vector<std::string> out;
  for (char32_t c : base::decodeUtf8(text)) {
    std::string one;
    base::appendUtf8(one, c);
    out.push_back("I" + element + "=" + one);
  }
  return out;
}

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(TextEvidenceTest, OnlyWhatAPlainFieldReportsIsPlain) {
  // The password holds the notes' first letters: a password key must never be taken for
  // a later field's insertion of the same character.
  struct Case {
    const char* name;
    Script script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"password field reports nothing",
       {join({{"Fuser"}, typed("user", "alice"), {"Fpass", "Fnotes"}, typed("notes", "notes")}),
        "\talice\tnowx\tnotes"},
       "ppppp" "SSSS" "ppppp"},
      {"password field reports bullets",
       {join({{"Fuser"}, typed("user", "alice"), {"Fpass"}, typed("pass", "••••"), {"Fnotes"}, typed("notes", "notes")}),
        "\talice\tnowx\tnotes"},
       "ppppp" "SSSS" "ppppp"},
      {"password field reports its characters",
       {join({{"Fuser"}, typed("user", "alice"), {"Fpass"}, typed("pass", "nowx"), {"Fnotes"}, typed("notes", "notes")}),
        "\talice\tnowx\tnotes"},
       "ppppp" "SSSS" "ppppp"},
      // The page moves the focus to the password itself once the name has 6 letters; the
      // user types on without a Tab.
      {"page moves the focus into the password",
       {join({{"Fuser"}, typed("user", "alice1"), {"Fpass", "Fnotes"}, typed("notes", "notes")}),
        "\talice1nowx\tnotes"},
       "pppppp" "SSSS" "ppppp"},
      // The page moves the focus when the 6th letter is in; the move is told before that
      // letter is.
      {"a move told before the insertion of the key that made it",
       {join({{"Fuser"}, typed("user", "alice"), {"Fpass"}, typed("user", "1"), typed("pass", "••••"), {"Fnotes"}, typed("notes", "notes")}),
        "\talice1nowx\tnotes"},
       "pppppp" "SSSS" "ppppp"},
      {"one-time code boxes moving on by themselves",
       {join({{"Fb1", "Ib1=4", "Fb2", "Ib2=0", "Fb3", "Ib3=4", "Fb4", "Ib4=2"}}), "\t4042"},
       "pppp"},
      {"one-time code boxes that hide their digits",
       {join({{"Fp1", "Fp2", "Fp3", "Fp4", "Fnotes"}, typed("notes", "4042")}), "\t4042\t4042"},
       "SSSS" "pppp"},
      // A browser's burst: the fields' insertions first, then the focus change into the
      // last of them; the password field's own change never comes.
      {"one burst for the whole form",
       {join({{"Fuser", "Iuser=alice", "Ipass=••••", "Inotes=notes", "Fnotes"}}), "\talice\tnowx\tnotes"},
       "ppppp" "SSSS" "ppppp"},
      {"one burst, a password that tells nothing",
       {join({{"Fuser", "Iuser=alice", "Inotes=notes", "Fnotes"}}), "\talice\tnowx\tnotes"},
       "ppppp" "SSSS" "ppppp"},
      // A browser's reports of one burst out of order: a field's later insertions after
      // another field's, and the password's after the notes'.
      {"one burst out of order",
       {join({{"Fuser", "Iuser=a", "Inotes=notes", "Ipass=••••", "Fnotes", "Iuser=lice"}}), "\talice\tnowx\tnotes"},
       "ppppp" "SSSS" "ppppp"},
      {"one-time code boxes told in the wrong order",
       {join({{"Fb1", "Ib2=0", "Ib1=4", "Fb3", "Ib4=2", "Ib3=4", "Fpass", "Inotes=no", "Ipass=••", "Fnotes"}}), "\t4042wx\tno"},
       "pppp" "SS" "pp"},
      {"the same text in two fields",
       {join({{"Fuser", "Iuser=abc", "Inotes=abc", "Fnotes"}}), "\tabc\tabc"},
       "SSS" "ppp"},
      {"a field inserting with no input of the user's after a password",
       {join({{"Fpass", "Ipass=•", "Inotes=n"}}), "\twn"},
       "SS"},
      {"a password field telling its whole value anew",
       {join({{"Fuser"}, typed("user", "al"), {"Fpass"}, typed("pass", "•"), typed("pass", "••"), {"Fnotes"},
              typed("notes", "no")}),
        "\tal\tnw\tno"},
       "pp" "SS" "pp"},
      // A browser merges fast keys into one insertion.
      {"merged insertions",
       {join({{"Fuser", "Iuser=alice", "Fnotes", "Inotes=no"}}), "\talice\tno"},
       "ppppp" "pp"},
      // A label tells its new text.
      {"insertions of what is no field",
       {join({{"Fuser", "Ilabel=a", "Iuser=a", "Ilabel=b", "Iuser=b"}}), "\tab"},
       "pp"},
      // A dead key's accent shows in the field until the next key replaces it.
      {"dead keys",
       {join({{"Fuser", "Iuser=^", "Iuser=ê", "Iuser=a", "Iuser=´", "Iuser=ó"}}), "\têaó"},
       "ppp"},
      {"a key the field never reports",
       {join({{"Fuser"}, typed("user", "ab")}), "\taxb"},
       "pSp"},
      {"no report of any focus: the insertion's own field tells",
       {join({typed("user", "ab"), typed("pass", "c")}), "abc"},
       "ppS"},
      // With no input that could move it, a move out of a password field is not the
      // user's: what follows may still be the password's.
      {"out of a password with no input of the user's",
       {join({{"Fpass", "Fnotes"}, typed("notes", "ab")}), "\tab"},
       "SS"},
  };
  for (const auto& c : cases) EXPECT_EQ(decide(c.script), c.expected) << c.name;
}

TEST(TextEvidenceTest, AKeyWaitsForItsReportButNotPastTheWait) {
  // Reports 2.5 s after the keys still count; reports after the wait do not.
  const Script script{join({{"Fuser"}, typed("user", "ab")}), "\tab"};
  EXPECT_EQ(decide(script, 500, 3000), "pp");
  EXPECT_EQ(decide(script, 500, 3600), "SS");
  // An insertion well before the key was typed is not the key's.
  EXPECT_EQ(decide(script, 2000, 1000), "SS");
}

TEST(TextEvidenceTest, ReportsArrivingWhileAKeyWaits) {
  int64_t now = 1000;
  TextEvidence::Options o;
  o.nowMs = [&now] { return now; };
  TextEvidence* self = nullptr;
  int sleeps = 0;
  o.sleepUntilMs = [&](int64_t until) {
    now = until;
    // The field's report comes in while the key waits.
    if (++sleeps == 3) {
      self->noteFocus(7, "user", false, 1, now);
      self->noteInserted(7, "user", false, true, "é", now);
    }
  };
  TextEvidence evidence(o);
  self = &evidence;
  const auto v = evidence.match(7, "é", 1000, 1);
  EXPECT_TRUE(v.plain);
  EXPECT_EQ(v.change, 1u);
  EXPECT_EQ(sleeps, 3);
}
