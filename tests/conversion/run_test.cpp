// The conversion run with real widgets, scripted dialogs and the fake worker as payload.
#include "error_trap.h"
#include "run_fixture.h"
#include "run_summary.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives whole conversion runs through the window's Start action and checks what the user sees and
// what lands on disk. RunFixture supplies the widgets (list, text1, option1, option2, bar,
// pointer), the busy flag, a scripted clock whose onPoll hook fires while a document is with the
// worker, and scripted prompts that record every dialog. The tests fill the list with addRow, call
// run(), then compare the recorded prompts, the files written and converted() against expected
// values. Later tests look at the private folder where the worker is written, its locks, and the
// temporary folders it may live in. The closing tests call DoneMessage and LoadPayload directly.
struct BarState {
    QString text;
    // The bar's value, which counts finished documents as a percentage of the list.
    int value;
    // Compared against the MousePointer constants.
    int pointer;
    // The fixture's busy flag, true while a run is going on.
    bool busy;
    bool operator==(const BarState&) const = default;
};
// Lets gtest print a readable BarState when EXPECT_EQ on two vectors of them fails.
std::ostream& operator<<(std::ostream& os, const BarState& s)
{
    return os << s.text.toStdString() << " / " << s.value << " / pointer " << s.pointer
              << (s.busy ? " / busy" : "");
}

class RunTest : public RunFixture {
protected:
    // The bar, the pointer and the busy mark at the first poll of each document.
    std::vector<BarState> recordFirstPolls()
    {
        // Filled by the hook below and returned once run() has come back.
        std::vector<BarState> states;
        clock.onPoll = [this, &states](int poll) {
            // Poll 1 is the first poll for each document, so one state is recorded per document,
            // taken while its bar text is already shown.
            if (poll == 1)
                states.push_back({bar.text(), bar.value(), pointer.value(), busy});
        };
        run();
        // The hook holds a reference to the local vector, so it is cleared before returning.
        // Otherwise a later run() in the same test would write into a vector that no longer
        // exists.
        clock.onPoll = nullptr;
        return states;
    }
    // Checks the state a finished run must leave behind: the bar reset to its placeholder text,
    // the default pointer, not busy, and none of the three files that may be written into the
    // private folder.
    void expectIdle()
    {
        EXPECT_EQ(bar.value(), 0);
        EXPECT_EQ(bar.text(), QStringLiteral("Progress Bar"));
        EXPECT_EQ(pointer.value(), MousePointer::Default);
        EXPECT_FALSE(busy);
        EXPECT_FALSE(QFileInfo::exists(privateFolder() + QStringLiteral("/Quillmark.exe")));
        EXPECT_FALSE(QFileInfo::exists(privateFolder() + QStringLiteral("/DocumentLibrary.dll")));
        EXPECT_FALSE(QFileInfo::exists(privateFolder() + QStringLiteral("/QuillmarkWorker.exe")));
    }
};

// With option2 the results go beside each document. Text1 points at a folder that does not exist,
// and the run still goes ahead, because only the chosen-folder option is refused for a missing
// folder (see Refusals).
TEST_F(RunTest, ConvertsEachRowInOrderBesideItsDocument)
{
    option2.setChecked(true);
    text1.setText(tmp.file(QStringLiteral("no such folder")));
    const QString a = doc(QStringLiteral("docs one/a.doc"));
    // A folder name with a space and quotes, and a document name with two dots. Only the last
    // extension gives way to ".tiff", so the output is b.b.tiff.
    const QString b = doc(QStringLiteral("docs \"two\"/b.b.docx"));
    const QString c = doc(QStringLiteral("c.rtf"));
    for (const QString& p : {a, b, c})
        addRow(p);

    // Each bar value is round(100 × finished / total). At the second document 1 of 3 is finished,
    // so 33. At the third 2 of 3 is finished: 66.7 rounds to 67.
    const std::vector<BarState> states = recordFirstPolls();

    // The bar's value counts the documents finished.
    const std::vector<BarState> expected = {
        {QStringLiteral("Processing: a.doc (1 of 3)"), 0, MousePointer::Hourglass, true},
        {QStringLiteral("Processing: b.b.docx (2 of 3)"), 33, MousePointer::Hourglass, true},
        {QStringLiteral("Processing: c.rtf (3 of 3)"), 67, MousePointer::Hourglass, true},
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(converted(), QStringList({a, b, c}));
    // FakeOutputArguments reads back what the fake worker was given. The expected lists show the
    // document path followed by the TIFF path beside it, quoted folder names included.
    EXPECT_EQ(FakeOutputArguments(tmp.file(QStringLiteral("docs one/a.tiff"))),
              QStringList({a, tmp.file(QStringLiteral("docs one/a.tiff"))}));
    EXPECT_EQ(FakeOutputArguments(tmp.file(QStringLiteral("docs \"two\"/b.b.tiff"))),
              QStringList({b, tmp.file(QStringLiteral("docs \"two\"/b.b.tiff"))}));
    EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("c.tiff"))));
    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    // A run with no failures shows only the closing message and no error report.
    EXPECT_TRUE(prompts.texts(QStringLiteral("errorReport")).isEmpty());
    expectIdle();
}

// Text1 ends in a separator and the run adds one: the path holds a single one. A document
// listed twice is converted twice to one path, and an older TIFF there is replaced.
TEST_F(RunTest, IntoTheChosenFolder)
{
    // The fixture's default chosen folder. The tests that do not set text1 expect their results
    // here.
    const QString out = tmp.file(QStringLiteral("out"));
    tmp.write(QStringLiteral("out/a.b.tiff"), "an old result");
    const QString a = doc(QStringLiteral("in/a.b.doc"));
    addRow(a);
    addRow(a);

    run();

    // Both rows are converted, but both write to out/a.b.tiff. Only one file exists afterwards,
    // and it carries the new arguments rather than the old text.
    EXPECT_EQ(converted(), QStringList({a, a}));
    EXPECT_EQ(FakeOutputArguments(out + QStringLiteral("/a.b.tiff")),
              QStringList({a, out + QStringLiteral("/a.b.tiff")}));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({QStringLiteral("a.b.tiff")}));
    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    expectIdle();
}

// Each row sets one condition under which Start must refuse before doing anything. The run then
// shows a single message, converts nothing and does not create the private folder.
TEST_F(RunTest, Refusals)
{
    struct Row {
        const char* name;
        bool withRow;
        bool folderExists;
        bool option1;
        bool option2;
        QString message;
    };
    const Row rows[] = {
        {"empty list, even with a missing folder", false, false, true, false,
         QStringLiteral("No files added.")},
        {"missing output folder", true, false, true, false,
         QStringLiteral("Folder does not exist. Please select another folder.")},
        {"no save option selected", true, true, false, false,
         QStringLiteral("Please select where to save the results.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share the window, so the list and the recorded prompts are reset for every case.
        list.clear();
        prompts.calls.clear();
        if (row.withRow)
            addRow(doc(QStringLiteral("a.doc")));
        // The empty-list row also points at a missing folder. Its expected message shows that the
        // empty list is reported first.
        text1.setText(row.folderExists ? tmp.file(QStringLiteral("out"))
                                       : tmp.file(QStringLiteral("missing")));
        // Auto-exclusive radio buttons in Qt cannot all be unchecked, so exclusivity is turned
        // off. This lets the "no save option" row leave both unchecked.
        option1.setAutoExclusive(false);
        option2.setAutoExclusive(false);
        option1.setChecked(row.option1);
        option2.setChecked(row.option2);

        run();

        EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({row.message}));
        EXPECT_TRUE(converted().isEmpty());
        // A refused run has not created the private folder.
        EXPECT_FALSE(QFileInfo::exists(privateFolder()));
        EXPECT_FALSE(busy);
        EXPECT_EQ(pointer.value(), MousePointer::Default);
    }
}

TEST_F(RunTest, FailingDocumentsAreReportedWhileTheOthersConvert)
{
    option2.setChecked(true);
    // A TIFF listed as a document. Converting it beside itself would overwrite the input, so the
    // run refuses it instead of deleting it.
    const QString self = doc(QStringLiteral("self.tiff"));
    // The second argument of doc scripts how the fake worker handles that document. The expected
    // message shows the result of each one: a reported reason, no TIFF made, or the worker
    // stopping.
    const QStringList rows = {
        doc(QStringLiteral("one.doc")),
        doc(QStringLiteral("bad.doc"),
            QStringLiteral("fail 5 cannot open the document \"bad.doc\": not a document")),
        doc(QStringLiteral("blank.doc"), QStringLiteral("nooutput")),
        doc(QStringLiteral("two.doc")),
        doc(QStringLiteral("boom.doc"), QStringLiteral("crash")),
        self,
    };
    // A stale result for a document that then fails. The test expects it to be gone afterwards, so
    // the run does not leave an earlier TIFF where a failed document's output would be.
    tmp.write(QStringLiteral("bad.tiff"), "from an earlier run");
    for (const QString& r : rows)
        addRow(r);

    run();

    EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("one.tiff"))));
    EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("two.tiff"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("bad.tiff"))));
    EXPECT_TRUE(QFileInfo::exists(self)) << "a listed TIFF must not be deleted as its own output";
    // All four failures are named in list order, and the count is 4 of 6. The worker stop is
    // reported with the full path of the document it was converting, taken from rows[4].
    EXPECT_EQ(prompts.texts(QStringLiteral("message")),
              QStringList(
                  {QStringLiteral("Done.\n\n"
                                  "4 of 6 documents could not be converted:\n"
                                  "bad.doc: cannot open the document \"bad.doc\": not a document\n"
                                  "blank.doc: the converter made no TIFF file\n"
                                  "boom.doc: the conversion worker stopped unexpectedly "
                                  "(signal 6) while converting \"") +
                   rows[4] +
                   QStringLiteral("\"\n"
                                  "self.tiff: its TIFF would replace the document")}));
    EXPECT_TRUE(prompts.texts(QStringLiteral("errorReport")).isEmpty());
    expectIdle();
}

// The workers end before the closing message waits for the user: a window closed on it (which
// ends the program at once) leaves no worker folder behind.
TEST_F(RunTest, WorkersHaveEndedWhenTheClosingMessageShows)
{
    // The worker's own temporary folders go under TMPDIR. Pointing it at an empty folder of this
    // test makes any worker folder left behind visible.
    const QByteArray savedTmpdir = qgetenv("TMPDIR");
    const QString workerTemp = tmp.mkdir(QStringLiteral("worker temp"));
    qputenv("TMPDIR", QFile::encodeName(workerTemp));
    addRow(doc(QStringLiteral("a.doc")));
    addRow(doc(QStringLiteral("b.doc")));
    // Starts with a value that is not a list of folders, so the check below fails if no closing
    // message is shown at all.
    QStringList leftAtMessage = {QStringLiteral("no message")};
    prompts.onCall = [&](const PromptCall& call) {
        if (call.kind == QLatin1String("message"))
            leftAtMessage = QDir(workerTemp).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    };

    run();

    // Restored before the checks, so a failed expectation does not leave TMPDIR pointing into the
    // test's folder.
    qputenv("TMPDIR", savedTmpdir);
    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    EXPECT_EQ(leftAtMessage, QStringList());
}

TEST_F(RunTest, SecondPressWhileBusyDoesNothing)
{
    const QString a = doc(QStringLiteral("a.doc"));
    const QString b = doc(QStringLiteral("b.doc"));
    addRow(a);
    addRow(b);
    // Counts poll-1 events. The first one presses Start again from inside the running conversion.
    int nested = 0;
    clock.onPoll = [&](int poll) {
        if (poll == 1 && nested++ == 0) {
            // The nested run() must return at once. The bar still shows the first document, and
            // the window is still busy.
            run();
            EXPECT_EQ(bar.text(), QStringLiteral("Processing: a.doc (1 of 2)"));
            EXPECT_TRUE(busy);
        }
    };

    run();

    // Two means poll 1 was reached once per document. The nested press started no further
    // document, since that would have added more poll-1 events.
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(converted(), QStringList({a, b}));
    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    expectIdle();
}

// Rows added during the run are converted by it, also once the last listed one is with the
// worker, and the count grows; moved rows are converted in their new order. The save option
// and its folder are taken at Start: changing them mid-run sends no document elsewhere.
TEST_F(RunTest, ChangesDuringTheRun)
{
    const QString a = doc(QStringLiteral("in/a.doc"));
    const QString b = doc(QStringLiteral("in/b.doc"));
    const QString c = doc(QStringLiteral("in/c.doc"));
    const QString d = doc(QStringLiteral("in/d.doc"));
    const QString e = doc(QStringLiteral("more/e.doc"));
    for (const QString& p : {a, b, c})
        addRow(p);
    QStringList seen;
    // The hook acts at poll 1 of each document, keyed by how many documents have been seen so far.
    clock.onPoll = [&](int poll) {
        if (poll != 1)
            return;
        seen << QStringLiteral("%1 %2").arg(bar.text()).arg(bar.value());
        if (seen.size() == 1) {
            // During the first document: d is appended, and c is moved ahead of b (the item at
            // index 2 taken out and put back at index 1). Switching to beside-the-document must
            // not affect this run.
            addRow(d);
            list.insertTopLevelItem(1, list.takeTopLevelItem(2));
            option2.setChecked(true);
        } else if (seen.size() == 2) {
            // During the second document: back to the chosen-folder option, with a new folder.
            // This too must be ignored, because the folder was taken at Start.
            option1.setChecked(true);
            text1.setText(tmp.mkdir(QStringLiteral("elsewhere")));
        } else if (seen.size() == 4) {
            // During the fourth document, which was the last one listed: e is added and must still
            // be converted.
            addRow(e);
        }
    };

    run();

    EXPECT_EQ(converted(), QStringList({a, c, b, d, e}));
    // Bar values are finished × 100 / total over the list as it is at that moment. With c, 1 of 4
    // is finished, so 25; with b, 2 of 4, so 50; with d, 3 of 4, so 75; with e, 4 of 5, so 80.
    EXPECT_EQ(seen.join(u'|').toStdString(),
              "Processing: a.doc (1 of 3) 0|Processing: c.doc (2 of 4) 25|"
              "Processing: b.doc (3 of 4) 50|Processing: d.doc (4 of 4) 75|"
              "Processing: e.doc (5 of 5) 80");
    EXPECT_EQ(QDir(tmp.file(QStringLiteral("out"))).entryList(QDir::Files),
              QStringList({QStringLiteral("a.tiff"), QStringLiteral("b.tiff"),
                           QStringLiteral("c.tiff"), QStringLiteral("d.tiff"),
                           QStringLiteral("e.tiff")}));
    // Nothing went beside the documents, despite option2 being checked for a while.
    EXPECT_EQ(QDir(tmp.file(QStringLiteral("in"))).entryList({QStringLiteral("*.tiff")}),
              QStringList());
    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    expectIdle();
}

// What is found under the worker's name in the private folder is started only when it is byte
// for byte the worker this program carries.
TEST_F(RunTest, ExistingFilesInThePrivateFolder)
{
    // A harmless script that stands in for another program found under the worker's name.
    const QByteArray decoyBytes = "#!/bin/sh\necho hi\n";
    const QString decoy = tmp.write(QStringLiteral("elsewhere/tool"), decoyBytes);
    struct Row {
        const char* name;
        std::function<void(const QString& exe)> prepare;
        bool keepsInode;
    };
    // Each row puts something at the worker's path before the run. keepsInode says whether that
    // same file should still be the one started.
    const Row rows[] = {
        {"the same worker is used as it is",
         [](const QString& exe) {
             QFile f(exe);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(FakeWorkerBytes());
             // Owner-only permissions, including execute, so the file is usable as the worker
             // without being rewritten.
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         true},
        {"another program is replaced", [&](const QString& exe) { QFile::copy(decoy, exe); },
         false},
        {"a link is replaced, its target left alone",
         [&](const QString& exe) { QFile::link(decoy, exe); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prompts.calls.clear();
        list.clear();
        QDir().mkpath(privateFolder());
        ::chmod(QFile::encodeName(privateFolder()).constData(), 0700);
        const QString exe = privateFolder() + QStringLiteral("/QuillmarkWorker.exe");
        row.prepare(exe);
        struct stat before {};
        ::lstat(QFile::encodeName(exe).constData(), &before);
        addRow(doc(QStringLiteral("a.doc")));
        bool checked = false;
        // Runs while the worker is converting. The worker path must then be a regular file holding
        // exactly the bundled worker bytes, and be the same inode only when it was already
        // correct.
        clock.onPoll = [&](int) {
            struct stat during {};
            ASSERT_EQ(::lstat(QFile::encodeName(exe).constData(), &during), 0);
            EXPECT_TRUE(S_ISREG(during.st_mode));
            EXPECT_EQ(during.st_ino == before.st_ino, row.keepsInode);
            QFile f(exe);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), FakeWorkerBytes());
            checked = true;
        };

        run();

        EXPECT_TRUE(checked);
        EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
        QFile target(decoy);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        // Neither the copy nor the link let the run write into the decoy.
        EXPECT_EQ(target.readAll(), decoyBytes);
        expectIdle();
    }
}

// A second window converting at the same time: the run that finishes first leaves the converter
// for the other; the last one removes it.
TEST_F(RunTest, ConverterStaysWhileAnotherWindowStillUsesIt)
{
    // Plays a second window that is converting. It holds a shared flock on the private folder for
    // the whole first run.
    QDir().mkpath(privateFolder());
    ::chmod(QFile::encodeName(privateFolder()).constData(), 0700);
    const int other =
        ::open(QFile::encodeName(privateFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    addRow(doc(QStringLiteral("a.doc")));

    run();

    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    // The converter for scripts is never written: the run starts only workers.
    EXPECT_FALSE(QFileInfo::exists(privateFolder() + QStringLiteral("/Quillmark.exe")));
    // While another shared holder remains, the run leaves the worker and the DLL in place for it.
    EXPECT_TRUE(QFileInfo(privateFolder() + QStringLiteral("/QuillmarkWorker.exe")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(privateFolder() + QStringLiteral("/DocumentLibrary.dll")));

    ::close(other);  // the other window's run ends
    prompts.calls.clear();
    // With the other lock released, this run is the last user, and expectIdle checks that it
    // removes the files. converted() keeps counting across runs, hence the size of 2.
    run();

    EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
    EXPECT_EQ(converted().size(), 2);
    expectIdle();
}

// Each row makes the private folder's path into something that is not a private folder of this
// user. The run must then report an error once, convert nothing and write nothing through it.
TEST_F(RunTest, PrivateFolderThatIsNotPrivateIsRefused)
{
    const QString other = tmp.mkdir(QStringLiteral("someone else's"));
    struct Row {
        const char* name;
        std::function<void(const QString& folder)> prepare;
    };
    std::vector<Row> rows = {
        {"a link to another folder", [&](const QString& f) { QFile::link(other, f); }},
        {"open to other users",
         [](const QString& f) {
             QDir().mkpath(f);
             ::chmod(QFile::encodeName(f).constData(), 0777);
         }},
        {"a file", [](const QString& f) { QFile(f).open(QIODevice::WriteOnly); }},
    };
    // chown to another user only works as root, so this row is added only when the tests run as
    // root.
    if (::geteuid() == 0)
        rows.push_back({"owned by another user", [](const QString& f) {
                            QDir().mkpath(f);
                            ::chmod(QFile::encodeName(f).constData(), 0700);
                            ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 1, 1), 0);
                        }});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prompts.calls.clear();
        list.clear();
        const QString folder = privateFolder();
        row.prepare(folder);
        addRow(doc(QStringLiteral("a.doc")));

        run();

        const QStringList reports = prompts.texts(QStringLiteral("errorReport"));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(folder)) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(QStringLiteral("at line 114")));
        EXPECT_TRUE(converted().isEmpty());
        EXPECT_TRUE(QDir(other).isEmpty());
        // The failure of preparing the converter is reported against each document as well as in
        // the error report.
        EXPECT_EQ(prompts.texts(QStringLiteral("message")),
                  QStringList({QStringLiteral("Done.\n\n1 of 1 document could not be converted:\n"
                                              "a.doc: the converter could not be prepared")}));
        EXPECT_FALSE(busy);
        // Removing it as a file first takes away the link and file cases, so removeRecursively
        // only ever meets a real folder and never follows the link into the other folder.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
}

// Programs start from the private folder by path. A temporary folder in which another user
// could rename entries, itself or a folder above it, would let them swap the folder between
// our checks and the start: the run uses a folder of the user's own instead, and converts.
TEST_F(RunTest, TemporaryFolderOthersCanRenameInIsPassedOver)
{
    // Where the private folder is expected to end up. Nowhere means no folder qualifies and the
    // run must fail.
    enum Where { InTemp, InRuntime, InCache, Nowhere };
    struct Row {
        const char* name;
        // The case's folder is given an "open" folder with mode 0777 between it and the temporary
        // folder.
        bool belowOpenFolder;  // the temporary folder sits in a folder open to everyone
        mode_t tempMode;
        uid_t tempOwner;     // 0: the user's own
        mode_t runtimeMode;  // 0: XDG_RUNTIME_DIR unset
        Where where;
    };
    std::vector<Row> rows = {
        {"writable by everyone, without the sticky bit", false, 0777, 0, 0700, InRuntime},
        {"writable by its group", false, 0770, 0, 0700, InRuntime},
        {"below a folder writable by everyone", true, 0755, 0, 0700, InRuntime},
        {"runtime folder open to others: the cache", false, 0777, 0, 0755, InCache},
        {"no runtime folder: the cache", false, 0777, 0, 0, InCache},
        {"no safe folder at all", false, 0777, 0, 0, Nowhere},
        {"writable by everyone with the sticky bit, as /tmp", false, 01777, 0, 0700, InTemp},
    };
    if (::geteuid() == 0)
        rows.push_back({"owned by another user", false, 0755, 1, 0700, InRuntime});
    // Name of the private folder inside a qualifying temporary folder, taken from the effective
    // user id.
    const QString uidName = QStringLiteral("quillmark-%1").arg(::geteuid());
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        prompts.calls.clear();
        list.clear();
        // A fresh folder per case, so earlier cases leave nothing the next one could reuse.
        const QString base = tmp.mkdir(QStringLiteral("case %1").arg(++k));
        const QString temp =
            base + (row.belowOpenFolder ? QStringLiteral("/open/temp") : QStringLiteral("/temp"));
        QDir().mkpath(temp);
        if (row.belowOpenFolder)
            ::chmod(QFile::encodeName(base + QStringLiteral("/open")).constData(), 0777);
        ::chmod(QFile::encodeName(temp).constData(), row.tempMode);
        if (row.tempOwner != 0) {
            ASSERT_EQ(::chown(QFile::encodeName(temp).constData(), row.tempOwner, row.tempOwner),
                      0);
        }
        // The runtime folder gets the row's mode. With mode 0 its variable is left unset below, so
        // the folder is unused.
        const QString runtime = tmp.mkdir(QStringLiteral("case %1/runtime").arg(k));
        ::chmod(QFile::encodeName(runtime).constData(), row.runtimeMode);
        // Without a safe cache the home folder is open to everyone, so its cache is refused.
        const QString home = tmp.mkdir(QStringLiteral("case %1/home").arg(k));
        ::chmod(QFile::encodeName(home).constData(), 0777);
        const QString cache = base + QStringLiteral("/cache");
        // The ScopedEnv objects restore the variables at the end of each loop pass, so every case
        // starts from its own environment.
        const ScopedEnv tempVar("TEMP", QFile::encodeName(temp));
        const ScopedEnv runtimeVar("XDG_RUNTIME_DIR",
                                   row.runtimeMode ? QFile::encodeName(runtime) : QByteArray());
        // In the Nowhere row the cache variable is left unset too. The fallback is then the cache
        // under HOME, which is refused because HOME is 0777.
        const ScopedEnv cacheVar("XDG_CACHE_HOME",
                                 row.where == Nowhere ? QByteArray() : QFile::encodeName(cache));
        const ScopedEnv homeVar("HOME", QFile::encodeName(home));
        // With the sticky bit (01777) the temporary folder is accepted, as /tmp is. Otherwise the
        // runtime folder is used when it is 0700, and then the cache.
        const QString expected =
            row.where == InTemp      ? temp + u'/' + uidName
            : row.where == InRuntime ? runtime + QStringLiteral("/quillmark-converter")
            : row.where == InCache   ? cache + QStringLiteral("/quillmark-converter/run")
                                     : QString();
        if (row.where != Nowhere) {
            // privateFolder() is checked before the run, so a wrong choice is caught even if the
            // run happened to convert.
            EXPECT_EQ(privateFolder(), expected);
        }
        const QString a = doc(QStringLiteral("case %1/a.doc").arg(k));
        addRow(a);
        bool workerThere = false;
        // Records at each poll whether the worker sits executable in the expected folder, so the
        // test knows that folder was really used.
        clock.onPoll = [&](int) {
            workerThere =
                QFileInfo(expected + QStringLiteral("/QuillmarkWorker.exe")).isExecutable();
        };

        // converted() keeps growing across loop passes, so only the entries added by this pass are
        // compared.
        const qsizetype before = converted().size();
        run();
        clock.onPoll = nullptr;

        // The temporary folder is written into only when it is the one chosen.
        EXPECT_EQ(QFileInfo::exists(temp + u'/' + uidName), row.where == InTemp);
        if (row.where == Nowhere) {
            const QStringList reports = prompts.texts(QStringLiteral("errorReport"));
            ASSERT_EQ(reports.size(), 1);
            EXPECT_TRUE(reports[0].contains(temp)) << reports[0].toStdString();
            EXPECT_TRUE(reports[0].contains(QStringLiteral("at line 114")));
            EXPECT_EQ(converted().size(), before);
            // A refused run creates neither a cache folder under HOME nor a folder in the runtime
            // folder.
            EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.cache")));
            EXPECT_FALSE(QFileInfo::exists(runtime + QStringLiteral("/quillmark-converter")));
            continue;
        }
        EXPECT_TRUE(workerThere);
        EXPECT_EQ(converted().mid(before), QStringList({a}));
        EXPECT_EQ(prompts.texts(QStringLiteral("message")), QStringList({QStringLiteral("Done.")}));
        EXPECT_TRUE(prompts.texts(QStringLiteral("errorReport")).isEmpty());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Whichever folder is chosen, it is a real folder with owner-only permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        expectIdle();
    }
}

// The converter missing from the program: each document says so, also past 32,767 rows.
TEST_F(RunTest, WithoutPayloadsEveryDocumentFailsPastSixteenBitCounts)
{
    // Every payload the run asks for fails with a StepError naming its id.
    payload = [](int id) -> QByteArray {
        throw StepError(QStringLiteral("no payload %1").arg(id));
    };
    // No worker may be started, since a started worker would trigger a poll.
    clock.onPoll = [](int) { ADD_FAILURE() << "no converter may run"; };
    // More than 32,767 rows, the largest signed 16-bit count, so a count kept in 16 bits would
    // overflow here.
    const int n = 40000;
    const QString a = doc(QStringLiteral("a.doc"));
    for (int k = 0; k < n; ++k)
        addRow(a);

    run();

    const QStringList reports = prompts.texts(QStringLiteral("errorReport"));
    // Two error reports, one for each payload asked for, and not one per row.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("no payload 102")));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("at line 116")));
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("no payload 103")));
    EXPECT_TRUE(reports[1].contains(QStringLiteral("at line 119")));
    const QStringList messages = prompts.texts(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QStringLiteral("Done.\n\n40000 of 40000 documents could not be converted:\n"
                       "a.doc: the converter could not be prepared\n")));
    // The message names five documents, so 40000 − 5 = 39995 are left to the closing count.
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("\n... and 39995 more.")));
    expectIdle();
}

// Documents of one run that would make one TIFF all keep theirs; the same document listed
// twice still makes one. A TIFF of an earlier run under a new name is replaced. "~" in the
// output folder is the home folder.
TEST_F(RunTest, SameNameClashKeepsEveryResultAndSaysSo)
{
    // HOME is pointed at the test folder, so "~/out" must expand to the same folder as
    // tmp.file("out").
    const ScopedEnv home("HOME", QFile::encodeName(tmp.path()));
    text1.setText(QStringLiteral("~/out"));
    const QString out = tmp.file(QStringLiteral("out"));
    // A stale file under the second name, which the run must replace instead of skipping past it
    // to a fourth name.
    tmp.write(QStringLiteral("out/a (2).tiff"), "from an earlier run");
    const QString one = doc(QStringLiteral("one/a.doc"));
    const QString two = doc(QStringLiteral("two/a.doc"));
    const QString three = doc(QStringLiteral("two/a.docx"));
    // The list order gives one → a.tiff, two → "a (2).tiff", one again → a.tiff (the same document
    // keeps its name), three (a.docx) → "a (3).tiff".
    for (const QString& p : {one, two, one, three})
        addRow(p);
    QString waiting;
    // The expected text shows that at poll 51 the first document is still in progress and the bar
    // has its wait text added.
    clock.releaseAt = 51;
    clock.onPoll = [&](int poll) {
        if (poll == 51 && waiting.isEmpty())
            waiting = bar.text();
    };

    run();

    EXPECT_EQ(waiting, QStringLiteral("Processing: a.doc (1 of 4), Please wait.. 5 s"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              QStringList({QStringLiteral("a (2).tiff"), QStringLiteral("a (3).tiff"),
                           QStringLiteral("a.tiff")}));
    EXPECT_EQ(FakeOutputArguments(out + QStringLiteral("/a.tiff")).value(0), one);
    EXPECT_EQ(FakeOutputArguments(out + QStringLiteral("/a (2).tiff")).value(0), two);
    EXPECT_EQ(FakeOutputArguments(out + QStringLiteral("/a (3).tiff")).value(0), three);
    // The single prompt is the closing message, whose extra text gives the full paths of the
    // renamed results.
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].text,
              QStringLiteral("Done.\n\n2 documents had the same name as another of this run and "
                             "were saved under a new name:\na.doc -> a (2).tiff\n"
                             "a.docx -> a (3).tiff"));
    EXPECT_TRUE(prompts.calls[0].extra.startsWith(QStringLiteral("Saved under a new name:\n") +
                                                  two + QStringLiteral(" -> ") + out +
                                                  QStringLiteral("/a (2).tiff\n") + three));
    expectIdle();
}

// The message names the first five failures; its details, and the report file when the setting
// asks for one, name every one with its path. All results in the one chosen folder: the message
// offers to open it; beside the documents it does not.
TEST_F(RunTest, EveryFailureIsNamedInTheDetailsAndTheReport)
{
    // The report file is written only when this setting is true.
    settings.write(SettingKey::FailureReport, QStringLiteral("True"));
    const QString out = tmp.file(QStringLiteral("out"));
    QStringList failing;
    for (int k = 1; k <= 7; ++k)
        failing << doc(QStringLiteral("in/bad%1.doc").arg(k),
                       QStringLiteral("fail 5 reason %1").arg(k));
    const QString good = doc(QStringLiteral("in/good.doc"));
    addRow(good);
    for (const QString& p : failing)
        addRow(p);
    // The scripted user accepts the extra button, "Open Folder", which leads to the second,
    // openFolder prompt for the chosen folder.
    prompts.extraButtonAnswers = {true};

    run();

    ASSERT_EQ(prompts.calls.size(), 2u);
    const PromptCall& end = prompts.calls[0];
    EXPECT_TRUE(
        end.text.startsWith(QStringLiteral("Done.\n\n7 of 8 documents could not be converted:\n"
                                           "bad1.doc: reason 1\n")));
    // Seven failures: the message names bad1 to bad5 and counts the other 2.
    EXPECT_TRUE(end.text.endsWith(QStringLiteral("bad5.doc: reason 5\n... and 2 more.")));
    QStringList detailLines = {QStringLiteral("Not converted:")};
    for (int k = 1; k <= 7; ++k)
        detailLines << failing[k - 1] + QStringLiteral(": reason %1").arg(k);
    const QString details = detailLines.join(u'\n');
    // The extra text carries the full details, and then the extra button's label after a "--"
    // line.
    EXPECT_EQ(end.extra, details + QStringLiteral("\n--\nOpen Folder"));
    EXPECT_EQ(prompts.calls[1].kind, QStringLiteral("openFolder"));
    EXPECT_EQ(prompts.calls[1].text, out);
    QFile report(out + QStringLiteral("/Quillmark report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The report holds the message text, a blank line, the details and a final newline.
    EXPECT_EQ(QString::fromUtf8(report.readAll()),
              end.text + QStringLiteral("\n\n") + details + u'\n');
    expectIdle();

    // Beside their documents the results are in no one folder: nothing to open.
    prompts.calls.clear();
    // Beside the documents there is no single folder, so the extra text has no button line. The
    // report goes into the documents' folder.
    option2.setChecked(true);
    run();
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].extra, details);
    EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("in/Quillmark report.txt"))));
}

// "FailureReport" edited by hand into something that is no truth value reads as "False": the
// run ends with its message and writes no report.
TEST_F(RunTest, AnUnknownFailureReportValueWritesNoReport)
{
    const QString out = tmp.file(QStringLiteral("out"));
    addRow(doc(QStringLiteral("in/bad.doc"), QStringLiteral("fail 5 broken")));
    // Only "1" counts as true here. "yes please" and the empty string both read as false, and
    // neither stops the run with an error report.
    for (const auto& [value, wanted] : {std::pair {"yes please", false}, std::pair {"", false},
                                        std::pair {"1", true}}) {
        SCOPED_TRACE(value);
        prompts.calls.clear();
        // The failing row is the same in every pass, so an earlier pass's report is deleted first.
        QFile::remove(out + QStringLiteral("/Quillmark report.txt"));
        settings.write(SettingKey::FailureReport, QString::fromUtf8(value));

        run();

        EXPECT_TRUE(prompts.texts(QStringLiteral("errorReport")).isEmpty());
        ASSERT_EQ(prompts.texts(QStringLiteral("message")).size(), 1);
        EXPECT_TRUE(prompts.texts(QStringLiteral("message"))[0].startsWith(QStringLiteral("Done.")));
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("/Quillmark report.txt")), wanted);
    }
}

// The run's lock on the private folder is gone before the closing message waits for the user,
// and a window whose run must wait for another run's clean-up keeps handling its events.
TEST_F(RunTest, NoLockOfThePrivateFolderOutlivesTheRunsUseOfIt)
{
    addRow(doc(QStringLiteral("a.doc")));
    bool exclusiveDuringMessage = false;
    prompts.onCall = [&](const PromptCall& call) {
        if (call.kind != QLatin1String("message"))
            return;
        // While the closing message is shown, another process must be able to take the folder's
        // lock exclusively. If it can, the run no longer holds any lock on it.
        const int fd = ::open(QFile::encodeName(privateFolder()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        exclusiveDuringMessage = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
    };
    run();
    EXPECT_TRUE(exclusiveDuringMessage);
    prompts.onCall = nullptr;

    // Another run holds the folder for its clean-up; this one waits with its events running.
    const int other =
        ::open(QFile::encodeName(privateFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    int waits = 0;
    PrivateFolder folder;
    // open calls the callback while it waits for the lock. On the third call the lock is released
    // by closing its descriptor, and open then succeeds.
    folder.open([&] {
        if (++waits == 3)
            ::close(other);
    });
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(folder.isOpen());
}

TEST(DoneMessage, NamesTheFirstFailures)
{
    std::vector<DocumentFailure> failures;
    // No failures gives the bare "Done." whatever the total.
    EXPECT_EQ(DoneMessage(failures, 3), QStringLiteral("Done."));
    for (int k = 1; k <= 7; ++k)
        failures.push_back({QStringLiteral("d%1.doc").arg(k), QStringLiteral("reason %1").arg(k)});
    // Seven failures out of nine: the first five are named, and "... and 2 more." covers the rest.
    EXPECT_EQ(DoneMessage(failures, 9),
              QStringLiteral("Done.\n\n7 of 9 documents could not be converted:\n"
                             "d1.doc: reason 1\nd2.doc: reason 2\nd3.doc: reason 3\n"
                             "d4.doc: reason 4\nd5.doc: reason 5\n... and 2 more."));
}

TEST(Payloads, UnknownIdIsAClearError)
{
    try {
        // An id with no payload must throw a StepError that names it, and not return normally.
        LoadPayload(999);
        FAIL() << "no payload 999 exists";
    } catch (const StepError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("999"))) << e.what();
    }
}

}  // namespace
