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

// The name of the file that marks a private folder in use: a lock held by the process that
// made the folder, which the kernel lets go of when that process ends, however it ends.
inline constexpr char kInUseName[] = ".in-use";

// Marks `folder` in use: creates its kInUseName file and locks it. Returns the descriptor that
// holds the lock (close-on-exec), or -1 when that fails (the folder is then never swept).
int MarkInUse(const std::string& folder);

// Removes the folders "<base>/<prefix>XXXXXX" of ours whose in-use file is no longer locked:
// the process that made them was killed before it could remove them. Folders without the
// file (being made, or made by another program) are left alone. Quiet.
void RemoveAbandonedFolders(const std::string& base, const std::string& prefix);

}  // namespace qm
