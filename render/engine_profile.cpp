#include "engine_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "failure.h"

namespace qm {

namespace {

// Bump when the settings below change, so cached profiles are rewritten once.
constexpr int kProfileRevision = 1;

// Items of the engine's colour scheme that draw on-screen aids into painted pages.
const char* const kHiddenScreenMarks[] = {
    "DocBoundaries",       "TableBoundaries",  "WriterIdxShadings",       "Shadow",
    "WriterFieldShadings", "ObjectBoundaries", "WriterSectionBoundaries", "Links",
    "LinksVisited",        "WriterDirectCursor",
};

std::string Item(const std::string& path, const std::string& name, const std::string& value)
{
    return "<item oor:path=\"" + path + "\"><prop oor:name=\"" + name +
           "\" oor:op=\"fuse\"><value>" + value + "</value></prop></item>\n";
}

// mkdir -p with mode 0700 for the folders it creates.
bool MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A folder of ours: a real directory (not a link), owned by this user, private.
bool IsOwnPrivateFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.flush();
        if (!out)
            throw Failure(QM_ENGINE_UNAVAILABLE, "cannot write the engine profile file \"" +
                                                     temp + "\": " + ErrnoText(errno));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        throw Failure(QM_ENGINE_UNAVAILABLE,
                      "cannot write the engine profile file \"" + path + "\": " + ErrnoText(errno));
}

}  // namespace

std::string CacheRoot()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/quillmark-converter";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/quillmark-converter";
    return {};
}

std::string ProfileSettingsXml(const std::string& office_version)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    xml += Item("/org.openoffice.Setup/Office", "ooSetupInstCompleted", "true");
    if (!office_version.empty())
        xml += Item("/org.openoffice.Setup/Product", "ooSetupLastVersion", office_version);
    xml += Item("/org.openoffice.Office.Common/Misc", "FirstRun", "false");
    xml += Item("/org.openoffice.Office.Common/Misc", "UseLocking", "false");
    xml += Item("/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", "false");
    const std::string scripting = "/org.openoffice.Office.Common/Security/Scripting";
    xml += Item(scripting, "MacroSecurityLevel", "3");
    xml += Item(scripting, "DisableMacrosExecution", "true");
    xml += Item(scripting, "BlockUntrustedRefererLinks", "true");
    xml += Item("/org.openoffice.Office.Writer/Content/Update", "Link", "2");
    xml += Item("/org.openoffice.Office.Recovery/AutoSave", "Enabled", "false");
    xml += Item("/org.openoffice.Office.Recovery/RecoveryInfo", "Enabled", "false");
    xml += Item("/org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto", "false");
    xml += Item("/org.openoffice.Office.UI/ColorScheme", "CurrentColorScheme", "LibreOffice");
    const std::string scheme = "/org.openoffice.Office.UI/ColorScheme/ColorSchemes/"
                               "org.openoffice.Office.UI:ColorScheme['LibreOffice']/";
    for (const char* mark : kHiddenScreenMarks)
        xml += Item(scheme + mark, "IsVisible", "false");
    xml += "</oor:items>\n";
    return xml;
}

void PrepareProfile(const std::string& profile_dir, const std::string& office_version)
{
    const std::string user = profile_dir + "/user";
    if (!MakeFolders(user))
        throw Failure(QM_ENGINE_UNAVAILABLE,
                      "cannot create the engine profile \"" + user + "\": " + ErrnoText(errno));
    const std::string settings = ProfileSettingsXml(office_version);
    const std::string stamp = "revision " + std::to_string(kProfileRevision) + "\n" + settings;
    const std::string stamp_path = profile_dir + "/quillmark-profile.stamp";
    const std::string xcu_path = user + "/registrymodifications.xcu";
    struct stat st {};
    if (ReadFile(stamp_path) == stamp && ::stat(xcu_path.c_str(), &st) == 0)
        return;
    WriteFileAtomically(xcu_path, settings);
    WriteFileAtomically(stamp_path, stamp);
}

ProfileChoice ChooseProfile(const std::string& cache_root, const std::string& private_temp,
                            const std::string& office_version)
{
    if (!cache_root.empty() && MakeFolders(cache_root) && IsOwnPrivateFolder(cache_root)) {
        // One cached profile per engine running at once: several workers side by side each
        // take the first free one instead of paying for a fresh profile.
        for (int slot = 0; slot < kCachedProfileSlots; ++slot) {
            const std::string name =
                slot == 0 ? std::string("engine-profile") : "engine-profile-" + std::to_string(slot);
            const std::string lock_path = cache_root + "/" + name + ".lock";
            const int fd =
                ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                break;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;  // another engine has this one
            }
            // The descriptor stays open: the lock lasts until the process ends.
            const std::string dir = cache_root + "/" + name;
            try {
                PrepareProfile(dir, office_version);
                // An engine killed mid-run leaves its lock; only we use this profile now.
                ::unlink((dir + "/.lock").c_str());
                return {dir, true};
            } catch (const Failure&) {
                // Fall through to a private profile: slower, but the conversion still works.
            }
            ::close(fd);  // also releases the lock of the unusable profile
            break;
        }
    }
    const std::string dir = private_temp + "/profile";
    PrepareProfile(dir, office_version);
    return {dir, false};
}

}  // namespace qm
