#pragma once
// Whether zlib would inflate a deflate stream. ISA-L inflates some streams zlib
// refuses (a Huffman code with unused codes, among others), so a reader that
// inflates with ISA-L but must refuse what a zlib-based reader refuses checks the
// stream with this first: it walks every block's codes without writing any output.

#include <cstdint>
#include <span>

namespace pptd::render {

// True when `raw` (deflate data, no zlib header) holds a stream whose blocks zlib
// accepts, ending in a final block within `raw`, that inflates to exactly `size` bytes.
bool deflate_stream_acceptable(std::span<const std::uint8_t> raw, std::uint64_t size);

}  // namespace pptd::render
