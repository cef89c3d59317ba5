#include "folder_scan.h"

#include "error_trap.h"
#include "native_path.h"
#include "paths.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kProcedure =
    QStringLiteral("WrenfoldTitle2021/08/31.AddFolder.GetSubDirectories2016");

// The error numbers the walk tells apart: such entries are dropped, any other failure keeps them.
constexpr int kPermissionDenied = 70;
constexpr int kPathNotFound = 76;

// The folder attribute values of hidden system folders and hidden system links; never walked.
constexpr int kHiddenSystemFolder = 22;
constexpr int kHiddenSystemLink = 1046;

class ScanError : public StepError {
public:
    ScanError(int systemError, const QString& path)
        : StepError(QStringLiteral("%1: \"%2\"").arg(ErrnoText(systemError), path)),
          number(numberOf(systemError))
    {}
    const int number;

private:
    static int numberOf(int systemError)
    {
        switch (systemError) {
        case EACCES:
        case EPERM:
            return kPermissionDenied;
        case ENOENT:
        case ENOTDIR:
            return kPathNotFound;
        default:
            return 0;
        }
    }
};

// Ends the work on one entry in the listing regime, with the error number that decides
// whether the entry is dropped.
struct EndOfEntry {
    int number;
};

// Identity of a walked folder and of the folder it was found in. A sub-folder that is the
// same folder as one of these is a link back up the tree, and is neither walked nor returned:
// that is what keeps a loop of links from making the walk endless.
struct FolderNode {
    dev_t device;
    ino_t inode;
    int parent;
};

struct Entry {
    QString path;
    int node = -1;
    // Known to be an existing folder to be walked: walked by its own level, or tested and kept
    // by the level below. The levels above take such an entry without testing it again.
    bool verified = false;
};

bool isRootFolder(const QString& path)
{
    return !path.isEmpty() &&
           std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c == kPathSeparator; });
}

bool walkable(const QString& path)
{
    if (isRootFolder(path))
        return true;
    const int attributes = FileAttributes(path);
    if (attributes < 0)
        throw ScanError(errno, path);
    return attributes != kHiddenSystemFolder && attributes != kHiddenSystemLink;
}

class DirCloser {
public:
    explicit DirCloser(DIR* dir) : dir_(dir) {}
    ~DirCloser() { ::closedir(dir_); }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;

private:
    DIR* dir_;
};

// One level of the walk: lists the sub-folders of its entries, and later copies what the
// levels below kept back into its own list. Each level has its own error trap.
class ScanPass {
public:
    ScanPass(Prompts& prompts, std::vector<FolderNode>& nodes)
        : trap_(prompts, kProcedure), nodes_(nodes)
    {}

    // Walks `folders` and returns the sub-folders found, in order. Entries whose listing is
    // refused or whose path vanished are removed from `folders`.
    std::vector<Entry> walk(std::vector<Entry>& folders)
    {
        std::vector<Entry> found;
        for (size_t i = 0; i < folders.size();) {
            const Entry entry = folders[i];
            const Outcome outcome = walkEntry(entry, found);
            if (outcome == Outcome::Dropped) {
                // The first entry of that text goes; the one after it moves up to `i`.
                for (size_t k = 0; k < folders.size(); ++k) {
                    if (folders[k].path == entry.path) {
                        folders.erase(folders.begin() + qsizetype(k));
                        break;
                    }
                }
            } else {
                folders[i].verified = outcome == Outcome::Walked;
                ++i;
            }
        }
        return found;
    }

    // Appends to `folders` every entry of `found` that is still a folder to be walked. What the
    // level below has just walked or kept is not tested once more at every level above.
    void keep(std::vector<Entry>& folders, std::vector<Entry>&& found)
    {
        listing_ = false;
        for (Entry& entry : found) {
            if (entry.verified) {
                folders.push_back(std::move(entry));
                continue;
            }
            if (!guardedTest(152, [&] { return FolderExists(entry.path); }))
                continue;
            guardedStep(154, [] { LetEventsRun(); });
            if (guardedTest(156, [&] { return walkable(entry.path); }))
                guardedStep(158, [&] {
                    entry.verified = true;
                    folders.push_back(std::move(entry));
                });
        }
    }

private:
    enum class Outcome { Skipped, Walked, Dropped };

    Outcome walkEntry(const Entry& entry, std::vector<Entry>& found)
    {
        try {
            if (!guardedTest(108, [&] { return FolderExists(entry.path); }))
                return Outcome::Skipped;
            if (!guardedTest(110, [&] { return NativePath(entry.path).size() < PATH_MAX; }))
                return Outcome::Skipped;
            // Found entries know their folder's identity already; only the given ones are
            // looked at here.
            int node = entry.node;
            guardedStep(112, [&] {
                if (node >= 0)
                    return;
                struct stat folder;
                if (::stat(QFile::encodeName(entry.path).constData(), &folder) != 0)
                    throw ScanError(errno, entry.path);
                nodes_.push_back({folder.st_dev, folder.st_ino, -1});
                node = int(nodes_.size()) - 1;
            });
            guardedStep(114, [] { LetEventsRun(); });
            if (!guardedTest(116, [&] { return walkable(entry.path); }))
                return Outcome::Skipped;
            listing_ = true;
            guardedStep(118, [&] { listSubFolders(entry.path, node, found); });
            return Outcome::Walked;
        } catch (const EndOfEntry& end) {
            return end.number == kPermissionDenied || end.number == kPathNotFound
                       ? Outcome::Dropped
                       : Outcome::Skipped;
        }
    }

    void listSubFolders(const QString& path, int node, std::vector<Entry>& found)
    {
        DIR* dir = ::opendir(QFile::encodeName(path).constData());
        if (!dir)
            throw ScanError(errno, path);
        const int fd = ::dirfd(dir);
        DirCloser closer(dir);
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const char* raw = e->d_name;
            if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
                continue;
            if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
                LetEventsRunIfDue();
                errno = 0;
                continue;
            }
            struct stat st;
            if (::fstatat(fd, raw, &st, 0) != 0) {
                // A link that leads nowhere, or a name removed meanwhile, is no sub-folder.
                if (e->d_type == DT_LNK || errno == ENOENT) {
                    errno = 0;
                    continue;
                }
                throw ScanError(errno, path + QFile::decodeName(raw));
            }
            if (S_ISDIR(st.st_mode)) {
                // Each sub-folder lets events run again when it is walked itself; here they
                // run only when due, which keeps a folder of many sub-folders responsive.
                LetEventsRunIfDue();
                const QString name = QFile::decodeName(raw);
                // A name that does not survive the trip to text and back cannot be walked.
                const bool representable = QFile::encodeName(name) == raw;
                if (qstrlen(raw) < PATH_MAX && representable && !HasUnsafeNameChars(name) &&
                    !leadsBackUp(node, st)) {
                    nodes_.push_back({st.st_dev, st.st_ino, node});
                    found.push_back({path + name + kPathSeparator, int(nodes_.size()) - 1});
                }
            } else {
                LetEventsRunIfDue();
            }
            errno = 0;
        }
        if (errno != 0)
            throw ScanError(errno, path);
    }

    bool leadsBackUp(int node, const struct stat& folder) const
    {
        for (; node >= 0; node = nodes_[size_t(node)].parent) {
            const FolderNode& n = nodes_[size_t(node)];
            if (n.device == folder.st_dev && n.inode == folder.st_ino)
                return true;
        }
        return false;
    }

    // A step under the regime in force: reported and passed in the report regime, the end of
    // the entry's work in the listing regime.
    void guardedStep(int line, const std::function<void()>& body)
    {
        if (!listing_)
            return trap_.step(line, body);
        try {
            body();
        } catch (const ScanError& e) {
            throw EndOfEntry {e.number};
        } catch (...) {
            throw EndOfEntry {0};
        }
    }

    bool guardedTest(int line, const std::function<bool()>& condition)
    {
        if (!listing_)
            return trap_.test(line, condition);
        try {
            return condition();
        } catch (const ScanError& e) {
            throw EndOfEntry {e.number};
        } catch (...) {
            throw EndOfEntry {0};
        }
    }

    ErrorTrap trap_;
    std::vector<FolderNode>& nodes_;
    bool listing_ = false;
};

}  // namespace

void GetSubDirectories2016(QStringList& folders, bool recurse, Prompts& prompts)
{
    // The levels are walked one below the other without nesting calls, so a deep tree needs
    // no deep stack; each level still keeps its own trap and regime, and the levels are copied
    // back bottom up, as nested passes would.
    std::vector<FolderNode> nodes;
    std::vector<std::vector<Entry>> levels(1);
    for (const QString& folder : std::as_const(folders))
        levels[0].push_back({folder, -1});
    std::vector<std::unique_ptr<ScanPass>> passes;
    for (;;) {
        passes.push_back(std::make_unique<ScanPass>(prompts, nodes));
        levels.push_back(passes.back()->walk(levels[passes.size() - 1]));
        if (!recurse || levels.back().empty())
            break;
    }
    for (size_t k = passes.size(); k-- > 0;) {
        passes[k]->keep(levels[k], std::move(levels[k + 1]));
        levels[k + 1] = {};
        passes.pop_back();
    }

    folders.clear();
    folders.reserve(qsizetype(levels[0].size()));
    for (const Entry& entry : levels[0])
        folders << entry.path;
}
