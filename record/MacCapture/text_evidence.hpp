#pragma once
// Whether a typed character went into a plain field, told by the field itself: a key is
// plain text only when the field it reached reports inserting that very character. An
// application reports its focus changes and the text its fields insert roughly in the
// order it handles its input, so the reports are walked in that order, one typed
// character after another. A password field reports bullets or nothing; a field whose
// role cannot be read may be one. Whatever a toolkit reports late, merges or never
// reports, a key without its matching insertion in a plain field is secure.
//
// Browsers tell a burst of keys in one go: the insertions of several fields before the
// focus change into the last of them (none for the fields between), and Firefox in no
// fixed order across its fields. A field one types into that inserts text is taken to
// have the focus from there, as if reported; when its insertion is not the key's, it is
// passed over and kept for the keys after.
//
// A key that went into a password field leaves no trace of its own, so a later field's
// insertion of the same character must not be taken for it: leaving a password field (or
// an unknown one) for a plain one in the reports needs an input that can move the focus
// (a press, Tab, Return, a shortcut) typed since the key before, and each such input
// accounts for one focus change only. Changes a page or program makes itself between
// plain fields, or between secure ones, need none; so does the insertion of the key that
// made a page move the focus out of a plain field, told after the move, while the field
// moved into has inserted nothing. And an insertion that the keys after a later such
// input match at least as far is theirs.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rr {

class TextEvidence {
 public:
  struct Options {
    // How long after it was read a key waits for its field's report.
    int64_t waitMs = 3000;
    // A report received this long before a key was read cannot be of that key.
    int64_t earlyMs = 30;
    std::size_t maxReports = 4096;           // per process
    std::function<int64_t()> nowMs;            // monotonic milliseconds; default: steady clock
    std::function<void(int64_t)> sleepUntilMs;  // default: sleeps the calling thread
  };
  struct Verdict {
    bool plain = false;
    // The focus change (as the caller numbered it) of the field the key went to, when
    // known.
    std::optional<uint64_t> change;
  };

  // An input read after the key: what it typed (empty for none) and whether it may have
  // moved the focus.
  struct Later {
    std::string text;
    bool moves = false;
    int64_t readAtMs = 0;  // when it was read (monotonic)
  };

  TextEvidence();
  explicit TextEvidence(Options options);

  // A focus gain of `element` (its address; empty when unknown) as reported, received at
  // `atMs` (monotonic).
  void noteFocus(int32_t pid, std::string element, bool secure, uint64_t change, int64_t atMs);
  void noteFocus(int32_t pid, std::string element, bool secure, uint64_t change);
  // Text an element reported inserting; `editable`: a field one types into, or may be.
  void noteInserted(int32_t pid, std::string element, bool secure, bool editable, std::string_view utf8, int64_t atMs);
  void noteInserted(int32_t pid, std::string element, bool secure, bool editable, std::string_view utf8);

  // Keys in the order they were typed, for one process: `text` what the key typed (UTF-8),
  // `readAtMs` when it was read (monotonic), `moves` how many inputs that may move the
  // focus came since the process's previous key. Waits until the reports tell, at most
  // `waitMs` after `readAtMs`. `later`: the inputs read after it so far. An insertion
  // that keys typed after a later Tab or press match at least as far is theirs, not this
  // key's: a browser reports a burst out of order, and a password field's keys may have
  // none of their own.
  Verdict match(int32_t pid, std::string_view text, int64_t readAtMs, int moves, const std::vector<Later>& later = {});

 private:
  struct Report {
    bool focus = false;
    std::string element;
    bool secure = true;
    bool editable = true;
    char32_t ch = 0;  // an insertion's character, one report each
    uint64_t change = 0;
    int64_t atMs = 0;
    bool used = false;  // taken by a key while reports before it stay for others
  };
  struct State {
    bool known = false;  // a focus was reported
    std::string element;
    bool secure = true;
    uint64_t change = 0;
    // The field the focus came from, and whether nothing was inserted since.
    std::string left;
    bool leftPlain = false;
    uint64_t leftChange = 0;
    bool quiet = false;
  };
  struct Stream {
    std::deque<Report> reports;
    State state;
    int moves = 0;
    std::map<std::string, uint64_t> changes;  // each element's latest reported focus change
  };
  enum class Outcome { undecided, plain, secureInsert, none };
  struct Walk {
    Outcome outcome = Outcome::undecided;
    std::size_t from = 0;       // the first report passed over, or the key's own
    std::size_t matchFrom = 0;  // the key's own reports, up to `end`
    std::size_t end = 0;
    State stateAtFrom;
    int movesAtFrom = 0;
    // A password field's insertion passed over, where the key went if nowhere else.
    std::optional<std::pair<std::size_t, std::size_t>> secureRun;
    State state;
    int moves = 0;
    // Where the walk last entered a secure field: a key without an insertion of its own
    // stays there.
    std::optional<std::size_t> secureEnd;
    // The secure field the key's own insertion came back from (see pass).
    std::optional<State> bounced;
    State secureState;
    int secureMoves = 0;
  };
  Walk walk(const Stream& s, const std::u32string& text, int64_t readAtMs, int64_t until, int moves,
            const std::vector<std::u32string>& later, const std::vector<bool>& laterMoves,
            const std::vector<int64_t>& laterReadMs) const;
  void push(int32_t pid, Report r);

  Options o_;
  mutable std::mutex m_;
  std::map<int32_t, Stream> streams_;
};

}  // namespace rr
