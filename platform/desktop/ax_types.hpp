#pragma once
// Values of the accessibility interface: element handles with platform equality and
// hashing, the typed values an attribute read can give, and the interface's error codes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::desktop {

// Error codes of the accessibility interface.
namespace axerr {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int illegalArgument = -25201;
inline constexpr int invalidUIElement = -25202;
inline constexpr int invalidUIElementObserver = -25203;
inline constexpr int cannotComplete = -25204;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int actionUnsupported = -25206;
inline constexpr int notificationUnsupported = -25207;
inline constexpr int notImplemented = -25208;
inline constexpr int notificationAlreadyRegistered = -25209;
inline constexpr int notificationNotRegistered = -25210;
inline constexpr int apiDisabled = -25211;
inline constexpr int noValue = -25212;
}  // namespace axerr

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // The platform's containment: minimum edges inside, maximum edges outside.
  bool contains(Point p) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An accessibility element handle. Copies share the referenced object; equality and
// hashing are the backend's object equality, so one element read twice compares equal.
class AXElementRef {
 public:
  struct Object {
    virtual ~Object() = default;
    virtual bool equals(const Object& other) const = 0;
    virtual std::size_t hash() const = 0;
  };

  AXElementRef() = default;
  explicit AXElementRef(std::shared_ptr<const Object> object) : object_(std::move(object)) {}
  explicit operator bool() const { return object_ != nullptr; }
  const Object* object() const { return object_.get(); }
  std::size_t hash() const { return object_ ? object_->hash() : 0; }
  friend bool operator==(const AXElementRef& a, const AXElementRef& b) {
    if (!a.object_ || !b.object_) return a.object_ == b.object_;
    return a.object_ == b.object_ || a.object_->equals(*b.object_);
  }

 private:
  std::shared_ptr<const Object> object_;
};

struct AXURL {
  std::string absolute;
  friend bool operator==(const AXURL&, const AXURL&) = default;
};
struct AXNumber {
  double value = 0;
  bool integral = false;  // an integer number object rather than a floating one
  friend bool operator==(const AXNumber&, const AXNumber&) = default;
};
struct AXRange {
  int64_t location = 0;
  int64_t length = 0;
  friend bool operator==(const AXRange&, const AXRange&) = default;
};
// A typed value of the error kind: an error code standing in an attribute's place.
struct AXErrorValue {
  int code = 0;
  friend bool operator==(const AXErrorValue&, const AXErrorValue&) = default;
};
// A value of a kind the recorder does not decode (a date, data, an attributed string).
struct AXOpaque {
  std::string kind;
  friend bool operator==(const AXOpaque&, const AXOpaque&) = default;
};

struct AXValue;
using AXArray = std::vector<AXValue>;

struct AXValue {
  using Storage = std::variant<std::string, bool, AXNumber, AXURL, AXElementRef, AXArray, Point,
                               Size, Rect, AXRange, AXErrorValue, AXOpaque>;
  Storage v;

  AXValue() : v(AXOpaque{}) {}
  template <typename T>
    requires std::is_constructible_v<Storage, T&&> && (!std::is_same_v<std::decay_t<T>, AXValue>)
  AXValue(T&& value) : v(std::forward<T>(value)) {}
  AXValue(const char* s) : v(std::string(s)) {}
  static AXValue number(double d) { return AXValue(AXNumber{d, false}); }
  static AXValue integer(int64_t i) { return AXValue(AXNumber{static_cast<double>(i), true}); }

  template <typename T> const T* get() const { return std::get_if<T>(&v); }
  friend bool operator==(const AXValue& a, const AXValue& b) { return a.v == b.v; }
};

}  // namespace platform::desktop

template <>
struct std::hash<platform::desktop::AXElementRef> {
  std::size_t operator()(const platform::desktop::AXElementRef& e) const noexcept { return e.hash(); }
};
