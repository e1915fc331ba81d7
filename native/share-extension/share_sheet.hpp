#pragma once
// The share sheet on screen: the controller's view (a spinner and "Sending to Vexa…" in a
// 280 x 64 container) in a small panel centred on the main screen, shown until the
// program ends. Drawn by the overlay layer: on the X server when there is one, else kept
// as a model. Main thread only.

#include <memory>

#include "platform/overlay/window.hpp"
#include "share-extension/share_view_controller.hpp"

namespace share {

// View identifiers, for whoever reads the sheet.
inline constexpr const char* kSheetWindow = "VexaWorkShare";
inline constexpr const char* kSheetSpinner = "share-spinner";
inline constexpr const char* kSheetLabel = "share-label";

// Builds the sheet from the view and puts it on screen.
std::shared_ptr<platform::overlay::Window> showShareSheet(const ShareView& view);

}  // namespace share
