#pragma once
// One line of a recording's action log (actions.jsonl): a step of an agent's computer-use
// tool call, written compactly with sorted keys.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/uuid.hpp"

namespace rr {

// A plain JSON value; a tree with no sharing.
class RecordedActionValue {
 public:
  enum class Case : std::uint8_t { string, number, boolean, array, object, null };
  using Array = std::vector<RecordedActionValue>;
  using Object = std::map<std::string, RecordedActionValue>;

  RecordedActionValue() : v_(std::monostate{}) {}  // null
  RecordedActionValue(std::nullptr_t) : v_(std::monostate{}) {}
  RecordedActionValue(std::string s) : v_(std::move(s)) {}
  RecordedActionValue(const char* s) : v_(std::string(s)) {}
  RecordedActionValue(double d) : v_(d) {}
  RecordedActionValue(int i) : v_(static_cast<double>(i)) {}
  RecordedActionValue(bool b) : v_(b) {}
  RecordedActionValue(Array a) : v_(std::move(a)) {}
  RecordedActionValue(Object o) : v_(std::move(o)) {}

  Case kind() const { return static_cast<Case>(v_.index()); }
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const double* number() const { return std::get_if<double>(&v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  const Object* object() const { return std::get_if<Object>(&v_); }
  bool isNull() const { return v_.index() == 5; }

  // Numbers compare by floating-point equality, so a NaN is unequal to itself.
  friend bool operator==(const RecordedActionValue&, const RecordedActionValue&) = default;

  // Fails on a number that is not finite.
  base::Result<std::string> encode() const;
  static base::Result<RecordedActionValue> decode(std::string_view json);

 private:
  std::variant<std::string, double, bool, Array, Object, std::monostate> v_;
};

struct RecordedActionClient {
  std::string id;
  std::string transport;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<base::Uuid> taskID;  // kept in memory only, never written

  friend bool operator==(const RecordedActionClient&, const RecordedActionClient&) = default;
  std::string encode() const;
  static base::Result<RecordedActionClient> decode(std::string_view json);
};

struct RecordedActionTarget {
  std::optional<std::string> app;
  std::optional<std::string> appName;
  std::optional<std::int64_t> windowID;
  std::optional<std::string> windowTitle;
  std::optional<std::string> snapshotID;
  std::optional<std::int64_t> elementIndex;
  std::optional<std::string> role;
  std::optional<std::string> identifier;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> placeholder;
  std::string resolution;
  bool secureInput = false;
  std::optional<std::string> url;
  std::optional<std::int32_t> pid;

  friend bool operator==(const RecordedActionTarget&, const RecordedActionTarget&) = default;
  std::string encode() const;
  static base::Result<RecordedActionTarget> decode(std::string_view json);
};

struct RecordedActionOutcome {
  std::optional<bool> ok;
  std::optional<bool> verified;
  std::optional<std::string> effect;
  std::optional<std::string> backend;
  std::optional<std::string> error;
  std::optional<std::string> verificationRequired;
  bool cancelRequested = false;
  std::optional<bool> userIntervened;
  std::optional<bool> foregroundChanged;
  std::optional<std::int64_t> windowID;

  friend bool operator==(const RecordedActionOutcome&, const RecordedActionOutcome&) = default;
  std::string encode() const;
  static base::Result<RecordedActionOutcome> decode(std::string_view json);
};

struct RecordedAction {
  enum class Phase : std::uint8_t { accepted, started, finished, cutoff, gap };
  static std::string_view rawValue(Phase phase);
  static std::optional<Phase> phaseFromRaw(std::string_view raw);  // exact match only

  using Parameters = std::map<std::string, RecordedActionValue>;

  std::int64_t schemaVersion = 1;
  std::string recordingID;
  std::uint64_t sequence = 0;
  std::int64_t timestampMs = 0;
  std::uint64_t monotonicNs = 0;
  Phase phase = Phase::accepted;
  std::optional<std::string> actionID;
  std::optional<RecordedActionClient> client;
  std::optional<std::string> tool;
  std::optional<RecordedActionTarget> target;
  std::optional<Parameters> parameters;
  std::optional<std::vector<std::string>> omitted;
  std::optional<RecordedActionOutcome> outcome;
  std::optional<std::vector<std::string>> unfinishedActionIDs;
  std::optional<std::int64_t> unfinishedActionCount;
  std::optional<std::int64_t> droppedCount;

  RecordedAction() = default;
  // Every value but the schema version, which is 1.
  RecordedAction(std::string recordingID, std::uint64_t sequence, std::int64_t timestampMs,
                 std::uint64_t monotonicNs, Phase phase, std::optional<std::string> actionID,
                 std::optional<RecordedActionClient> client, std::optional<std::string> tool,
                 std::optional<RecordedActionTarget> target, std::optional<Parameters> parameters,
                 std::optional<std::vector<std::string>> omitted,
                 std::optional<RecordedActionOutcome> outcome,
                 std::optional<std::vector<std::string>> unfinishedActionIDs,
                 std::optional<std::int64_t> unfinishedActionCount,
                 std::optional<std::int64_t> droppedCount);

  friend bool operator==(const RecordedAction&, const RecordedAction&) = default;

  // The compact object with sorted keys; fails, as a whole, on a non-finite number in
  // the parameters.
  base::Result<std::string> encode() const;
  // encode() followed by one line feed: what is appended to the action log.
  base::Result<std::string> encodeLine() const;
  static base::Result<RecordedAction> decode(std::string_view json);
};

}  // namespace rr
