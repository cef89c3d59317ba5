/*
 * Picks a base for temporary files (TEMP, then TMPDIR, then "/tmp"), creates private folders below
 * it named by a prefix plus six mkdtemp characters, and removes them. The process that owns a
 * folder calls MarkInUse and keeps the returned descriptor open, so the exclusive flock lasts
 * until that process ends. RemoveAbandonedFolders can take that lock only on folders whose maker
 * is gone, and removes just those with RemoveTree.
 */
#include "temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "failure.h"

namespace qm {

namespace {

// Empty when path is a usable base; otherwise why not.
std::string Unusable(const std::string& path)
{
    if (path.front() != '/')
        return "not an absolute path";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return ErrnoText(errno);
    if (!S_ISDIR(st.st_mode))
        return "not a folder";
    // Write permission is needed to create entries and search permission (X_OK) to reach them by
    // path.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return ErrnoText(errno);
    return std::string();
}

}  // namespace

std::string BaseTempFolder(std::string* passed_over)
{
    // TEMP is tried before TMPDIR, and an unset or empty variable is skipped without a note.
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = ::getenv(name);
        if (!value || !*value)
            continue;
        const std::string why = Unusable(value);
        if (why.empty())
            return value;
        // Each note starts with "; " so that MakePrivateTempFolder can append it straight after a
        // failure message.
        if (passed_over)
            *passed_over +=
                std::string("; ") + name + " (\"" + value + "\") was passed over: " + why;
    }
    // "/tmp" itself is not checked here; a problem with it shows up when mkdtemp fails.
    return "/tmp";
}

std::string MakePrivateTempFolder(const std::string& prefix)
{
    std::string passed_over;
    const std::string base = BaseTempFolder(&passed_over);
    try {
        return MakePrivateFolder(base, prefix);
    } catch (const Failure& failure) {
        throw Failure(failure.status(), failure.what() + passed_over);
    }
}

std::string MakePrivateFolder(const std::string& base, const std::string& prefix)
{
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp rewrites the trailing six X's in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))  // mkdtemp creates it 0700
        throw Failure(QM_ENGINE_UNAVAILABLE,
                      "cannot create a temporary folder in \"" + base + "\": " + ErrnoText(errno));
    return buffer.data();
}

// Errors are ignored, and returning 0 keeps the walk going.
static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

void RemoveTree(const std::string& path)
{
    // FTW_DEPTH visits a folder's contents before the folder, so each folder is empty when
    // removed. FTW_PHYS makes remove delete a link rather than its target. 16 caps the descriptors
    // nftw holds open.
    if (!path.empty())
        ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int MarkInUse(const std::string& folder)
{
    // Locked under another name first and renamed after, so that a sweeper never finds the
    // file before it is locked.
    const std::string fresh = folder + "/" + kInUseName + ".new";
    // O_EXCL refuses an existing ".new" file, and O_NOFOLLOW refuses a link put in its place.
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // If either step fails, the file is deleted so that no unlocked marker is left behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(fresh.c_str(), (folder + "/" + kInUseName).c_str()) != 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void RemoveAbandonedFolders(const std::string& base, const std::string& prefix)
{
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names of exactly the prefix plus six characters, as MakePrivateFolder makes them.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const std::string folder = base + "/" + name;
        const int fd =
            ::open((folder + "/" + kInUseName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Getting the lock means no process holds it any more. It is released by close right away,
        // before the removal.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            abandoned.push_back(folder);
        ::close(fd);
    }
    ::closedir(dir);
    // Removal waits until the stream is closed, so entries are not deleted during readdir.
    for (const std::string& folder : abandoned)
        RemoveTree(folder);
}

}  // namespace qm
