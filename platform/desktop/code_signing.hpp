#pragma once
// Code signing: the static code of a bundle, its validity with or without a requirement,
// its signing information and requirements made from stored data. Results are OSStatus-
// style codes (0 success).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::desktop {

namespace secerr {
inline constexpr int success = 0;
inline constexpr int staticCodeNotFound = -67068;
inline constexpr int requirementFailed = -67050;
inline constexpr int invalidRequirement = -67052;
inline constexpr int unsigned_ = -67062;
}  // namespace secerr

namespace secflags {
inline constexpr uint32_t checkNoResources = 4;   // validity: skip the resources
inline constexpr uint32_t signingInformation = 2;  // copy: include signing information
}  // namespace secflags

struct StaticCode {
  std::string path;
};
struct CodeRequirement {
  std::vector<uint8_t> data;
};
// The signing identifier as stored: absent, a text, or a value of another type.
using SigningIdentifier = std::optional<std::variant<std::string, double>>;

class CodeSigning {
 public:
  virtual ~CodeSigning() = default;
  virtual int createStaticCode(const std::string& bundlePath, uint32_t flags, StaticCode& out) = 0;
  virtual int checkValidity(const StaticCode& code, uint32_t flags, const CodeRequirement* requirement) = 0;
  virtual int copySigningIdentifier(const StaticCode& code, uint32_t flags, SigningIdentifier& out) = 0;
  virtual int createRequirement(const std::vector<uint8_t>& data, uint32_t flags, CodeRequirement& out) = 0;
};

}  // namespace platform::desktop
