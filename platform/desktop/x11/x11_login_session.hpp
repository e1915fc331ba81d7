#pragma once
// The login session's dictionary on an X display: the owner of secure keyboard input is
// the process of the client holding an active keyboard grab (password prompts, polkit
// agents and screen lockers grab the keyboard), found through the X-Resource extension.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/desktop/secure_input.hpp"
#include "platform/desktop/x11/x11_display.hpp"

namespace platform::desktop::x11 {

class X11LoginSession final : public LoginSession {
 public:
  // `grabWindow`: the window of the keyboard grab held now, if any.
  explicit X11LoginSession(std::function<std::optional<uint32_t>()> grabWindow);
  // A grab whose window is no longer viewable has ended with it; the owner is absent
  // when the server cannot name the grabbing client's process.
  std::optional<SessionDictionary> currentDictionary() override;

 private:
  std::function<std::optional<uint32_t>()> grabWindow_;
  std::mutex lock_;
  DisplayPtr display_;
};

}  // namespace platform::desktop::x11
