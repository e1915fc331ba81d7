// DesktopModel as the login session: its dictionary, as the test sets it.
#include "platform/desktop/desktop_model_state.hpp"

namespace platform::desktop {

void DesktopModel::setSession(std::optional<SessionDictionary> session) {
  auto lock = s_->hold();
  s_->session = std::move(session);
}

std::optional<SessionDictionary> DesktopModel::currentDictionary() {
  auto lock = s_->hold();
  return s_->session;
}

}  // namespace platform::desktop
