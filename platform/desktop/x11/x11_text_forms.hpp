#pragma once
// The legacy X forms of a UTF-8 text, made here for the text types an owner is slow to
// make. What a form cannot hold is written as \uXXXX or \UXXXXXXXX, as GLib writes what
// an encoding lacks; each is none when the text is not UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::desktop::x11 {

// STRING: ISO Latin-1, whose only controls are tab and newline. Line ends become
// newlines and other controls go.
std::optional<std::string> latin1Form(std::string_view utf8);

// COMPOUND_TEXT: the text and controls of `latin1Form`, with what Latin-1 lacks in UTF-8
// segments (ESC % G ... ESC % @), which every compound-text reader of Xlib takes.
std::optional<std::string> compoundTextForm(std::string_view utf8);

// text/plain without a charset (US-ASCII): ASCII as it is, controls and line ends too.
std::optional<std::string> asciiForm(std::string_view utf8);

// The characters of a UTF-8 text past ASCII.
std::size_t nonAsciiCharacters(std::string_view utf8);

}  // namespace platform::desktop::x11
