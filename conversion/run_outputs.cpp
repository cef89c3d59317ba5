/*
 * Gives each document of a run an output path of its own, keyed by cleaned path in claimedBy_,
 * which lasts across calls on one RunOutputs; a same-file test lets a document listed again get
 * its earlier path back.
 */
#include "run_outputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QString ExpandHome(const QString& folder)
{
    if (folder == QLatin1String("~"))
        return QDir::homePath();
    if (folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

bool SameFile(const QString& a, const QString& b)
{
    // Equal cleaned spellings match without touching the disk; otherwise both paths must exist and
    // share device and inode.
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    struct stat sa {
    }, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

QString RunOutputs::claim(const QString& input, const QString& wanted)
{
    const QFileInfo info(wanted);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString candidate = wanted;
    for (int k = 2;; ++k) {
        const QString key = QDir::cleanPath(candidate);
        const auto it = claimedBy_.find(key);
        if (it == claimedBy_.end()) {
            claimedBy_.emplace(key, input);
            return candidate;
        }
        if (SameFile(it->second, input))
            return candidate;
        // The next try puts k before the suffix: "/out/a.tiff" held by another input gives "/out/a
        // (2).tiff", then "/out/a (3).tiff".
        candidate = info.path() + u'/' + base + QStringLiteral(" (%1)").arg(k) + suffix;
    }
}
