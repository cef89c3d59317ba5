#include "input_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cerrno>
#include <set>
#include <utility>

#include "document_types.h"
#include "failure.h"

namespace {

QString ErrorText(int error) { return QString::fromStdString(qm::ErrnoText(error)); }

// A name the rest of the program can carry: paths travel as QString, and bytes that are not
// UTF-8 would not come back as the same name.
bool IsUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

// A path for a one-line message: control characters (a line feed in a name) become "?".
QString Printable(const QByteArray& path)
{
    QString text = QFile::decodeName(path);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    return text;
}

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

struct Entry {
    QByteArray name;
    bool isLink = false;
    bool statOk = false;
    int statError = 0;
    struct stat st {};
};

class Walker {
public:
    WalkResult result;

    void Input(const QString& input)
    {
        const QByteArray path = QFile::encodeName(input);
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            const int error = errno;
            Problem(
                path,
                QStringLiteral("cannot read \"%1\": %2").arg(Printable(path), ErrorText(error)));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            hiddenDocuments_ = 0;
            char* real = ::realpath(path.constData(), nullptr);
            root_ = real ? QByteArray(real) : path;
            ::free(real);
            Folder(path, QByteArray(), st);
            if (hiddenDocuments_ > 0)
                result.notes.append(QStringLiteral("left out %1 hidden document(s) (names "
                                                   "beginning with \".\") below \"%2\"")
                                        .arg(hiddenDocuments_)
                                        .arg(Printable(path)));
        } else if (S_ISREG(st.st_mode)) {
            const qsizetype slash = path.lastIndexOf('/');
            Document(path, QByteArray(), slash < 0 ? path : path.mid(slash + 1), st);
        } else {
            Problem(
                path,
                QStringLiteral("\"%1\" is neither a document nor a folder").arg(Printable(path)));
        }
    }

private:
    void Problem(const QByteArray& path, const QString& message,
                 const QByteArray& relativePath = QByteArray())
    {
        result.problems.push_back(
            {QFile::decodeName(path), message, QString::fromUtf8(relativePath)});
    }

    void Document(const QByteArray& path, const QByteArray& relativeFolder, const QByteArray& name,
                  const struct stat& st)
    {
        // The same file named twice (an INPUT inside a folder also given, a hard link) is
        // converted once, under its first name.
        const auto seen = documents_.emplace(std::make_pair(st.st_dev, st.st_ino), path);
        if (!seen.second) {
            result.notes.append(QStringLiteral("\"%1\" is the same file as \"%2\"; it is "
                                               "converted once")
                                    .arg(Printable(path), Printable(seen.first->second)));
            return;
        }
        if (!IsUtf8(path)) {
            Problem(path,
                    QStringLiteral("the name of \"%1\" is not valid UTF-8; rename it to "
                                   "convert it")
                        .arg(Printable(path)),
                    relativeFolder.isEmpty() ? name : relativeFolder + '/' + name);
            return;
        }
        result.documents.push_back(
            {QString::fromUtf8(path), QString::fromUtf8(relativeFolder), QString::fromUtf8(name)});
    }

    void Folder(const QByteArray& path, const QByteArray& relative, const struct stat& st)
    {
        if (!walked_.insert({st.st_dev, st.st_ino}).second) {
            result.notes.append(QStringLiteral("\"%1\" leads to a folder walked already; its "
                                               "documents are converted once")
                                    .arg(Printable(path)));
            return;
        }
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            const int error = errno;
            Problem(path, QStringLiteral("cannot read the folder \"%1\": %2")
                              .arg(Printable(path), ErrorText(error)));
            return;
        }
        // Read and look at every entry first, then close, so that a deep tree does not hold one
        // open folder per level.
        std::vector<Entry> entries;
        for (;;) {
            errno = 0;
            const dirent* d = ::readdir(dir);
            if (!d) {
                if (const int error = errno; error != 0)
                    Problem(path, QStringLiteral("cannot read the whole folder \"%1\": %2")
                                      .arg(Printable(path), ErrorText(error)));
                break;
            }
            Entry e;
            e.name = QByteArray(d->d_name);
            if (e.name == "." || e.name == "..")
                continue;
            struct stat own {};
            e.isLink = ::fstatat(::dirfd(dir), d->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISLNK(own.st_mode);
            e.statOk = ::fstatat(::dirfd(dir), d->d_name, &e.st, 0) == 0;  // follows links
            e.statError = e.statOk ? 0 : errno;
            entries.push_back(std::move(e));
        }
        ::closedir(dir);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });

        for (const Entry& e : entries) {
            const QByteArray child = Join(path, e.name);
            const bool document = HasDocumentExtension(QString::fromUtf8(e.name));
            if (e.name.startsWith('.')) {
                if (document && e.statOk && S_ISREG(e.st.st_mode))
                    ++hiddenDocuments_;
                continue;
            }
            const QByteArray childRelative = relative.isEmpty() ? e.name : relative + '/' + e.name;
            if (!e.statOk) {
                // A dangling link, a loop of links: only worth a word when it looks like a
                // document the user expects converted.
                if (document)
                    Problem(child,
                            QStringLiteral("cannot read \"%1\": %2")
                                .arg(Printable(child), ErrorText(e.statError)),
                            childRelative);
            } else if (!S_ISDIR(e.st.st_mode) && !document) {
                continue;
            } else if (e.isLink && !Inside(child)) {
                // An archive unpacked into the input may carry links to anywhere: what they
                // lead to is not part of the input.
                Problem(child,
                        QStringLiteral("\"%1\" is a link that leads out of \"%2\"; it was not "
                                       "followed")
                            .arg(Printable(child), Printable(root_)),
                        childRelative);
            } else if (S_ISDIR(e.st.st_mode)) {
                Folder(child, childRelative, e.st);
            } else if (document) {
                if (S_ISREG(e.st.st_mode))
                    Document(child, relative, e.name, e.st);
                else
                    Problem(child,
                            QStringLiteral("\"%1\" is not a regular file").arg(Printable(child)),
                            childRelative);
            }
        }
    }

    // Whether a link's target lies inside the INPUT folder being walked.
    bool Inside(const QByteArray& link) const
    {
        char* real = ::realpath(link.constData(), nullptr);
        if (!real)
            return false;
        const QByteArray target(real);
        ::free(real);
        return target == root_ || target.startsWith(root_.endsWith('/') ? root_ : root_ + '/');
    }

    std::set<std::pair<dev_t, ino_t>> walked_;
    std::map<std::pair<dev_t, ino_t>, QByteArray> documents_;  // -> the first name seen
    QByteArray root_;  // the INPUT folder being walked, links resolved
    int hiddenDocuments_ = 0;
};

}  // namespace

WalkResult WalkInputs(const QStringList& inputs)
{
    Walker walker;
    for (const QString& input : inputs)
        walker.Input(input);
    return std::move(walker.result);
}
