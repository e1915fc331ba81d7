// DesktopModel as code signing: the fixture's bundles, their identifiers and the
// requirements they satisfy.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

int DesktopModel::createStaticCode(const std::string& bundlePath, uint32_t, StaticCode& out) {
  auto lock = s_->hold();
  std::string path = bundlePath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto it = s_->bundles.find(path);
  if (it == s_->bundles.end()) return secerr::staticCodeNotFound;
  if (it->second.staticError) return it->second.staticError;
  out.path = path;
  return secerr::success;
}

int DesktopModel::checkValidity(const StaticCode& code, uint32_t, const CodeRequirement* requirement) {
  auto lock = s_->hold();
  auto it = s_->bundles.find(code.path);
  if (it == s_->bundles.end()) return secerr::staticCodeNotFound;
  if (it->second.validityError) return it->second.validityError;
  if (!requirement) return secerr::success;
  std::string text(requirement->data.begin(), requirement->data.end());
  return it->second.satisfies.count(text) ? secerr::success : secerr::requirementFailed;
}

int DesktopModel::copySigningIdentifier(const StaticCode& code, uint32_t, SigningIdentifier& out) {
  auto lock = s_->hold();
  auto it = s_->bundles.find(code.path);
  if (it == s_->bundles.end()) return secerr::staticCodeNotFound;
  out = it->second.identifier;
  return secerr::success;
}

int DesktopModel::createRequirement(const std::vector<uint8_t>& data, uint32_t, CodeRequirement& out) {
  std::string text(data.begin(), data.end());
  if (text.rfind("invalid", 0) == 0) return secerr::invalidRequirement;
  out.data = data;
  return secerr::success;
}

}  // namespace platform::desktop
