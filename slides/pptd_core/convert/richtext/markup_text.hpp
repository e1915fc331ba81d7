#pragma once
// Text forms shared by the markup writers: XML escaping, CSS strings and the
// numbers written into style declarations.

#include <string>
#include <string_view>

namespace pptd::convert::richtext {

// & first, then < > " '.
std::string escape_markup(std::string_view text);
// Backslashes first, then single quotes, for a CSS string in single quotes.
std::string escape_css_string(std::string_view text);
// Integral values as integers, others in the shortest plain decimal form.
std::string css_number(double v);
// Unicode upper case.
std::string upper_case(std::string_view text);
// True when the text is empty or only white space.
bool is_blank(std::string_view text);

}  // namespace pptd::convert::richtext
