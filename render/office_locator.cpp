/*
 * Finds a LibreOffice program folder, either from an override or from a list of standard places,
 * and reads the installed version from its registry data. LocateOffice takes the list
 * StandardOfficeDirs builds and returns the first folder that IsOfficeProgramDir accepts. That
 * list holds the fixed folders first, then the /opt installs ordered by SortNewestFirst.
 */
#include "office_locator.h"

#include <glob.h>
#include <string.h>  // strverscmp
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qm {

static bool IsFile(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts as present.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsOfficeProgramDir(const std::string& dir)
{
    // Distributions build LibreOffice either merged or as separate libraries.
    return !dir.empty() && (IsFile(dir + "/libmergedlo.so") || IsFile(dir + "/libsofficeapp.so"));
}

std::vector<std::string> StandardOfficeDirs()
{
    std::vector<std::string> dirs = {"/usr/lib/libreoffice/program",
                                     "/usr/lib64/libreoffice/program"};
    glob_t found {};
    // With no /opt match the list holds just the two fixed folders; globfree still runs on the
    // zero-initialised result.
    if (::glob("/opt/libreoffice*/program", 0, nullptr, &found) == 0) {
        std::vector<std::string> opt(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        SortNewestFirst(&opt);
        dirs.insert(dirs.end(), opt.begin(), opt.end());
    }
    ::globfree(&found);
    return dirs;
}

void SortNewestFirst(std::vector<std::string>* dirs)
{
    std::sort(dirs->begin(), dirs->end(), [](const std::string& a, const std::string& b) {
        // strverscmp compares digit runs as numbers, so libreoffice24.8 sorts above
        // libreoffice7.6, and the greater-than puts the newest first.
        return ::strverscmp(a.c_str(), b.c_str()) > 0;
    });
}

OfficeLocation LocateOffice(const char* override_dir, const std::vector<std::string>& standard)
{
    if (override_dir && *override_dir) {
        std::string dir = override_dir;
        // Trailing slashes are dropped but a lone "/" is kept, so "/opt/x//" becomes "/opt/x".
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        // The install folder's program subfolder is tried before the given folder itself.
        if (IsOfficeProgramDir(dir + "/program"))
            return {dir + "/program", {}};
        if (IsOfficeProgramDir(dir))
            return {dir, {}};
        return {{},
                "QUILLMARK_OFFICE_DIR is \"" + std::string(override_dir) +
                    "\", which holds no LibreOffice installation"};
    }
    for (const std::string& dir : standard)
        if (IsOfficeProgramDir(dir))
            return {dir, {}};
    return {{},
            "LibreOffice is not installed (looked in /usr/lib/libreoffice, /usr/lib64/libreoffice "
            "and /opt/libreoffice*; set QUILLMARK_OFFICE_DIR to its folder)"};
}

std::string InstalledOfficeVersion(const std::string& program_dir)
{
    std::ifstream in(program_dir + "/../share/registry/main.xcd");
    if (!in)
        return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The product's data, not the schema: there the property carries a value of its own.
    const std::string key = "<prop oor:name=\"ooSetupVersion\">";
    // Every occurrence of the key is tried until one yields a plain version.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t open = text.find("<value>", at);
        const size_t close = text.find("</value>", open);
        // The value must open within 64 characters of the key, so a later unrelated value is not
        // taken.
        if (open == std::string::npos || close == std::string::npos || open - at > 64)
            continue;
        // Seven is the length of "<value>": from "<prop
        // oor:name="ooSetupVersion"><value>7.4</value>" this gives "7.4", which is accepted
        // because it holds only digits and dots.
        const std::string value = text.substr(open + 7, close - open - 7);
        if (!value.empty() && value.find_first_not_of("0123456789.") == std::string::npos)
            return value;
    }
    return {};
}

}  // namespace qm
