#pragma once
// Path and URL text helpers.

#include <string>
#include <string_view>

namespace vexaim::fileutil {

// White space removed at both ends.
std::string trimSpace(std::string_view text);

// Last element of a slash-separated path: trailing slashes dropped, "" gives
// ".", a path of slashes only gives "/".
std::string baseName(std::string_view path);

// Lexically cleaned path: repeated slashes, "." and resolvable ".." removed.
std::string cleanPath(std::string_view path);
std::string joinPath(std::string_view dir, std::string_view name);
// The folder part of a path ("." when there is none).
std::string dirName(std::string_view path);

// Escaping as one URL path segment, and as a query value.
std::string escapePathSegment(std::string_view text);
std::string escapeQueryValue(std::string_view text);

// A file name that may be created inside a folder: not empty, not "." or "..",
// no slash and no NUL.
bool isSafeLocalName(std::string_view name);

}  // namespace vexaim::fileutil
