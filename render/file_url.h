#pragma once
// Paths as the engine wants them: absolute, then as file URLs.
#include <string>

namespace qm {

// The path made absolute against the working folder and normalised ("." and ".." resolved,
// doubled separators removed) without resolving links. The engine normalises the URLs it is
// given, and its answers (a password request) must name the same URL.
std::string AbsolutePath(const std::string& path);

// "." and ".." components and doubled separators of an absolute path removed.
std::string NormalizePath(const std::string& absolute_path);

// "file://" and the path with every byte outside the unreserved set percent-encoded, so spaces,
// quotes, "#", "%", "$" and non-Latin letters reach the engine unchanged.
std::string FileUrlFromPath(const std::string& absolute_path);

}  // namespace qm
