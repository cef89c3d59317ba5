#include "atomic_file.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include "temp_dir.h"

namespace {

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The name holds the old file or the whole new one, a link at the name is replaced rather than
// written through, and a failed write leaves neither a part nor a temporary file behind.
TEST(AtomicFile, ReplacesWholeOrLeavesEverythingAsItWas)
{
    struct Row {
        const char* name;
        std::function<QString(const TempDir&)> setup;  // returns the path to write
        int error;
        QByteArray expected;  // at the path afterwards
        QByteArray linked;    // at "real" afterwards, when there is one
    };
    const Row rows[] = {
        {"new file", [](const TempDir& t) { return t.file("settings.xcu"); }, 0, "new bytes", {}},
        {"older file replaced",
         [](const TempDir& t) { return t.write("settings.xcu", "older and much longer"); },
         0,
         "new bytes",
         {}},
        {"link replaced, its target untouched",
         [](const TempDir& t) {
             t.write("real", "kept");
             ::symlink("real", QFile::encodeName(t.file("settings.xcu")).constData());
             return t.file("settings.xcu");
         },
         0, "new bytes", "kept"},
        {"missing folder",
         [](const TempDir& t) { return t.file("none/settings.xcu"); },
         ENOENT,
         "<missing>",
         {}},
        {"folder in the way",
         [](const TempDir& t) { return t.mkdir("settings.xcu"); },
         EISDIR,
         "<missing>",
         {}},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const QString path = row.setup(dir);
        EXPECT_EQ(qm::WriteFileAtomically(path.toStdString(), "new bytes"), row.error) << row.name;
        if (row.error == 0) {
            EXPECT_EQ(Contents(path), row.expected) << row.name;
        }
        if (!row.linked.isEmpty()) {
            EXPECT_EQ(Contents(dir.file("real")), row.linked) << row.name;
            EXPECT_FALSE(QFileInfo(path).isSymLink()) << row.name;
        }
        const QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : left)
            EXPECT_TRUE(name == "settings.xcu" || name == "real")
                << row.name << ": left behind " << name.toStdString();
    }
}

}  // namespace
