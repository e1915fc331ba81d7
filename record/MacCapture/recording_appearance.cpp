#include "MacCapture/recording_appearance.hpp"

namespace rr {

std::string_view rawValue(RecordingAppearance appearance) {
  return appearance == RecordingAppearance::dark ? "dark" : "light";
}

std::optional<RecordingAppearance> recordingAppearanceFromRaw(std::string_view raw) {
  if (raw == "light") return RecordingAppearance::light;
  if (raw == "dark") return RecordingAppearance::dark;
  return std::nullopt;
}

platform::overlay::Appearance systemAppearance(RecordingAppearance appearance) {
  return appearance == RecordingAppearance::dark ? platform::overlay::Appearance::dark()
                                                 : platform::overlay::Appearance::light();
}

}  // namespace rr
