#pragma once
// A PNG reader of our own for the plain pictures decks mostly hold: libpng's row
// machinery and zlib's inflate were most of the time of a deck of large pictures.

#include <cstdint>
#include <optional>
#include <span>

#include "pptd_core/render/pixmap.hpp"

namespace pptd::render {

// An 8-bit grey, grey+alpha, RGB or RGBA PNG, or a palette one of any depth (with or
// without transparency), interlaced or not, decoded into a premultiplied pixmap with
// exactly the pixels libpng's simplified reader gives. None for anything else and at
// the first doubt: another bit depth or transparency kind, a gamma that changes
// values, a chunk out of place, a bad CRC or checksum, data too short or too long, a
// size beyond the limits. The caller then hands the bytes to libpng, which decides:
// this reader accepts only what libpng accepts.
std::optional<Pixmap> read_plain_png(std::span<const std::uint8_t> bytes);

}  // namespace pptd::render
