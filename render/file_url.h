#pragma once
// Paths as the engine wants them: the file the kernel names, as a file URL.
#include <string>

namespace qm {

// The absolute path, without links, "." or "..", of the file the kernel opens for `path`: ".."
// after a link leads out of the link's target, as it does for every other program. The engine
// normalises the URLs it is given, and its answers (a password request) must name the same
// URL, so it gets this form. Empty, with errno set, when the path names nothing.
std::string ResolvedPath(const std::string& path);

// "file://" and the path with every byte outside the unreserved set percent-encoded, so spaces,
// quotes, "#", "%", "$" and non-Latin letters reach the engine unchanged.
std::string FileUrlFromPath(const std::string& absolute_path);

}  // namespace qm
