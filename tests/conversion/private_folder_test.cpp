// The private folder on machines whose temporary folder cannot start programs: each folder of
// the test is a tmpfs of its own, mounted with or without noexec, and a real program is placed
// in the chosen folder and started from it.
#include "private_folder.h"
#include "error_trap.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <map>
#include <memory>

namespace {

// A tmpfs mounted on `folder` until the object goes.
class Tmpfs {
public:
    // Mounts a 64 MB tmpfs with no setuid or device files, adding noexec on request; mode sets the
    // permissions of its root. If the mount is refused, for example without the right to mount,
    // mounted_ just stays false.
    Tmpfs(const QString& folder, bool noexec, const char* mode) : folder_(QFile::encodeName(folder))
    {
        const QByteArray options = QByteArray("size=64m,mode=") + mode;
        mounted_ =
            ::mount("tmpfs", folder_.constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV | (noexec ? MS_NOEXEC : 0), options.constData()) == 0;
    }
    ~Tmpfs()
    {
        // Only a mount this object made is undone; MNT_DETACH lets the unmount go through even
        // while something still uses the folder.
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// The variables that choose the folder, restored after each test.
class PrivateFolderTest : public ::testing::Test {
protected:
    // Only the variables set at this moment are recorded, so TearDown can tell a saved value from
    // one that was absent.
    void SetUp() override
    {
        for (const char* name : kNames)
            if (qEnvironmentVariableIsSet(name))
                saved_[name] = qgetenv(name);
    }
    void TearDown() override
    {
        for (const char* name : kNames) {
            const auto it = saved_.find(name);
            // A variable absent before the test is unset again instead of keeping the value the
            // test gave it.
            if (it == saved_.end())
                qunsetenv(name);
            else
                qputenv(name, it->second);
        }
    }

private:
    static constexpr const char* kNames[] = {"TEMP", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME",
                                             "HOME"};
    // Keyed by the pointers in kNames, which are the same pointers in SetUp and TearDown.
    std::map<const char*, QByteArray> saved_;
};

}  // namespace

TEST_F(PrivateFolderTest, TemporaryFolderThatCannotStartProgramsIsPassedOver)
{
    // The folder a row expects to be chosen, or Nowhere when no candidate can start programs.
    enum Where { InTemp, InRuntime, InCache, Nowhere };
    struct Row {
        const char* name;
        bool tempNoexec;
        int runtime;  // 0: XDG_RUNTIME_DIR unset, 1: can start programs, 2: mounted noexec
        bool cacheNoexec;
        Where where;
    };
    const Row rows[] = {
        {"temporary folder that can start programs", false, 1, false, InTemp},
        {"noexec temporary folder: the runtime folder", true, 1, false, InRuntime},
        {"noexec runtime folder too: the cache", true, 2, false, InCache},
        {"no runtime folder: the cache", true, 0, false, InCache},
        {"every folder noexec", true, 2, true, Nowhere},
    };
    // In the temporary folder the private folder is named after the effective user id, for example
    // quillmark-1000.
    const QString uidName = QStringLiteral("quillmark-%1").arg(::geteuid());
    QByteArray program;
    {
        // The bytes of /bin/echo make a real program to place in the chosen folder and start from
        // there.
        QFile echo(QStringLiteral("/bin/echo"));
        ASSERT_TRUE(echo.open(QIODevice::ReadOnly));
        program = echo.readAll();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh TempDir for each row, so its mounts and folders start empty.
        TempDir tmp;
        const QString temp = tmp.mkdir(QStringLiteral("temp"));
        const QString runtime = tmp.mkdir(QStringLiteral("runtime"));
        const QString cache = tmp.mkdir(QStringLiteral("cache"));
        const Tmpfs tempFs(temp, row.tempNoexec, "1777");
        // Without the right to mount, the test is skipped at the first row.
        if (!tempFs.mounted())
            GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
        // runtime 2 mounts noexec. With runtime 0 the folder is still mounted, but XDG_RUNTIME_DIR
        // is unset below, so it is never offered.
        const Tmpfs runtimeFs(runtime, row.runtime == 2, "0700");
        const Tmpfs cacheFs(cache, row.cacheNoexec, "0700");
        ASSERT_TRUE(runtimeFs.mounted() && cacheFs.mounted());

        qputenv("TEMP", QFile::encodeName(temp));
        if (row.runtime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // HOME also points at the cache tmpfs, so the user's real home is not used.
        qputenv("HOME", QFile::encodeName(cache));

        PrivateFolder folder;
        // With every folder noexec, open must throw a StepError whose text names the temporary
        // folder and noexec, and all three folders must stay empty.
        if (row.where == Nowhere) {
            try {
                folder.open();
                ADD_FAILURE() << "opened " << folder.path().toStdString();
            } catch (const StepError& e) {
                const QString text = e.description();
                EXPECT_TRUE(text.contains(temp)) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("noexec"))) << text.toStdString();
            }
            EXPECT_TRUE(QDir(temp).isEmpty());
            EXPECT_TRUE(QDir(runtime).isEmpty());
            EXPECT_TRUE(QDir(cache).isEmpty());
            continue;
        }

        // The expected path depends on the place: quillmark-<uid> in the temporary folder,
        // quillmark-converter in the runtime folder, and a run folder inside quillmark-converter
        // in the cache.
        const QString expected = row.where == InTemp ? temp + u'/' + uidName
                                 : row.where == InRuntime
                                     ? runtime + QStringLiteral("/quillmark-converter")
                                     : cache + QStringLiteral("/quillmark-converter/run");
        // The static choice must already match before any folder is opened.
        EXPECT_EQ(PrivateFolder::pathForUser().toStdString(), expected.toStdString());
        ASSERT_NO_THROW(folder.open());
        EXPECT_EQ(folder.path().toStdString(), expected.toStdString());
        // When the temporary folder is passed over, no quillmark-<uid> folder is left in it.
        EXPECT_EQ(QFileInfo::exists(temp + u'/' + uidName), row.where == InTemp);
        ASSERT_NO_THROW(folder.place(QStringLiteral("echo"), program, true));

        QProcess started;
        started.start(folder.filePath(QStringLiteral("echo")), {QStringLiteral("started")});
        // The program gets up to 30 s. A start refused on a noexec mount shows up here or in the
        // exit checks that follow.
        ASSERT_TRUE(started.waitForFinished(30000)) << started.errorString().toStdString();
        EXPECT_EQ(started.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(started.exitCode(), 0);
        EXPECT_EQ(started.readAllStandardOutput(), QByteArray("started\n"));
    }
}
