/*
 * Tests ErrorTrap, which runs each statement of a procedure as a numbered step, catches what it
 * throws, reports it through the prompts with the procedure path and line, and goes on with the
 * next step. ErrorReportText builds the report's exact text. The table runs small procedures
 * against ScriptedPrompts and compares which statements ran, which lines were reported, and
 * reportCount. step, test and loop differ in what a failure gives back: a failed test counts as
 * true, and a failed loop condition as false.
 */
#include "error_trap.h"
#include "scripted_prompts.h"

#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral("Quillmark2021/08/31.Form1.Form_Load");

// The layout: description, CR LF, "in" and the path, "at line" and the number, then two bare
// carriage returns and the request to send a screenshot.
QString expectedReport(const QString& description, int line)
{
    return description + "\r\nin " + kPath + " at line " + QString::number(line) +
           "\r\rPlease email screenshot of this message to " + QUILLMARK_SUPPORT_EMAIL;
}

// Every failing step throws this same error, so each expected report has "File not found" as its
// description.
void fail() { throw StepError(QStringLiteral("File not found")); }

}  // namespace

TEST(ErrorReport, TextIsExact)
{
    EXPECT_EQ(ErrorReportText(kPath, 142, "Disk full"), expectedReport("Disk full", 142));
    // An empty description still gives the line break, so the box starts with an empty line.
    EXPECT_TRUE(ErrorReportText(kPath, 100, "").startsWith("\r\nin "));
    // The line is printed as given, even a negative one; nothing checks its range.
    EXPECT_TRUE(ErrorReportText(kPath, -5, "x").contains("at line -5\r\r"));
}

// Each row is a small guarded procedure; `trace` records which statements ran.
struct TrapCase {
    const char* name;
    // Receives the trap and the trace, and calls step, test or loop with line numbers as a guarded
    // procedure would.
    std::function<void(ErrorTrap&, QStringList&)> procedure;
    // The statements that ran, in order; a statement after a failure within the same step must be
    // absent.
    QStringList expectedTrace;
    // The lines of the reports, in the order shown; an empty list means no report at all.
    std::vector<int> reportedLines;
};

class ErrorTrapTable : public ::testing::TestWithParam<TrapCase> {};

TEST_P(ErrorTrapTable, ReportsAndGoesOnAsDescribed)
{
    const TrapCase& c = GetParam();
    ScriptedPrompts prompts;
    ErrorTrap trap(prompts, kPath);
    QStringList trace;
    c.procedure(trap, trace);

    EXPECT_EQ(trace, c.expectedTrace);
    const QStringList reports = prompts.texts("errorReport");
    // Asserting the count first keeps the indexed comparisons below within range.
    ASSERT_EQ(reports.size(), int(c.reportedLines.size()));
    for (size_t i = 0; i < c.reportedLines.size(); ++i)
        EXPECT_EQ(reports[int(i)], expectedReport("File not found", c.reportedLines[i]));
    // reportCount must agree with the number of reports the prompts actually received.
    EXPECT_EQ(trap.reportCount(), int(c.reportedLines.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, ErrorTrapTable,
    ::testing::Values(TrapCase {"FirstStepFailsThenSecondRuns",
                                [](ErrorTrap& t, QStringList& tr) {
                                    // fail() ends the step's body, so "never" is not recorded, yet
                                    // the step at 102 still runs.
                                    t.step(100, [&] {
                                        fail();
                                        tr << "never";
                                    });
                                    t.step(102, [&] { tr << "102"; });
                                },
                                {"102"},
                                {100}},
                      TrapCase {"TwoFailingStepsTwoReports",
                                [](ErrorTrap& t, QStringList& tr) {
                                    t.step(100, [&] { fail(); });
                                    t.step(102, [&] { tr << "102"; });
                                    t.step(104, [&] { fail(); });
                                    t.step(106, [&] { tr << "106"; });
                                },
                                {"102", "106"},
                                {100, 104}},
                      TrapCase {"FailedValueKeepsOldValue",
                                [](ErrorTrap& t, QStringList& tr) {
                                    QString value = "old";
                                    // The assignment happens only after the comma expression
                                    // finishes; fail() throws first, so value keeps "old".
                                    t.step(100, [&] { value = (fail(), QString("new")); });
                                    t.step(102, [&] { tr << value; });
                                },
                                {"old"},
                                {100}},
                      TrapCase {"FailingTestEntersTheBranch",
                                [](ErrorTrap& t, QStringList& tr) {
                                    // A failing test is taken as true, so the guarded if enters
                                    // its branch, and the step after it still runs.
                                    if (t.test(106, [&]() -> bool {
                                            fail();
                                            return false;
                                        }))
                                        tr << "inside";
                                    else
                                        tr << "else";
                                    t.step(108, [&] { tr << "after"; });
                                },
                                {"inside", "after"},
                                {106}},
                      TrapCase {"PassingTestsChooseNormally",
                                [](ErrorTrap& t, QStringList& tr) {
                                    if (t.test(100, [] { return false; }))
                                        tr << "inside";
                                    if (t.test(102, [] { return true; }))
                                        tr << "second";
                                },
                                {"second"},
                                {}},
                      TrapCase {"FailingLoopAdvanceLeavesTheLoop",
                                [](ErrorTrap& t, QStringList& tr) {
                                    int i = 1;
                                    // At i == 3 the condition throws; loop then answers false, so
                                    // the loop ends after rounds 1 and 2, with one report at 122.
                                    while (t.loop(122, [&]() -> bool {
                                        if (i == 3)
                                            fail();
                                        return i <= 5;
                                    })) {
                                        t.step(124, [&] { tr << QString::number(i); });
                                        ++i;
                                    }
                                    t.step(152, [&] { tr << "after loop"; });
                                },
                                {"1", "2", "after loop"},
                                {122}},
                      TrapCase {"FailureInsideTheLoopGoesOnWithTheNextRound",
                                [](ErrorTrap& t, QStringList& tr) {
                                    // The failure at i == 2 ends only that step; ++i and the next
                                    // condition still run, so round 3 is recorded.
                                    for (int i = 1; t.loop(122, [&] { return i <= 3; }); ++i) {
                                        t.step(124, [&] {
                                            if (i == 2)
                                                fail();
                                            tr << QString::number(i);
                                        });
                                    }
                                },
                                {"1", "3"},
                                {124}},
                      TrapCase {"CurrentLineIsTheLastStepBegun",
                                [](ErrorTrap& t, QStringList& tr) {
                                    t.step(100, [] {});
                                    // currentLine already holds 102 inside the body, so the line
                                    // is set before the step's body runs.
                                    t.step(102, [&] { tr << QString::number(t.currentLine()); });
                                },
                                {"102"},
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorTrap, ForeignExceptionsAreReportedToo)
{
    ScriptedPrompts prompts;
    ErrorTrap trap(prompts, kPath);
    // A std::exception gives its what() text as the description, and a thrown int, which is no
    // exception class, gives "Unknown error".
    trap.step(100, [] { throw std::runtime_error("boom"); });
    trap.step(102, [] { throw 42; });
    const QStringList reports = prompts.texts("errorReport");
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].startsWith("boom\r\n"));
    EXPECT_TRUE(reports[1].startsWith("Unknown error\r\n"));
    EXPECT_TRUE(reports[1].contains("at line 102"));
}
