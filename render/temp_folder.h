#pragma once
// Private folders below the temporary folder, and their removal.
#include <string>

namespace qm {

// "TEMP", else "TMPDIR", else "/tmp".
std::string BaseTempFolder();

// Creates a fresh folder "<base>/<prefix>XXXXXX" with mode 0700; throws Failure on error.
std::string MakePrivateFolder(const std::string& base, const std::string& prefix);

// Removes a folder and everything in it, never following symbolic links. Quiet.
void RemoveTree(const std::string& path);

}  // namespace qm
