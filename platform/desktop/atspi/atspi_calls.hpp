#pragma once
// Small helpers over libatspi shared by the readers of the accessibility bus: errors
// consumed, an element's role name and states, and its children (each holding a
// reference the caller releases). Included by sources only: it brings in the library.

#include <atspi/atspi.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/ax_types.hpp"

namespace platform::desktop::atspi_calls {

// True, and the error freed, when a call failed.
bool failed(GError*& error);
// The role's name ("push button"); empty when the element is gone.
std::string roleOf(AtspiAccessible* a);
// The process of an element's application (0 on error, which goes to `error`).
int32_t processOf(AtspiAccessible* a, GError** error);
bool isWindowRole(const std::string& role);
// A window of its application: one of the window roles, or a file chooser dialog (GTK
// names the dialog and the chooser widget inside it alike; only the dialog is a child of
// the application).
bool isApplicationWindow(AtspiAccessible* a, const std::string& role);
// The panel a file chooser dialog is: "save-panel" when it asks for a file name, else
// "open-panel"; empty for any other element.
std::string fileChooserPanel(AtspiAccessible* a, const std::string& role);
bool hasState(AtspiAccessible* a, AtspiStateType state);
// An element's box on the screen; none when it has no component or the call fails.
std::optional<Rect> screenExtentsOf(AtspiAccessible* a);
std::vector<AtspiAccessible*> childrenOf(AtspiAccessible* a);
void release(std::vector<AtspiAccessible*>& list);

}  // namespace platform::desktop::atspi_calls
