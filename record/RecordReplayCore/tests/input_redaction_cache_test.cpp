#include "RecordReplayCore/input_redaction_cache.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace rr;

namespace {

SharedEvent make(EventKind kind, std::optional<std::string> value = std::nullopt, const char* field = "a",
                 bool secure = false) {
  RecordedEvent e;
  e.id = base::Uuid::random();
  e.kind = kind;
  e.source = EventSource::eventTap;
  e.value = std::move(value);
  TargetIdentity t;
  t.pid = 1;
  t.windowID = 2;
  t.identifier = field;
  e.target = t;
  if (secure) e.secureInput = true;
  return std::make_shared<const RecordedEvent>(std::move(e));
}

// What the whole-list redactor makes of the list, as flags per position.
std::vector<bool> reference(const std::vector<SharedEvent>& list) {
  std::vector<RecordedEvent> plain;
  for (const auto& e : list) plain.push_back(*e);
  auto redacted = InputPrivacyRedactor::redact(plain);
  std::vector<bool> flags;
  for (std::size_t i = 0; i < plain.size(); ++i) flags.push_back(!(redacted[i] == plain[i]));
  return flags;
}

std::vector<bool> flags(const IncrementalInputRedaction& r) {
  std::vector<bool> out;
  for (std::size_t i = 0; i < r.size(); ++i) out.push_back(r.isRedacted(i));
  return out;
}

}  // namespace

TEST(IncrementalInputRedaction, SecretTypedInPiecesIsBlanked) {
  IncrementalInputRedaction r;
  std::vector<SharedEvent> list{make(EventKind::sessionStarted), make(EventKind::keyboardTextInput, "password"),
                                make(EventKind::windowChanged)};
  r.update(list);
  EXPECT_EQ(flags(r), (std::vector<bool>{false, false, false}));
  list.push_back(make(EventKind::keyboardTextInput, "=hunter2"));
  r.update(list);
  EXPECT_EQ(flags(r), (std::vector<bool>{false, true, false, true}));
  // Removing the second piece undoes it.
  list.pop_back();
  r.update(list);
  EXPECT_EQ(flags(r), (std::vector<bool>{false, false, false}));
  // A click between the pieces keeps them apart.
  list.push_back(make(EventKind::mouseClick));
  list.push_back(make(EventKind::keyboardTextInput, "=hunter2"));
  r.update(list);
  EXPECT_EQ(flags(r), reference(list));
  EXPECT_EQ(flags(r), (std::vector<bool>(5, false)));
}

TEST(IncrementalInputRedaction, OnlyTheLatestPiecesAreJoined) {
  for (int empties : {31, 32}) {
    IncrementalInputRedaction r;
    std::vector<SharedEvent> list{make(EventKind::keyboardTextInput, "138")};
    for (int i = 0; i < empties; ++i) list.push_back(make(EventKind::keyboardTextInput, ""));
    list.push_back(make(EventKind::keyboardTextInput, "12345678"));
    r.update(list);
    EXPECT_EQ(flags(r), reference(list));
    EXPECT_EQ(r.isRedacted(0), empties == 31);
  }
}

TEST(IncrementalInputRedaction, MatchesTheWholeListRedactorUnderRandomEdits) {
  const char* pieces[] = {"password", "=", "hunter2", "token:", "abc123def", "138", "12345678", "hello ",
                          "4111 1111", " 1111 1111", "密码", "：秘密", "", "Bearer ", "abcdefghij"};
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 25; ++round) {
    IncrementalInputRedaction r;
    std::vector<SharedEvent> list;
    // Odd rounds tell the cache where the list changed, as the pipeline does.
    const bool hinted = round % 2 == 1;
    std::size_t changedFrom = 0;
    for (int stepNo = 0; stepNo < 120; ++stepNo) {
      int action = pick(10);
      if (action < 6 || list.empty()) {
        changedFrom = std::min(changedFrom, list.size());
        int kind = pick(10);
        if (kind < 6) {
          list.push_back(make(EventKind::keyboardTextInput, std::string(pieces[pick(15)]), pick(4) ? "a" : "b",
                              pick(15) == 0));
        } else if (kind == 6) {
          list.push_back(make(EventKind::mouseClick));
        } else if (kind == 7) {
          list.push_back(make(EventKind::keyboardTextInput, std::nullopt));
        } else {
          list.push_back(make(pick(2) ? EventKind::windowChanged : EventKind::selectionChanged));
        }
      } else if (action < 8) {
        list.pop_back();
        changedFrom = std::min(changedFrom, list.size());
      } else {
        const int at = pick(static_cast<int>(list.size()));
        list.erase(list.begin() + at);
        changedFrom = std::min(changedFrom, static_cast<std::size_t>(at));
      }
      r.update(list, hinted ? changedFrom : 0);
      changedFrom = list.size();
      ASSERT_EQ(flags(r), reference(list)) << "round " << round << " step " << stepNo;
    }
  }
}
