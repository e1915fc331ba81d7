#include "MacCapture/recording_hud_icon.hpp"

namespace rr {

namespace {
// 16 points, view box 0 0 1024 1024, filled paths without colours of their own.
constexpr std::string_view kPauseSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 1024 1024"><path d="M352 256H352A64 64 0 0 1 416 320V704A64 64 0 0 1 352 768H352A64 64 0 0 1 288 704V320A64 64 0 0 1 352 256ZM672 256H672A64 64 0 0 1 736 320V704A64 64 0 0 1 672 768H672A64 64 0 0 1 608 704V320A64 64 0 0 1 672 256Z"/></svg>)svg";
constexpr std::string_view kResumeSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 1024 1024"><path d="M320 300Q320 224 386 262L770 474Q836 512 770 550L386 762Q320 800 320 724Z"/></svg>)svg";
constexpr std::string_view kDiscardSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 1024 1024"><path d="M448 160H576A32 32 0 0 1 608 192V192A32 32 0 0 1 576 224H448A32 32 0 0 1 416 192V192A32 32 0 0 1 448 160Z"/><path d="M256 256H768A32 32 0 0 1 800 288V288A32 32 0 0 1 768 320H256A32 32 0 0 1 224 288V288A32 32 0 0 1 256 256Z"/><path fill-rule="evenodd" d="M288 352H736L697 806Q692 864 634 864H390Q332 864 327 806ZM452 448H452A28 28 0 0 1 480 476V740A28 28 0 0 1 452 768H452A28 28 0 0 1 424 740V476A28 28 0 0 1 452 448ZM572 448H572A28 28 0 0 1 600 476V740A28 28 0 0 1 572 768H572A28 28 0 0 1 544 740V476A28 28 0 0 1 572 448Z"/></svg>)svg";
constexpr std::string_view kCloseSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 1024 1024"><path transform="rotate(45 512 512)" d="M78 464H946A48 48 0 0 1 994 512V512A48 48 0 0 1 946 560H78A48 48 0 0 1 30 512V512A48 48 0 0 1 78 464Z"/><path transform="rotate(-45 512 512)" d="M78 464H946A48 48 0 0 1 994 512V512A48 48 0 0 1 946 560H78A48 48 0 0 1 30 512V512A48 48 0 0 1 78 464Z"/></svg>)svg";
constexpr std::string_view kGripSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 1024 1024"><path d="M336 272A64 64 0 1 0 464 272A64 64 0 1 0 336 272ZM560 272A64 64 0 1 0 688 272A64 64 0 1 0 560 272ZM336 512A64 64 0 1 0 464 512A64 64 0 1 0 336 512ZM560 512A64 64 0 1 0 688 512A64 64 0 1 0 560 512ZM336 752A64 64 0 1 0 464 752A64 64 0 1 0 336 752ZM560 752A64 64 0 1 0 688 752A64 64 0 1 0 560 752Z"/></svg>)svg";
}  // namespace

std::string_view svgDocument(RecordingHUDIcon icon) {
  switch (icon) {
    case RecordingHUDIcon::pause:
      return kPauseSvg;
    case RecordingHUDIcon::resume:
      return kResumeSvg;
    case RecordingHUDIcon::discard:
      return kDiscardSvg;
    case RecordingHUDIcon::close:
      return kCloseSvg;
    case RecordingHUDIcon::grip:
      return kGripSvg;
  }
  return {};
}

std::optional<platform::overlay::Image> image(RecordingHUDIcon icon) {
  auto decoded = platform::overlay::Image::fromSvg(svgDocument(icon), {16, 16});
  if (decoded) decoded->setTemplate(true);
  return decoded;
}

}  // namespace rr
