#pragma once
// Internal: the backends Ui::shared() chooses from.

#include <memory>

namespace platform::overlay {

class Ui;

// The X11 backend on the server named by DISPLAY; null when it cannot be opened.
std::unique_ptr<Ui> makeX11Ui();

}  // namespace platform::overlay
