#pragma once
// Private folders below the temporary folder, and their removal.
#include <string>

namespace qm {

// The first of "TEMP" and "TMPDIR" that names an absolute path to a folder we may create
// entries in; else "/tmp". *passed_over (when given) gets why each set variable was not used.
std::string BaseTempFolder(std::string* passed_over = nullptr);

// Creates a fresh folder "<base>/<prefix>XXXXXX" with mode 0700; throws Failure on error.
std::string MakePrivateFolder(const std::string& base, const std::string& prefix);

// A fresh private folder below BaseTempFolder(). Only when that fails too does the error say
// why TEMP or TMPDIR were passed over.
std::string MakePrivateTempFolder(const std::string& prefix);

// Removes a folder and everything in it, never following symbolic links. Quiet.
void RemoveTree(const std::string& path);

}  // namespace qm
