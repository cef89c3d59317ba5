#pragma once
// Finds LibreOffice's program folder, the folder that lok_init wants.
#include <string>
#include <vector>

namespace qm {

struct OfficeLocation {
    std::string program_dir;  // empty when not found
    std::string error;        // why, when not found
};

// A folder is usable when it holds LibreOffice's core library.
bool IsOfficeProgramDir(const std::string& dir);

// The standard install folders, the newest /opt/libreoffice* first.
std::vector<std::string> StandardOfficeDirs();

// Sorts install folders newest first, comparing the numbers in their names as numbers
// ("libreoffice24.8" before "libreoffice7.6").
void SortNewestFirst(std::vector<std::string>* dirs);

// override_dir is QUILLMARK_OFFICE_DIR (null or empty when unset); it may name the install
// folder or its "program" folder. When it is set it must be right: a wrong value is an error,
// not a reason to fall back to another install.
OfficeLocation LocateOffice(const char* override_dir, const std::vector<std::string>& standard);

// Major.minor version of the install ("7.4"), read from its configuration; empty if unknown.
std::string InstalledOfficeVersion(const std::string& program_dir);

}  // namespace qm
