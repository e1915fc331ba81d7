#include "platform/overlay/backends.hpp"
#include "platform/overlay/ui.hpp"

namespace platform::overlay {

std::unique_ptr<Ui> makeX11Ui() { return nullptr; }

}  // namespace platform::overlay
