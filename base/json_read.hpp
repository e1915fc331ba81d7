#pragma once
// Strict JSON reading on nlohmann::json, for .cpp files only (heavy header).
//   parse(): whole text, refuses NaN/infinite numbers (e.g. 1e400), bad UTF-8 and
//   arrays/objects nested deeper than kMaxNestingDepth (copying, comparing and writing
//   a value recurse once per level, so a hostile line could exhaust the stack).
//   Typed value checks: asInt (integral JSON number within int64; 2.0 passes,
//   1.5 and 1e19 fail), asUInt32/asInt32, asDouble, asString, asBool, asStringArray.
//   ObjectReader: typed field access that records the first failure; optional
//   fields give absent for a missing key or null, required fields fail on both.
//   Nested decoders are plain functions returning Result<T>; their errors are
//   prefixed with the key path ("target.pid: ...").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace base::json {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxNestingDepth = 512;

Result<Json> parse(std::string_view text);

Result<int64_t> asInt(const Json& v);
Result<int32_t> asInt32(const Json& v);
Result<uint32_t> asUInt32(const Json& v);
Result<double> asDouble(const Json& v);
Result<std::string> asString(const Json& v);
Result<bool> asBool(const Json& v);
Result<std::vector<std::string>> asStringArray(const Json& v);
Result<std::vector<int64_t>> asIntArray(const Json& v);

class ObjectReader {
 public:
  // Fails at once (ok() false) when v is not an object.
  explicit ObjectReader(const Json& v);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  Error failure() const { return Error{error_}; }
  void fail(std::string_view key, std::string_view message);
  void failWhole(std::string message);

  bool has(std::string_view key) const;          // present and not null
  bool containsKey(std::string_view key) const;  // present, null included
  const Json* get(std::string_view key) const;   // present and not null

  // Required: missing or null fails.
  int64_t reqInt(std::string_view key) { return req(key, asInt, int64_t{0}); }
  double reqDouble(std::string_view key) { return req(key, asDouble, 0.0); }
  std::string reqString(std::string_view key) { return req(key, asString, std::string()); }
  bool reqBool(std::string_view key) { return req(key, asBool, false); }

  std::optional<int64_t> optInt(std::string_view key) { return opt(key, asInt); }
  std::optional<int32_t> optInt32(std::string_view key) { return opt(key, asInt32); }
  std::optional<uint32_t> optUInt32(std::string_view key) { return opt(key, asUInt32); }
  std::optional<double> optDouble(std::string_view key) { return opt(key, asDouble); }
  std::optional<std::string> optString(std::string_view key) { return opt(key, asString); }
  std::optional<bool> optBool(std::string_view key) { return opt(key, asBool); }
  std::optional<std::vector<std::string>> optStringArray(std::string_view key) { return opt(key, asStringArray); }
  std::optional<std::vector<int64_t>> optIntArray(std::string_view key) { return opt(key, asIntArray); }

  template <typename F>
  auto req(std::string_view key, F decode, std::decay_t<decltype(decode(std::declval<const Json&>()).value())> fallback)
      -> decltype(fallback) {
    if (!ok()) return fallback;
    const Json* v = get(key);
    if (!v) {
      fail(key, containsKey(key) ? "required value is null" : "required key is missing");
      return fallback;
    }
    auto r = decode(*v);
    if (!r) {
      fail(key, r.error());
      return fallback;
    }
    return std::move(r).value();
  }

  template <typename F>
  auto opt(std::string_view key, F decode)
      -> std::optional<std::decay_t<decltype(decode(std::declval<const Json&>()).value())>> {
    if (!ok()) return std::nullopt;
    const Json* v = get(key);
    if (!v) return std::nullopt;
    auto r = decode(*v);
    if (!r) {
      fail(key, r.error());
      return std::nullopt;
    }
    return std::move(r).value();
  }

  // Nested object decoders: Result<T> decode(const Json&).
  template <typename F>
  auto reqObject(std::string_view key, F decode) -> std::decay_t<decltype(decode(std::declval<const Json&>()).value())> {
    using T = std::decay_t<decltype(decode(std::declval<const Json&>()).value())>;
    auto o = opt(key, decode);
    if (ok() && !o) {
      fail(key, containsKey(key) ? "required value is null" : "required key is missing");
      return T{};
    }
    return o ? std::move(*o) : T{};
  }
  template <typename F>
  auto optObject(std::string_view key, F decode) {
    return opt(key, decode);
  }

 private:
  const Json* obj_ = nullptr;
  std::string error_;
};

}  // namespace base::json
