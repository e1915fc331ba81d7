#pragma once
// Property lists as application bundles store them (Info.plist): the XML form and the
// binary form ("bplist00"), read into a small value tree. Reading only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace platform::desktop {

struct PlistValue;
using PlistDict = std::map<std::string, PlistValue>;
using PlistArray = std::vector<PlistValue>;
struct PlistData {
  std::vector<uint8_t> bytes;
};
struct PlistDate {
  double secondsSince2001 = 0;  // binary form; the XML form keeps its text in a string
};

struct PlistValue {
  std::variant<std::string, int64_t, double, bool, PlistData, PlistDate, PlistArray, PlistDict> v;
  template <typename T> const T* get() const { return std::get_if<T>(&v); }
};

base::Result<PlistValue> parsePropertyList(std::string_view bytes);
base::Result<PlistValue> readPropertyListFile(const std::string& path);

// An application bundle's folder: its Info.plist's identifier and executable.
struct BundleInfo {
  std::optional<std::string> identifier;
  std::optional<std::string> executablePath;  // Contents/MacOS/<CFBundleExecutable>
};
std::optional<BundleInfo> openBundle(const std::string& bundlePath);

}  // namespace platform::desktop
