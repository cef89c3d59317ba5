// The process runner: the progress display over long runs, start failures, exit status and
// error line, and how soon the end of a child is seen.
#include "child_process.h"
#include "converter_command.h"
#include "error_trap.h"
#include "progress_display.h"
#include "run_and_wait.h"
#include "scripted_clock.h"
#include "temp_dir.h"
#include "text_progress_bar.h"

#include <gtest/gtest.h>
#include <QFile>

#include <sys/stat.h>
#include <csignal>
#include <vector>

namespace {

// The fake converter in a folder of its own, with a library file beside it.
class RunnerTest : public ::testing::Test {
protected:
    // Puts a copy of the fake converter in bin/ with owner-only read, write and execute rights,
    // adds a library file beside it, and creates out/ so that every command's output path has a
    // folder to land in.
    void SetUp() override
    {
        // The copy is an ordinary file, so it needs the chmod below to be started;
        // StartFailureCodes shows that a 0600 file fails to start.
        converter = tmp.write("bin/Quillmark.exe", FakeConverterBytes());
        ::chmod(QFile::encodeName(converter).constData(), 0700);
        tmp.write("bin/DocumentLibrary.dll", "library");
        tmp.mkdir("out");
    }
    // The script becomes the content of the input document docs/doc.txt. Every command made here
    // writes to the same out/doc.tiff.
    CommandLine command(const QString& script)
    {
        const QString input = tmp.write("docs/doc.txt", script.toUtf8());
        return ConverterCommand(converter, input, tmp.file("out/doc.tiff"));
    }

    TempDir tmp;
    QString converter;
    // This is only a path, and nothing creates the file until a ScriptedClock writes it at its
    // release poll. Members are built in the order they are declared, so tmp already exists when
    // this initializer runs.
    QString token = tmp.file("token");
};

// DisplayAtPoll gives a value only at poll 50 and every 150th poll after it. The rows show the
// step as 10 divided by the number of documents, rounded half to even: 4 documents give 2.5 and so
// 2, 20 give 0.5 and so 0, 3 give 3. The repeated last entries show the value held at its limit.
TEST(ProgressDisplay, ValueStepsAndLimits)
{
    struct Row {
        const char* name;
        qint32 total;
        qint32 value;
        // The value at polls 50, 200, 350, ... (before it is fitted into the bar's range).
        std::vector<double> values;
    };
    const Row rows[] = {
        {"one document moves by 10 up to 190",
         1,
         100,
         {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 190}},
        {"four documents move by 2 up to 48",
         4,
         25,
         {25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 48}},
        {"three documents move by 3", 3, 33, {33, 36, 39, 42}},
        {"eight documents: the limit 24.5 rounds to 24",
         8,
         13,
         {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 24}},
        {"twenty documents: the step 0.5 rounds to 0", 20, 35, {35, 35, 35}},
        {"forty documents stay", 40, 90, {90, 90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (size_t k = 0; k < row.values.size(); ++k) {
            // For example, k = 0 gives poll 50, k = 1 gives 200, and k = 2 gives 350.
            const qint32 poll = 50 + 150 * static_cast<qint32>(k);
            const PollDisplay at = DisplayAtPoll(poll, QStringLiteral("P"), row.value, row.total);
            ASSERT_TRUE(at.value.has_value()) << poll;
            EXPECT_DOUBLE_EQ(*at.value, row.values[k]) << "poll " << poll;
            // One poll after each update carries no value, so the bar moves only on those polls.
            EXPECT_FALSE(DisplayAtPoll(poll + 1, QStringLiteral("P"), row.value, row.total)
                             .value.has_value());
        }
    }
}

TEST(ProgressDisplay, TextAndRange)
{
    // From poll 50 on, the text gets the count of polls since 50 appended. A non-empty text is
    // followed by ", " first, so poll 57 shows "7".
    EXPECT_EQ(DisplayAtPoll(50, QStringLiteral("Processing: a.doc"), 25, 4).text,
              QStringLiteral("Processing: a.doc, Please wait.. 0"));
    EXPECT_EQ(DisplayAtPoll(57, QString(), 25, 4).text, QStringLiteral("Please wait.. 7"));
    // Restoring an empty text gives "Progress Bar" rather than leaving the bar blank.
    EXPECT_EQ(RestoredText(QString()), QStringLiteral("Progress Bar"));
    EXPECT_EQ(RestoredText(QStringLiteral("Processing: a.doc")),
              QStringLiteral("Processing: a.doc"));
    // With no documents (total 0) there is nothing to share the step over, and DisplayAtPoll
    // throws StepError.
    EXPECT_THROW(DisplayAtPoll(50, QString(), 0, 0), StepError);

    // Exact halves go to the even neighbour: 0.5 gives 0, 2.5 gives 2, and -1.5 gives -2. Other
    // values round normally, so 2.49 gives 2 and 2.51 gives 3.
    const std::pair<double, double> halves[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {3.5, 4},
                                                {-1.5, -2}, {2.49, 2}, {2.51, 3}, {7, 7}};
    for (auto [x, rounded] : halves)
        EXPECT_EQ(RoundHalfEven(x), rounded) << x;
    // ShownValue clamps to 0..100 and rounds half to even, so 33.5 gives 34.
    EXPECT_EQ(ShownValue(120), 100);
    EXPECT_EQ(ShownValue(-3), 0);
    EXPECT_EQ(ShownValue(33.5), 34);

    // A missing, negative or above-6 style falls back to 6, and 0 through 6 pass through.
    const std::pair<std::optional<int>, int> styles[] = {
        {std::nullopt, 6}, {-1, 6}, {7, 6}, {0, 0}, {6, 6}, {3, 3}};
    for (auto [given, used] : styles)
        EXPECT_EQ(NormalizeWindowStyle(given), used);
}

// The bar through a long conversion, poll by poll, as the runner shows it.
TEST_F(RunnerTest, BarSequenceOverLongConversion)
{
    struct Row {
        const char* name;
        QString text;
        qint32 value;
        qint32 total;
        int releaseAt;           // the poll at which the child ends
        std::vector<int> shown;  // the bar's value from poll 50, 200, 350, ...
    };
    const Row rows[] = {
        {"one document over 40 seconds",
         QStringLiteral("Processing: a.doc"),
         100,
         1,
         400,
         {100, 100, 100}},
        {"four documents, the last steps hit the limit",
         QStringLiteral("Processing: b.doc"),
         25,
         4,
         2001,
         {25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 48}},
        {"twenty documents never move",
         QStringLiteral("Processing: c.doc"),
         35,
         20,
         400,
         {35, 35, 35}},
        {"empty text", QString(), 60, 4, 60, {60}},
        {"ends within five seconds", QStringLiteral("Processing: d.doc"), 50, 2, 49, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextProgressBar bar;
        bar.setValue(row.value);
        bar.setText(row.text);
        // onPoll runs at the start of each pause, so entry i holds the bar as it stood after i
        // polls.
        std::vector<std::pair<QString, int>> seen;  // bar before poll 1, 2, ...
        ScriptedClock clock(token);
        clock.releaseAt = row.releaseAt;
        clock.onPoll = [&](int) { seen.emplace_back(bar.text(), bar.value()); };

        // Passing nullptr for the outcome and the scripted clock for timing makes a run of
        // thousands of polls take no real time.
        const qint32 result = RunAndWait(command(QStringLiteral("hold ") + token), 0, &bar,
                                         row.text, row.value, row.total, nullptr, &clock);
        EXPECT_EQ(result, 0);
        // One pause per poll, and the child ends at poll releaseAt, so exactly releaseAt snapshots
        // exist.
        ASSERT_EQ(seen.size(), static_cast<size_t>(row.releaseAt));

        int expectedValue = row.value;
        // Before poll 50 the bar is untouched. The "ends within five seconds" row, released at 49,
        // therefore never changes the bar, and its shown list is empty. From poll 50 on, the value
        // changes only at polls 50, 200, 350 and so on.
        for (int polls = 0; polls < row.releaseAt; ++polls) {
            QString expectedText = row.text;
            if (polls >= 50) {
                expectedText = (row.text.isEmpty() ? QString() : row.text + QStringLiteral(", ")) +
                               QStringLiteral("Please wait.. ") + QString::number(polls - 50);
                if ((polls - 50) % 150 == 0)
                    expectedValue = row.shown.at(static_cast<size_t>((polls - 50) / 150));
            }
            ASSERT_EQ(seen[polls].first, expectedText) << "after " << polls << " polls";
            ASSERT_EQ(seen[polls].second, expectedValue) << "after " << polls << " polls";
        }
        // After the child ends, the text is restored (with an empty one becoming "Progress Bar"),
        // while the value keeps the last one shown.
        EXPECT_EQ(bar.text(), RestoredText(row.text));
        EXPECT_EQ(bar.value(), expectedValue);
    }
}

TEST_F(RunnerTest, StartFailureCodes)
{
    // A text file with execute rights is not a program the system can run.
    tmp.write("bin/not-a-program", "just some text");
    ::chmod(QFile::encodeName(tmp.file("bin/not-a-program")).constData(), 0700);
    // The string is split in two because "\x7fELF" would be read as a single longer hex escape,
    // since E and F are hex digits.
    tmp.write("bin/not-executable",
              "\x7f"
              "ELF");
    ::chmod(QFile::encodeName(tmp.file("bin/not-executable")).constData(), 0600);
    struct Row {
        const char* name;
        QString program;
        qint32 code;
    };
    // Each start failure maps to kObjectErrorBase plus a number, except a missing program, which
    // has a fixed code of its own. In every case the bar keeps its text and value.
    const Row rows[] = {
        {"missing program: file not found", tmp.file("bin/missing.exe"), -2147221451},
        {"no execute right: permission denied", tmp.file("bin/not-executable"),
         70 + kObjectErrorBase},
        {"folder on the way is a file: path not found", tmp.file("bin/not-a-program/x"),
         76 + kObjectErrorBase},
        {"not a program", tmp.file("bin/not-a-program"), 5 + kObjectErrorBase},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextProgressBar bar;
        bar.setValue(40);
        bar.setText(QStringLiteral("Processing: x.doc"));
        RunOutcome outcome;
        EXPECT_EQ(
            RunAndWait(ConverterCommand(row.program, QStringLiteral("a"), QStringLiteral("b")), 0,
                       &bar, bar.text(), 40, 2, &outcome),
            row.code);
        EXPECT_NE(outcome.startErrno, 0);
        EXPECT_EQ(bar.text(), QStringLiteral("Processing: x.doc"));
        EXPECT_EQ(bar.value(), 40);
    }
}

// The pause is made to last 30 seconds: the runner must still return as soon as the child
// ends, after the one pause that the child's end cut short.
TEST_F(RunnerTest, EndNoticedWithinThePause)
{
    // This clock wraps a real 30-second pause and records what each pause returned. A single true
    // result shows that the child's end cut the first pause short.
    struct CountingClock : PollClock {
        RealPollClock real {30000};
        std::vector<bool> results;
        bool pause(ChildProcess& child) override
        {
            results.push_back(real.pause(child));
            return results.back();
        }
    } clock;
    TextProgressBar bar;
    EXPECT_EQ(RunAndWait(command(QStringLiteral("sleep 50")), 0, &bar, QStringLiteral("t"), 10, 1,
                         nullptr, &clock),
              0);
    EXPECT_EQ(clock.results, std::vector<bool> {true});
    // The output file shows the child ran its script to the end rather than being stopped.
    EXPECT_TRUE(QFile::exists(tmp.file("out/doc.tiff")));
}

TEST_F(RunnerTest, ExitStatusAndErrorLine)
{
    struct Row {
        const char* name;
        QString script;
        qint32 result;
        int signal;
        QString line;
    };
    const Row rows[] = {
        {"converted", QString(), 0, 0, QString()},
        {"fails with a reason", QStringLiteral("fail 4 doc.txt: not a document"), 4, 0,
         QStringLiteral("doc.txt: not a document")},
        {"a flood on the error stream does not block it",
         QStringLiteral("noise 300000\nfail 9 doc.txt: out of paper"), 9, 0,
         QStringLiteral("doc.txt: out of paper")},
        {"stopped by a signal", QStringLiteral("crash"), 128 + SIGABRT, SIGABRT, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunOutcome outcome;
        // No bar and no clock are passed, so the runner uses its defaults.
        EXPECT_EQ(RunAndWait(command(row.script), 0, nullptr, {}, 0, 0, &outcome), row.result);
        EXPECT_EQ(outcome.signal, row.signal);
        EXPECT_EQ(outcome.lastErrorLine, row.line);
    }
}

// A bar that cannot be updated (here: no documents to share it) is reported to the caller,
// but only once the child has ended.
TEST_F(RunnerTest, BarFailureWaitsForTheChild)
{
    // Total 0 makes the step throw at poll 50, yet pauses reach 80. The runner holds the error
    // until the child ends and its output exists.
    TextProgressBar bar;
    ScriptedClock clock(token);
    clock.releaseAt = 80;
    EXPECT_THROW(RunAndWait(command(QStringLiteral("hold ") + token), 0, &bar, QString(), 0, 0,
                            nullptr, &clock),
                 StepError);
    EXPECT_EQ(clock.pauses, 80);
    EXPECT_TRUE(QFile::exists(tmp.file("out/doc.tiff")));
}

// The text wraps each path in double quotes and leaves inner quotes and $ as they are. Program and
// arguments are also kept apart and unchanged.
TEST(ConverterCommand, EachPathQuotedAsItIs)
{
    struct Row {
        const char* name;
        QString converter, input, output, text;
    };
    const Row rows[] = {
        {"plain", "/tmp/q/Quillmark.exe", "/docs/report.docx", "/out/report.tiff",
         R"("/tmp/q/Quillmark.exe" "/docs/report.docx" "/out/report.tiff")"},
        {"blanks everywhere", "/tmp/my temp/Quillmark.exe", "/my docs/a b.doc", "/o u t/a b.tiff",
         R"("/tmp/my temp/Quillmark.exe" "/my docs/a b.doc" "/o u t/a b.tiff")"},
        {"quotes and dollars stay", "/t/Quillmark.exe", R"(/d/say "hi" $HOME.doc)",
         R"(/d/say "hi" $HOME.tiff)",
         R"("/t/Quillmark.exe" "/d/say "hi" $HOME.doc" "/d/say "hi" $HOME.tiff")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine c = ConverterCommand(row.converter, row.input, row.output);
        EXPECT_EQ(c.text, row.text);
        EXPECT_EQ(c.program, row.converter);
        EXPECT_EQ(c.arguments, QStringList({row.input, row.output}));
    }
}

// Whatever a path holds reaches the converter as one argument, unchanged.
TEST_F(RunnerTest, ArgumentsArriveUnchanged)
{
    // The folder name holds shell-special characters (quotes, $, backtick, ;, &, newline) that
    // must reach the converter untouched.
    const QString folder =
        tmp.mkdir(QStringLiteral("it's a \"quoted\" $HOME & `x` ; folder\nline"));
    const QString input = folder + QStringLiteral("/a \"b\" $(c).doc");
    // The temporary QFile creates an empty input file and closes it at the end of the statement.
    QFile(input).open(QIODevice::WriteOnly);
    const QString output = folder + QStringLiteral("/a \"b\" $(c).tiff");
    EXPECT_EQ(RunAndWait(ConverterCommand(converter, input, output)), 0);
    // The fake converter writes its arguments, separated by NULs, into the output file, and this
    // reads them back.
    EXPECT_EQ(FakeOutputArguments(output), QStringList({input, output}));
}

}  // namespace

// A child is never left behind: one still running when its owner goes is ended and reaped (no
// zombie remains), and a status that something else collected is no success.
TEST(ChildProcessEnd, RunningChildIsReapedAndLostStatusIsAFailure)
{
    TempDir tmp;
    const QString pidFile = tmp.file("pid");
    pid_t pid = 0;
    {
        ChildProcess child;
        // For the script, "$0" is pidFile. The shell writes its own pid, then exec replaces it
        // with sleep under the same pid.
        ASSERT_EQ(child.start(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("echo $$ > \"$0\"; exec sleep 60"), pidFile}),
                  0);
        // This waits up to 200 × 10 ms for the pid file to be filled.
        for (int i = 0; i < 200 && QFile(pidFile).size() == 0; ++i)
            child.waitForEnd(10);
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pid = file.readAll().trimmed().toInt();
        ASSERT_GT(pid, 0);
    }
    // The child was destroyed at the end of the block. kill with signal 0 fails only once no
    // process, running or zombie, has that pid.
    EXPECT_NE(::kill(pid, 0), 0) << "the child still exists, running or as a zombie";

    struct sigaction ignore {
    }, saved {};
    // With SIGCHLD ignored, ended children are reaped automatically, so no exit status can be
    // collected. The runner must report that lost status as a failure even though /bin/true
    // succeeds.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &saved);
    ChildProcess child;
    ASSERT_EQ(child.start(QStringLiteral("/bin/true"), {}), 0);
    // This loops until waitForEnd reports the end, and only then restores the old handler.
    while (!child.waitForEnd(100)) {
    }
    ::sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_NE(child.exitCode(), 0);
}
