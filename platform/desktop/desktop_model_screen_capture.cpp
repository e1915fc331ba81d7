// DesktopModel as the screen-capture permission: granted or not, and whether a request
// grants it.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

void DesktopModel::setScreenCapture(bool granted, bool grantOnRequest) {
  auto lock = s_->hold();
  s_->screenCapture = granted;
  s_->grantOnRequest = grantOnRequest;
}

int DesktopModel::screenCaptureRequests() const {
  auto lock = s_->hold();
  return s_->screenRequests;
}

bool DesktopModel::preflight() {
  auto lock = s_->hold();
  return s_->screenCapture;
}

bool DesktopModel::request() {
  auto lock = s_->hold();
  s_->screenRequests++;
  if (s_->grantOnRequest) s_->screenCapture = true;
  return s_->screenCapture;
}

}  // namespace platform::desktop
