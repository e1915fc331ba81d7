#pragma once
// Bullet characters of the symbol fonts. Such fonts put their pictures at the
// codes of ordinary letters ("n" is a black square in Wingdings), so the letter
// itself must never show; the Unicode character with the same picture does.

#include <optional>
#include <string>
#include <string_view>

namespace pptd::convert::richtext {

// Wingdings, Wingdings 2, Wingdings 3, Webdings and Symbol, in any letter case.
bool is_symbol_font(std::string_view typeface);

// The Unicode text for one character of a symbol font, given as the letter
// (U+0020..U+00FF) or its private-use form (U+F020..U+F0FF); a character
// without a known picture gives the plain bullet U+2022. None when the font is
// no symbol font.
std::optional<std::string> symbol_font_character(std::string_view typeface, std::string_view character);

// One character of the private-use block that symbol fonts are written in.
bool is_private_use_symbol(std::string_view character);

}  // namespace pptd::convert::richtext
